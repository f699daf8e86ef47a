#include "view3d/v3dCamera.hpp"

#include <glm/ext/matrix_clip_space.hpp>

v3dMatrix4F v3dCamera::ProjectionMatrix() const
{
    return v3dMatrix4F::FromGlm(glm::perspectiveRH_NO(m_fovY, m_aspectRatio, kNearClipDistance, m_farClipDistance));
}

v3dMatrix4F v3dCamera::ViewMatrix() const { return v3dMatrix4F::Translation(-m_position); }
