#pragma once

#include "util/utTransform2D.hpp"
#include "util/utUnset.hpp"

#include <cmath>

// A point or direction in space.
struct utVector3D {
    double x;
    double y;
    double z;

    // Leaves the coordinates uninitialised; Reset() marks them UNSET.
    utVector3D() = default;
    constexpr utVector3D(double px, double py, double pz) : x(px), y(py), z(pz) {}

    constexpr void Set(double px, double py, double pz)
    {
        x = px;
        y = py;
        z = pz;
    }
    constexpr void Reset() { Set(UNSET, UNSET, UNSET); }

    constexpr double LengthSquared() const { return x * x + y * y + z * z; }
    double Length() const { return std::sqrt(LengthSquared()); }

    // Scales to unit length; a zero vector becomes non-finite.
    void Normalize() { *this *= 1.0 / Length(); }

    // Applies all three rows of the transform to (x, y, 1); z is not used.
    constexpr utVector3D Transformed(const utTransform2D& t) const
    {
        return {t.m00 * x + t.m01 * y + t.m02, t.m10 * x + t.m11 * y + t.m12, t.m20 * x + t.m21 * y + t.m22};
    }

    constexpr utVector3D& operator*=(double s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    // Multiplies by 1/s; s is not checked for zero.
    constexpr utVector3D& operator/=(double s) { return *this *= 1.0 / s; }

    constexpr bool operator==(const utVector3D&) const = default;
};

constexpr utVector3D operator+(const utVector3D& a, const utVector3D& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr utVector3D operator-(const utVector3D& a, const utVector3D& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr utVector3D operator-(const utVector3D& v) { return {-v.x, -v.y, -v.z}; }
constexpr utVector3D operator*(const utVector3D& v, double s) { return {s * v.x, s * v.y, s * v.z}; }
constexpr utVector3D operator*(double s, const utVector3D& v) { return v * s; }
constexpr utVector3D operator/(const utVector3D& v, double s) { return v * (1.0 / s); }

constexpr double Dot(const utVector3D& a, const utVector3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

constexpr utVector3D Cross(const utVector3D& a, const utVector3D& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// True when p lies strictly closer to q than r.
constexpr bool WithinDistance(const utVector3D& p, const utVector3D& q, double r)
{
    return (p - q).LengthSquared() < r * r;
}

// The point of segment a-b nearest to p.
constexpr utVector3D ClosestPointOnSegment(const utVector3D& a, const utVector3D& b, const utVector3D& p)
{
    const utVector3D d = b - a;
    const double k = Dot(d, p - a);
    if (k <= 0)
        return a;
    const double lengthSquared = d.LengthSquared();
    if (lengthSquared <= k)
        return b;
    return a + (k / lengthSquared) * d;
}
