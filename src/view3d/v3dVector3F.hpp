/*
 * Single-precision vector arithmetic for the 3-D view: components default to zero, conversion from
 * the double-precision utVector3D is explicit and narrows each component, and the free operators,
 * Dot, Cross and Unit work component by component on values.
 */
#pragma once

#include "util/utVector3D.hpp"

#include <cmath>

// A single-precision point or direction of the 3-D view.
struct v3dVector3F {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr v3dVector3F() = default;
    constexpr v3dVector3F(float px, float py, float pz) : x(px), y(py), z(pz) {}
    // Explicit, so narrowing from double never happens silently.
    constexpr explicit v3dVector3F(const utVector3D& v)
        : x(static_cast<float>(v.x)), y(static_cast<float>(v.y)), z(static_cast<float>(v.z))
    {
    }

    constexpr utVector3D ToDouble() const { return {x, y, z}; }

    constexpr float LengthSquared() const { return x * x + y * y + z * z; }
    float Length() const { return std::sqrt(LengthSquared()); }

    // Equality compares components exactly, with no tolerance.
    constexpr bool operator==(const v3dVector3F&) const = default;
};

constexpr v3dVector3F operator+(const v3dVector3F& a, const v3dVector3F& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr v3dVector3F operator-(const v3dVector3F& a, const v3dVector3F& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr v3dVector3F operator-(const v3dVector3F& v) { return {-v.x, -v.y, -v.z}; }
constexpr v3dVector3F operator*(const v3dVector3F& v, float s) { return {s * v.x, s * v.y, s * v.z}; }
constexpr v3dVector3F operator*(float s, const v3dVector3F& v) { return v * s; }

constexpr float Dot(const v3dVector3F& a, const v3dVector3F& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

constexpr v3dVector3F Cross(const v3dVector3F& a, const v3dVector3F& b)
{
    // Right-handed: Cross({1,0,0}, {0,1,0}) gives {0,0,1}.
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The vector scaled to unit length; a zero vector becomes non-finite.
inline v3dVector3F Unit(const v3dVector3F& v) { return v * (1.0f / v.Length()); }
