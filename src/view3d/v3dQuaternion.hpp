#pragma once

#include "view3d/v3dMatrix4F.hpp"
#include "view3d/v3dVector3F.hpp"

// A single-precision rotation quaternion (w, x, y, z).
struct v3dQuaternion {
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr v3dQuaternion() = default;
    constexpr v3dQuaternion(float pw, float px, float py, float pz) : w(pw), x(px), y(py), z(pz) {}

    static constexpr v3dQuaternion Identity() { return {}; }
    // The turn by `radians` about `axis`: (cos(θ/2), sin(θ/2) · unit(axis)).
    static v3dQuaternion FromAxisAngle(float radians, const v3dVector3F& axis);

    float Length() const;
    // Scaled to unit length; a zero quaternion becomes non-finite.
    v3dQuaternion Normalized() const;

    // The standard rotation matrix, first row (1 − 2y² − 2z², 2xy − 2wz, 2xz + 2wy).
    v3dMatrix4F RotationMatrix() const;

    constexpr bool operator==(const v3dQuaternion&) const = default;
};

// The Hamilton product: (a, u) ⊗ (b, v) = (ab − u·v, a·v + b·u + u × v).
constexpr v3dQuaternion operator*(const v3dQuaternion& p, const v3dQuaternion& q)
{
    return {p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z,
            p.w * q.x + q.w * p.x + p.y * q.z - p.z * q.y,
            p.w * q.y + q.w * p.y + p.z * q.x - p.x * q.z,
            p.w * q.z + q.w * p.z + p.x * q.y - p.y * q.x};
}
