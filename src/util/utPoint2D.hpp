#pragma once

#include "util/utTransform2D.hpp"
#include "util/utUnset.hpp"

#include <cmath>

// A planar point or vector.
struct utPoint2D {
    double x;
    double y;

    // Leaves both coordinates uninitialised; Reset() marks them UNSET.
    utPoint2D() = default;
    constexpr utPoint2D(double px, double py) : x(px), y(py) {}

    constexpr void Set(double px, double py)
    {
        x = px;
        y = py;
    }
    constexpr void Reset() { Set(UNSET, UNSET); }

    constexpr double LengthSquared() const { return x * x + y * y; }
    double Length() const { return std::sqrt(LengthSquared()); }

    // Scales to unit length; a zero vector becomes non-finite.
    void Normalize() { *this *= 1.0 / Length(); }

    // The vector turned 90 degrees clockwise.
    constexpr utPoint2D Perpendicular() const { return {y, -x}; }

    constexpr utPoint2D Transformed(const utTransform2D& t) const
    {
        return {t.m00 * x + t.m01 * y + t.m02, t.m10 * x + t.m11 * y + t.m12};
    }

    constexpr utPoint2D& operator*=(double s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    // Multiplies by 1/s; s is not checked for zero.
    constexpr utPoint2D& operator/=(double s) { return *this *= 1.0 / s; }

    constexpr bool operator==(const utPoint2D&) const = default;
};

constexpr utPoint2D operator+(const utPoint2D& a, const utPoint2D& b) { return {a.x + b.x, a.y + b.y}; }
constexpr utPoint2D operator-(const utPoint2D& a, const utPoint2D& b) { return {a.x - b.x, a.y - b.y}; }
constexpr utPoint2D operator-(const utPoint2D& p) { return {-p.x, -p.y}; }
constexpr utPoint2D operator*(const utPoint2D& p, double s) { return {s * p.x, s * p.y}; }
constexpr utPoint2D operator*(double s, const utPoint2D& p) { return p * s; }
constexpr utPoint2D operator/(const utPoint2D& p, double s) { return p * (1.0 / s); }

constexpr double Dot(const utPoint2D& a, const utPoint2D& b) { return a.x * b.x + a.y * b.y; }

// The z component of the 3-D cross product: u.x*w.y - u.y*w.x.
constexpr double Cross(const utPoint2D& u, const utPoint2D& w) { return u.x * w.y - u.y * w.x; }

// True when p lies strictly closer to q than r.
constexpr bool WithinDistance(const utPoint2D& p, const utPoint2D& q, double r)
{
    return (p - q).LengthSquared() < r * r;
}

// The sign of (c - b) x (a - b): 0 when its magnitude is below 1e-14, else +1 or -1.
constexpr int SideTest(const utPoint2D& a, const utPoint2D& b, const utPoint2D& c)
{
    const double v = Cross(c - b, a - b);
    if (v < 1e-14 && v > -1e-14)
        return 0;
    return v > 0 ? 1 : -1;
}

// The parameter of p's foot on segment a-b, clamped to [0, 1].
constexpr double ProjectionParameter(const utPoint2D& p, const utPoint2D& a, const utPoint2D& b)
{
    const utPoint2D d = b - a;
    const double k = Dot(p - a, d);
    if (k <= 0)
        return 0.0;
    const double lengthSquared = d.LengthSquared();
    if (k >= lengthSquared)
        return 1.0;
    return k / lengthSquared;
}
