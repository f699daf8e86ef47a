#pragma once

#include "util/utPoint2D.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

// Circular arcs given by chord start s, chord end e and bulge b, in x and y. The bulge is the
// sagitta over the half chord, tan(swept angle / 4): b > 0 turns counter-clockwise (centre left of
// the chord, arc midpoint right of it), |b| = 1 is a half circle, b = 0 the straight chord.
// Shared by arc spans and packed paths.

// No walk makes more steps than this on one arc, whatever its radius and tolerance.
inline constexpr int kMaxArcWalkSteps = 1 << 20;

// The radius; 0 for a straight chord or coincident chord ends.
inline double vdArcRadius(const utPoint2D& s, const utPoint2D& e, double b)
{
    const double a = 0.5 * (e - s).Length();
    if (a == 0 || b == 0)
        return 0.0;
    return std::fabs(a * (b * b + 1) / (2 * b));
}

// The centre; the chord midpoint for a straight chord.
inline utPoint2D vdArcCentre(const utPoint2D& s, const utPoint2D& e, double b)
{
    const utPoint2D h = 0.5 * (e - s);
    const utPoint2D m = s + h;
    if (b == 0)
        return m;
    // radius / a - b, written without dividing by a.
    const double k = (1 - b * b) / (2 * b);
    return m + k * utPoint2D(-h.y, h.x);
}

inline utPoint2D vdArcMidpoint(const utPoint2D& s, const utPoint2D& e, double b)
{
    const utPoint2D h = 0.5 * (e - s);
    return s + h + b * utPoint2D(h.y, -h.x);
}

inline double vdArcSweptAngle(double b)
{
    return 4 * std::atan(std::fabs(b));
}

// The arc's point at parameter t; t <= 0 gives s, t >= 1 gives e and t = 0.5 the arc midpoint.
inline utPoint2D vdArcPointAt(const utPoint2D& s, const utPoint2D& e, double b, double t)
{
    if (t <= 0)
        return s;
    if (t >= 1)
        return e;
    const utPoint2D c = e - s;
    const double d = 1 - 2 * t;
    const double f1 = t * (1 - b * b * d);
    const double f2 = 2 * t * b * (1 - t);
    const double g = 1 / (b * b * d * d + 1);
    return s + g * utPoint2D(f1 * c.x + f2 * c.y, f1 * c.y - f2 * c.x);
}

// The parameter of a point lying on the arc: the inverse of vdArcPointAt.
inline double vdArcParameterOf(const utPoint2D& s, const utPoint2D& e, double b, const utPoint2D& p)
{
    const utPoint2D c = e - s;
    const double chordSquared = c.LengthSquared();
    if (chordSquared == 0)
        return 0.0;
    const double along = Dot(p - s, c) / chordSquared;
    if (b == 0)
        return std::clamp(along, 0.0, 1.0);
    const double across = Dot(p - s, c.Perpendicular()) / chordSquared;
    const double denominator = 2 * b * (b * across + along);
    if (denominator == 0)
        return 0.0;
    const double t = (2 * b * along - across * (1 - b * b)) / denominator;
    return std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
}

// The bulge of the arc from s to e through q; none when q coincides with an end, the ends
// coincide, or the arc would exceed a half circle.
inline std::optional<double> vdArcBulgeThrough(const utPoint2D& s, const utPoint2D& e, const utPoint2D& q)
{
    const utPoint2D u = s - q;
    const utPoint2D w = e - q;
    const double lengths = u.Length() * w.Length();
    if (lengths == 0 || s == e)
        return std::nullopt;
    // The chord is seen from q under the angle alpha; the arc is at most a half circle exactly when
    // alpha >= 90 degrees, that is 1 - cos(alpha) >= 1.
    const double oneMinusCosine = lengths - Dot(u, w);
    constexpr double kHalfCircleSlack = 1e-9;
    if (!(oneMinusCosine >= (1 - kHalfCircleSlack) * lengths))
        return std::nullopt;
    // b = cot(alpha / 2) = sin(alpha) / (1 - cos(alpha)), signed by the side of the chord q lies
    // on; this form stays accurate for q on or near the chord.
    return std::clamp(Cross(w, u) / oneMinusCosine, -1.0, 1.0);
}

// Steps for walking an arc of the given swept angle with the given step angle: at least 1, at most
// kMaxArcWalkSteps; 1 for non-finite input.
inline int vdArcStepCount(double sweptAngle, double stepAngle)
{
    const double n = std::ceil(sweptAngle / stepAngle);
    if (!(n >= 1))
        return 1;
    return n > kMaxArcWalkSteps ? kMaxArcWalkSteps : static_cast<int>(n);
}

// The step angle that keeps chords within tolerance of an arc of the given radius: 2 acos(1 - x),
// with x clamped so that a tolerance beyond the diameter gives half a turn.
inline double vdArcChordAngle(double x)
{
    return 2 * std::acos(std::clamp(1 - x, -1.0, 1.0));
}

// Calls emit(t) for t = 1/n, 2/n, ... while t < 1 - 0.1/n; stops when emit returns false.
template <class Emit>
bool vdArcWalkParameters(int n, Emit&& emit)
{
    if (n <= 1)
        return true;
    const double last = 1 - 0.1 / n;
    for (int i = 1; i < n; ++i) {
        const double t = static_cast<double>(i) / n;
        if (!(t < last))
            break;
        if (!emit(t))
            return false;
    }
    return true;
}
