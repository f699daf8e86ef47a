#include "machining/mcToolpathPosData.hpp"

#include "machining/mcMaterialBlock.hpp"
#include "util/utArchive.hpp"
#include "util/utBox3D.hpp"
#include "util/utSettingsStore.hpp"
#include "util/utUnits.hpp"

namespace {
constexpr std::int32_t kVersion = 1;
// The home is set to the safe height in single precision: it may lie this little below it.
constexpr double kHomeBelowSafeHeight = 0.001;
} // namespace

std::optional<std::string_view> mcToolpathPosData::Fault(const utBox3D& materialBox) const
{
    const utRange gaps = kGapRange.OfLength(inMM);
    if (!gaps.Contains(safeZGap) || !gaps.Contains(startZGap))
        return "clearance gap is out of range";
    const utRange home = kHomeRange.OfLength(inMM);
    if (!home.Contains(homeX) || !home.Contains(homeY) || !home.Contains(homeZ))
        return "home point is out of range";
    if (materialBox.IsEmpty())
        return std::nullopt;
    const double reach = utRange{0.0, kHomeReach}.OfLength(inMM).high;
    if (homeX < materialBox.minX - reach || homeX > materialBox.maxX + reach || homeY < materialBox.minY - reach
        || homeY > materialBox.maxY + reach)
        return "home point lies far from the material";
    if (homeZ < materialBox.maxZ + safeZGap - kHomeBelowSafeHeight)
        return "home point lies below the safe height";
    return std::nullopt;
}

double mcToolpathPosData::AbsoluteSafeZ(const mcMaterialBlock& material) const
{
    return material.AbsoluteZ(safeZGap);
}

double mcToolpathPosData::AbsoluteStartZ(const mcMaterialBlock& material) const
{
    return material.AbsoluteZ(startZGap);
}

void mcToolpathPosData::SetUnits(bool toMM)
{
    if (toMM == inMM)
        return;
    inMM = toMM;
    const double factor = toMM ? kMillimetresPerInch : kInchesPerMillimetre;
    safeZGap *= factor;
    startZGap *= factor;
    homeX = static_cast<float>(homeX * factor);
    homeY = static_cast<float>(homeY * factor);
    homeZ = static_cast<float>(homeZ * factor);
}

void mcToolpathPosData::SaveSettings(utSettingsStore& store, std::string_view section) const
{
    WriteProfileBool(store, section, "InMM", inMM);
    WriteProfileDouble(store, section, "SafeZGap", safeZGap);
    WriteProfileDouble(store, section, "StartZGap", startZGap);
    WriteProfileDouble(store, section, "HomeX", homeX);
    WriteProfileDouble(store, section, "HomeY", homeY);
    WriteProfileDouble(store, section, "HomeZ", homeZ);
}

void mcToolpathPosData::LoadSettings(const utSettingsStore& store, std::string_view section, bool jobInMM)
{
    inMM = GetProfileBool(store, section, "InMM", inMM);
    const utRange gaps = kGapRange.OfLength(inMM);
    const utRange home = kHomeRange.OfLength(inMM);
    safeZGap = GetProfileDouble(store, section, "SafeZGap", safeZGap, gaps);
    startZGap = GetProfileDouble(store, section, "StartZGap", startZGap, gaps);
    homeX = static_cast<float>(GetProfileDouble(store, section, "HomeX", homeX, home));
    homeY = static_cast<float>(GetProfileDouble(store, section, "HomeY", homeY, home));
    homeZ = static_cast<float>(GetProfileDouble(store, section, "HomeZ", homeZ, home));
    SetUnits(jobInMM);
}

void mcToolpathPosData::Serialize(utArchive& archive)
{
    if (archive.IsStoring()) {
        archive.WriteInt32(kVersion);
        archive.WriteBool(inMM);
        archive.WriteDouble(safeZGap);
        archive.WriteDouble(startZGap);
        archive.WriteFloat(homeX);
        archive.WriteFloat(homeY);
        archive.WriteFloat(homeZ);
        return;
    }
    const std::int32_t version = archive.ReadInt32();
    if (version < 0 || version > kVersion)
        throw utWrongVersionError(kClassName);
    inMM = archive.ReadBool();
    safeZGap = archive.ReadDouble();
    startZGap = archive.ReadDouble();
    homeX = archive.ReadFloat();
    homeY = archive.ReadFloat();
    homeZ = archive.ReadFloat();
}
