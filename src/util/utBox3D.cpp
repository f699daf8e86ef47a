#include "util/utBox3D.hpp"

#include <algorithm>
#include <cmath>

namespace {

// Direction components smaller than this count as parallel to the slab.
constexpr double kParallelTolerance = 1e-14;

enum class SlabClip { Miss, Unchanged, Narrowed };

// Clips the parameter interval [tNear, tFar] to the slab lo <= origin + t*direction <= hi.
SlabClip ClipToSlab(double origin, double direction, double lo, double hi, double& tNear, double& tFar)
{
    if (std::fabs(direction) < kParallelTolerance)
        return lo <= origin && origin <= hi ? SlabClip::Unchanged : SlabClip::Miss;

    const double inverse = 1.0 / direction;
    const double slabFar = inverse * ((direction < 0 ? lo : hi) - origin);
    if (slabFar < tNear)
        return SlabClip::Miss;
    const double slabNear = inverse * ((direction < 0 ? hi : lo) - origin);
    if (slabNear > tFar)
        return SlabClip::Miss;
    if (tNear >= slabNear && tFar <= slabFar)
        return SlabClip::Unchanged;
    tNear = std::max(tNear, slabNear);
    tFar = std::min(tFar, slabFar);
    return SlabClip::Narrowed;
}

} // namespace

bool utBox3D::IntersectSegment(const utVector3D& origin, const utVector3D& direction, utVector3D& entry,
                               utVector3D& exit) const
{
    const std::array<std::array<double, 4>, 3> slabs{{
        {origin.x, direction.x, minX, maxX},
        {origin.y, direction.y, minY, maxY},
        {origin.z, direction.z, minZ, maxZ},
    }};
    double tNear = 0.0;
    double tFar = 1.0;
    bool narrowed = false;
    for (const auto& [o, d, lo, hi] : slabs) {
        switch (ClipToSlab(o, d, lo, hi, tNear, tFar)) {
        case SlabClip::Miss:
            return false;
        case SlabClip::Narrowed:
            narrowed = true;
            break;
        case SlabClip::Unchanged:
            break;
        }
    }
    if (!narrowed)
        return false;
    entry = origin + tNear * direction;
    exit = origin + tFar * direction;
    return true;
}
