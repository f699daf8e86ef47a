#pragma once

#include "view3d/v3dMatrix4F.hpp"
#include "view3d/v3dVector3F.hpp"

// The perspective camera of the 3-D view. It looks along −Z with +Y up and never turns: only its
// position moves.
class v3dCamera {
public:
    static constexpr float kDefaultFovY = 0.785398163f; // 45°
    static constexpr float kNearClipDistance = 100.0f;

    float FovY() const { return m_fovY; }
    void SetFovY(float radians) { m_fovY = radians; }
    float AspectRatio() const { return m_aspectRatio; }
    void SetAspectRatio(float aspectRatio) { m_aspectRatio = aspectRatio; }
    float NearClipDistance() const { return kNearClipDistance; }
    float FarClipDistance() const { return m_farClipDistance; }
    void SetFarClipDistance(float distance) { m_farClipDistance = distance; }
    const v3dVector3F& Position() const { return m_position; }
    void SetPosition(const v3dVector3F& position) { m_position = position; }

    // The perspective matrix: with f = 1 / tan(fovY / 2), n the near and F the far distance, rows
    // (f / aspect, 0, 0, 0), (0, f, 0, 0), (0, 0, −(F + n) / (F − n), −2Fn / (F − n)), (0, 0, −1, 0).
    v3dMatrix4F ProjectionMatrix() const;
    // The translation by minus the position.
    v3dMatrix4F ViewMatrix() const;

private:
    float m_fovY = kDefaultFovY;
    float m_aspectRatio = 4.0f / 3.0f;
    float m_farClipDistance = 500.0f;
    v3dVector3F m_position;
};
