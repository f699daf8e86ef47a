#pragma once

#include "util/utPoint2D.hpp"
#include "util/utUnset.hpp"

// An axis-aligned rectangle; empty while minX holds UNSET.
struct utBox2D {
    double minX = UNSET;
    double minY = UNSET;
    double maxX = UNSET;
    double maxY = UNSET;

    constexpr utBox2D() = default;
    constexpr utBox2D(const utPoint2D& a, const utPoint2D& b)
    {
        Include(a);
        Include(b);
    }

    constexpr void Reset() { minX = minY = maxX = maxY = UNSET; }

    // Only minX is consulted.
    constexpr bool IsEmpty() const { return IsUnset(minX); }

    constexpr void Include(double x, double y)
    {
        if (IsEmpty()) {
            minX = maxX = x;
            minY = maxY = y;
            return;
        }
        if (x < minX)
            minX = x;
        if (x > maxX)
            maxX = x;
        if (y < minY)
            minY = y;
        if (y > maxY)
            maxY = y;
    }
    constexpr void Include(const utPoint2D& p) { Include(p.x, p.y); }

    // An empty box adds nothing.
    constexpr void Include(const utBox2D& other)
    {
        if (other.IsEmpty())
            return;
        Include(other.minX, other.minY);
        Include(other.maxX, other.maxY);
    }

    // True when p lies inside the box grown by margin on every side, edges included; an empty box
    // contains nothing.
    constexpr bool Contains(const utPoint2D& p, double margin = 0.0) const
    {
        return !IsEmpty() && minX - margin <= p.x && p.x <= maxX + margin && minY - margin <= p.y &&
               p.y <= maxY + margin;
    }

    constexpr double Width() const { return IsEmpty() ? 0.0 : maxX - minX; }
    constexpr double Height() const { return IsEmpty() ? 0.0 : maxY - minY; }
    constexpr double LargerSide() const { return Width() > Height() ? Width() : Height(); }
};
