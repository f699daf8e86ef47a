#include "machining/mcMaterialBlock.hpp"

#include "util/utArchive.hpp"
#include "util/utSettingsStore.hpp"
#include "util/utUnits.hpp"

#include <limits>

namespace {

constexpr std::int32_t kVersion = 4;
// Versions 2 and 3 store a lower-left flag instead of the origin code; older ones store no origin.
constexpr std::int32_t kFirstVersionWithOrigin = 2;
constexpr std::int32_t kFirstVersionWithOriginCode = 4;

// Codes outside the five origins, from a damaged file or setting, are taken as the lower-left corner.
mcXYOrigin OriginFromCode(std::int32_t code)
{
    return code >= 0 && code <= static_cast<std::int32_t>(mcXYOrigin::Centre) ? static_cast<mcXYOrigin>(code)
                                                                              : mcXYOrigin::LowerLeft;
}

mcXYOrigin OriginFromLowerLeftFlag(bool lowerLeft)
{
    return lowerLeft ? mcXYOrigin::LowerLeft : mcXYOrigin::Centre;
}

// The z range of a block of the given thickness.
void ZRange(bool onSurface, double thickness, double& low, double& high)
{
    low = onSurface ? -thickness : 0.0;
    high = onSurface ? 0.0 : thickness;
}

// The chosen origin point of a block with the given lower-left corner and size.
utPoint2D OriginFromLowerLeft(mcXYOrigin xyOrigin, const utPoint2D& corner, double width, double height)
{
    switch (xyOrigin) {
    case mcXYOrigin::LowerLeft:
        return corner;
    case mcXYOrigin::LowerRight:
        return {corner.x + width, corner.y};
    case mcXYOrigin::UpperRight:
        return {corner.x + width, corner.y + height};
    case mcXYOrigin::UpperLeft:
        return {corner.x, corner.y + height};
    case mcXYOrigin::Centre:
        break;
    }
    return {corner.x + width / 2.0, corner.y + height / 2.0};
}

} // namespace

double mcMaterialBlock::AbsoluteZ(double heightAboveSurface) const
{
    return m_zOriginOnSurface ? heightAboveSurface : heightAboveSurface + Thickness();
}

utPoint2D mcMaterialBlock::OriginPoint() const
{
    if (m_box.IsEmpty())
        return {UNSET, UNSET};
    return OriginFromLowerLeft(m_xyOrigin, {m_box.minX, m_box.minY}, Width(), Height());
}

utPoint2D mcMaterialBlock::LowerLeftFromOrigin(mcXYOrigin xyOrigin, const utPoint2D& origin, double width,
                                               double height)
{
    switch (xyOrigin) {
    case mcXYOrigin::LowerLeft:
        return origin;
    case mcXYOrigin::LowerRight:
        return {origin.x - width, origin.y};
    case mcXYOrigin::UpperRight:
        return {origin.x - width, origin.y - height};
    case mcXYOrigin::UpperLeft:
        return {origin.x, origin.y - height};
    case mcXYOrigin::Centre:
        break;
    }
    return {origin.x - width / 2.0, origin.y - height / 2.0};
}

bool mcMaterialBlock::Set(bool inMM, double width, double height, double thickness, mcXYOrigin xyOrigin,
                          const utPoint2D& origin, bool zOriginOnSurface)
{
    if (width <= 0.0 || height <= 0.0 || thickness <= 0.0)
        return false;
    m_inMM = inMM;
    m_zOriginOnSurface = zOriginOnSurface;
    m_xyOrigin = xyOrigin;
    const utPoint2D corner = LowerLeftFromOrigin(xyOrigin, origin, width, height);
    double low = 0.0;
    double high = 0.0;
    ZRange(zOriginOnSurface, thickness, low, high);
    m_box = utBox3D({corner.x, corner.y, low}, {corner.x + width, corner.y + height, high});
    return true;
}

void mcMaterialBlock::SetZOriginOnSurface(bool onSurface)
{
    if (onSurface == m_zOriginOnSurface)
        return;
    m_zOriginOnSurface = onSurface;
    if (m_box.IsEmpty())
        return;
    ZRange(onSurface, Thickness(), m_box.minZ, m_box.maxZ);
}

bool mcMaterialBlock::SetThickness(double thickness)
{
    if (m_box.IsEmpty() || thickness <= 0.0)
        return false;
    ZRange(m_zOriginOnSurface, thickness, m_box.minZ, m_box.maxZ);
    return true;
}

void mcMaterialBlock::SetUnits(bool inMM, bool convert)
{
    if (inMM == m_inMM)
        return;
    if (!convert || m_box.IsEmpty()) {
        m_inMM = inMM;
        return;
    }
    const double factor = inMM ? kMillimetresPerInch : kInchesPerMillimetre;
    const double width = Width() * factor;
    const double height = Height() * factor;
    const double thickness = Thickness() * factor;
    const utPoint2D corner{m_box.minX * factor, m_box.minY * factor};
    Set(inMM, width, height, thickness, m_xyOrigin, OriginFromLowerLeft(m_xyOrigin, corner, width, height),
        m_zOriginOnSurface);
}

void mcMaterialBlock::SaveSettings(utSettingsStore& store, std::string_view section) const
{
    if (m_box.IsEmpty())
        return;
    WriteProfileBool(store, section, "InMM", m_inMM);
    WriteProfileBool(store, section, "ZOriginOnSurface", m_zOriginOnSurface);
    store.WriteInt(section, "XYOrigin", static_cast<int>(m_xyOrigin));
    WriteProfileDouble(store, section, "MinX", m_box.minX);
    WriteProfileDouble(store, section, "MinY", m_box.minY);
    WriteProfileDouble(store, section, "MinZ", m_box.minZ);
    WriteProfileDouble(store, section, "MaxX", m_box.maxX);
    WriteProfileDouble(store, section, "MaxY", m_box.maxY);
    WriteProfileDouble(store, section, "MaxZ", m_box.maxZ);
}

bool mcMaterialBlock::LoadSettings(const utSettingsStore& store, std::string_view section)
{
    m_inMM = GetProfileBool(store, section, "InMM", m_inMM);
    m_zOriginOnSurface = GetProfileBool(store, section, "ZOriginOnSurface", m_zOriginOnSurface);
    if (HasProfileInt(store, section, "XYOrigin"))
        m_xyOrigin = OriginFromCode(store.ReadInt(section, "XYOrigin", 0));
    else if (HasProfileInt(store, section, "XYOriginInBlc"))
        m_xyOrigin = OriginFromLowerLeftFlag(GetProfileBool(store, section, "XYOriginInBlc", true));
    // A coordinate stored as something other than a number ("nan" in a hand-edited file) makes the
    // stored box unusable, as one out of range does: its default would pass for the user's own.
    const auto coordinate = [&](std::string_view entry, double defaultValue) {
        if (store.ReadText(section, entry, "").empty())
            return defaultValue;
        return GetProfileDouble(store, section, entry, std::numeric_limits<double>::quiet_NaN());
    };
    const utVector3D low{coordinate("MinX", 0.0), coordinate("MinY", 0.0), coordinate("MinZ", 0.0)};
    const utVector3D high{coordinate("MaxX", 100.0), coordinate("MaxY", 100.0), coordinate("MaxZ", 10.0)};
    m_box = utBox3D(low, high);
    if (IsSane())
        return true;
    m_box = utBox3D(utVector3D{0.0, 0.0, 0.0}, utVector3D{100.0, 100.0, 10.0});
    return false;
}

bool mcMaterialBlock::IsSane() const
{
    if (m_box.IsEmpty())
        return true;
    const utRange coordinates = kCoordinateRange.OfLength(m_inMM);
    for (const double value : {m_box.minX, m_box.minY, m_box.minZ, m_box.maxX, m_box.maxY, m_box.maxZ})
        if (!coordinates.Contains(value))
            return false;
    const utRange sides = kSideRange.OfLength(m_inMM);
    return sides.Contains(Width()) && sides.Contains(Height()) && kThicknessRange.OfLength(m_inMM).Contains(Thickness());
}

void mcMaterialBlock::Serialize(utArchive& archive)
{
    if (archive.IsStoring()) {
        archive.WriteInt32(kVersion);
        archive.WriteBool(m_inMM);
        archive.WriteBool(m_zOriginOnSurface);
        archive.WriteDouble(m_box.minX);
        archive.WriteDouble(m_box.minY);
        archive.WriteDouble(m_box.minZ);
        archive.WriteDouble(m_box.maxX);
        archive.WriteDouble(m_box.maxY);
        archive.WriteDouble(m_box.maxZ);
        archive.WriteInt32(static_cast<std::int32_t>(m_xyOrigin));
        return;
    }
    const std::int32_t version = archive.ReadInt32();
    if (version < 0 || version > kVersion)
        throw utWrongVersionError(kClassName);
    m_inMM = archive.ReadBool();
    m_zOriginOnSurface = archive.ReadBool();
    utVector3D low;
    utVector3D high;
    low.x = archive.ReadDouble();
    low.y = archive.ReadDouble();
    low.z = archive.ReadDouble();
    high.x = archive.ReadDouble();
    high.y = archive.ReadDouble();
    high.z = archive.ReadDouble();
    if (version >= kFirstVersionWithOriginCode)
        m_xyOrigin = OriginFromCode(archive.ReadInt32());
    else if (version >= kFirstVersionWithOrigin)
        m_xyOrigin = OriginFromLowerLeftFlag(archive.ReadBool());
    m_box = utBox3D(low, high);
}
