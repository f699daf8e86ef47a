#include "view3d/v3dQuaternion.hpp"

#include <cmath>

v3dQuaternion v3dQuaternion::FromAxisAngle(float radians, const v3dVector3F& axis)
{
    const v3dVector3F u = Unit(axis) * std::sin(radians / 2.0f);
    return {std::cos(radians / 2.0f), u.x, u.y, u.z};
}

float v3dQuaternion::Length() const { return std::sqrt(w * w + x * x + y * y + z * z); }

v3dQuaternion v3dQuaternion::Normalized() const
{
    const float s = 1.0f / Length();
    return {w * s, x * s, y * s, z * s};
}

v3dMatrix4F v3dQuaternion::RotationMatrix() const
{
    return v3dMatrix4F({1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * w * z, 2 * x * z + 2 * w * y, 0,
                       2 * x * y + 2 * w * z, 1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * w * x, 0,
                       2 * x * z - 2 * w * y, 2 * y * z + 2 * w * x, 1 - 2 * x * x - 2 * y * y, 0,
                       0, 0, 0, 1});
}
