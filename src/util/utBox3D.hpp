#pragma once

#include "util/utUnset.hpp"
#include "util/utVector3D.hpp"

#include <array>

// An axis-aligned box in space; empty while minX holds UNSET.
struct utBox3D {
    double minX = UNSET;
    double minY = UNSET;
    double minZ = UNSET;
    double maxX = UNSET;
    double maxY = UNSET;
    double maxZ = UNSET;

    constexpr utBox3D() = default;
    constexpr utBox3D(const utVector3D& a, const utVector3D& b)
    {
        Include(a);
        Include(b);
    }

    constexpr void Reset() { minX = minY = minZ = maxX = maxY = maxZ = UNSET; }

    // Only minX is consulted.
    constexpr bool IsEmpty() const { return IsUnset(minX); }

    constexpr void Include(double x, double y, double z)
    {
        if (IsEmpty()) {
            minX = maxX = x;
            minY = maxY = y;
            minZ = maxZ = z;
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
        if (z < minZ)
            minZ = z;
        if (z > maxZ)
            maxZ = z;
    }
    constexpr void Include(const utVector3D& p) { Include(p.x, p.y, p.z); }

    // An empty box adds nothing.
    constexpr void Include(const utBox3D& other)
    {
        if (other.IsEmpty())
            return;
        Include(other.minX, other.minY, other.minZ);
        Include(other.maxX, other.maxY, other.maxZ);
    }

    constexpr double Width() const { return IsEmpty() ? 0.0 : maxX - minX; }
    constexpr double Height() const { return IsEmpty() ? 0.0 : maxY - minY; }
    constexpr double Thickness() const { return IsEmpty() ? 0.0 : maxZ - minZ; }

    // The bottom face (min z) counter-clockwise from the min corner, then the top face in the same order.
    constexpr std::array<utVector3D, 8> Corners() const
    {
        return {{{minX, minY, minZ},
                 {maxX, minY, minZ},
                 {maxX, maxY, minZ},
                 {minX, maxY, minZ},
                 {minX, minY, maxZ},
                 {maxX, minY, maxZ},
                 {maxX, maxY, maxZ},
                 {minX, maxY, maxZ}}};
    }

    // Clips the segment origin + t*direction, t in [0, 1], against the box. True with the clipped end
    // points in entry and exit when the box cuts the segment short on some axis; a segment that lies
    // wholly inside the box, or misses it, gives false.
    bool IntersectSegment(const utVector3D& origin, const utVector3D& direction, utVector3D& entry,
                          utVector3D& exit) const;
};
