#pragma once

#include "util/utPoint2D.hpp"

#include <cmath>
#include <utility>

// A cubic Bezier curve in x and y: start, first control, second control, end. Shared by Bezier
// spans and packed paths.
struct vdCubic {
    utPoint2D p0;
    utPoint2D c1;
    utPoint2D c2;
    utPoint2D p3;

    utPoint2D PointAt(double t) const
    {
        const double s = 1 - t;
        return (s * s * s) * p0 + (3 * s * s * t) * c1 + (3 * s * t * t) * c2 + (t * t * t) * p3;
    }

    // The two halves at t (de Casteljau).
    std::pair<vdCubic, vdCubic> SplitAt(double t) const
    {
        const auto lerp = [t](const utPoint2D& a, const utPoint2D& b) { return a + t * (b - a); };
        const utPoint2D a = lerp(p0, c1);
        const utPoint2D b = lerp(c1, c2);
        const utPoint2D c = lerp(c2, p3);
        const utPoint2D ab = lerp(a, b);
        const utPoint2D bc = lerp(b, c);
        const utPoint2D middle = lerp(ab, bc);
        return {{p0, a, ab, middle}, {middle, bc, c, p3}};
    }

    // How far the piece strays from its chord: with u the unit chord direction, the larger of the
    // squared parts of c1 - c2 and c2 - p0 across u (whole squared lengths for a zero chord).
    double Flatness() const
    {
        utPoint2D u = p3 - p0;
        const double chordSquared = u.LengthSquared();
        u = chordSquared > 0 ? u / std::sqrt(chordSquared) : utPoint2D(0, 0);
        const auto across = [&u](const utPoint2D& v) {
            const double along = Dot(v, u);
            return v.LengthSquared() - along * along;
        };
        const double first = across(c1 - c2);
        const double second = across(c2 - p0);
        return first > second ? first : second;
    }
};

// Calls emit(point) for the end of every piece but the last when the curve is flattened within
// the tolerance: pieces are halved until they are flat within tolerance squared or deeper than
// maxDepth. A curve whose control points and end lie within the tolerance of its start emits
// nothing. Stops when emit returns false.
template <class Emit>
bool vdWalkCubic(const vdCubic& curve, double tolerance, int maxDepth, Emit&& emit)
{
    if (WithinDistance(curve.c1, curve.p0, tolerance) && WithinDistance(curve.c2, curve.p0, tolerance) &&
        WithinDistance(curve.p3, curve.p0, tolerance))
        return true;
    const double toleranceSquared = tolerance * tolerance;
    const auto subdivide = [&](const auto& self, const vdCubic& piece, int depth, bool isLast) -> bool {
        if (depth > maxDepth || piece.Flatness() < toleranceSquared)
            return isLast || emit(piece.p3);
        const auto [left, right] = piece.SplitAt(0.5);
        return self(self, left, depth + 1, false) && self(self, right, depth + 1, isLast);
    };
    return subdivide(subdivide, curve, 0, true);
}
