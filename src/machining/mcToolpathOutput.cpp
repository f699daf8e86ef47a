#include "machining/mcToolpathOutput.hpp"

#include <algorithm>
#include <cmath>

double mcToolpathOutputInfo::AbsoluteSafeZ() const
{
    // The block spans z from -thickness to 0 when Z zero is its top and from 0 to thickness when Z zero is
    // its bottom: either way its top is the box's maximum z.
    const double top = materialBox.IsEmpty() ? 0.0 : materialBox.maxZ;
    return top + positionData.safeZGap;
}

bool mcToolpathOutputInfo::AllowsMove(const mcOutputMove& move) const
{
    if (!std::isfinite(move.x) || !std::isfinite(move.y) || !std::isfinite(move.z))
        return false;
    if (materialBox.IsEmpty())
        return true;
    constexpr double kSpare = 0.01;
    utBox3D reach = materialBox;
    reach.Include(positionData.homeX, positionData.homeY, positionData.homeZ);
    reach.Include(materialBox.minX, materialBox.minY, materialBox.maxZ + std::max(positionData.safeZGap, positionData.startZGap));
    return move.x >= reach.minX - kSpare && move.x <= reach.maxX + kSpare && move.y >= reach.minY - kSpare
           && move.y <= reach.maxY + kSpare && move.z >= reach.minZ - kSpare && move.z <= reach.maxZ + kSpare;
}

mcToolpathOutput::~mcToolpathOutput() = default;

void mcToolpathOutput::Serialize(utArchive&) {}

bool mcToolpathOutput::Supports(int) const
{
    return false;
}
