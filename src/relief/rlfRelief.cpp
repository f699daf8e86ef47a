#include "relief/rlfRelief.hpp"

#include "util/utArchive.hpp"

#include <new>
#include <vector>

namespace {

constexpr std::int32_t kSchema = 2;
constexpr double kBoxMargin = 0.00001;
constexpr double kLegacyTint = 0.2;

const char* const kWrongVersion = "mcToolpath::rlfDrawableRelief - wrong version";
const char* const kInsufficientMemory = "rlfDrawableRelief::Serialize - insufficient memory";
const char* const kDamagedHeights = "rlfDrawableRelief::Serialize - damaged height grid";

} // namespace

rlfRelief::rlfRelief(int nx, int ny, float sizeX, float sizeY)
    : rlfHeightField(nx, ny, sizeX, sizeY)
{
}

void rlfRelief::SetSize(float sizeX, float sizeY)
{
    rlfHeightField::SetSize(sizeX, sizeY);
    ResetBoundingBox();
}

void rlfRelief::Invalidate()
{
    rlfHeightField::Invalidate();
    ResetBoundingBox();
}

bool rlfRelief::GetZRange(float& min, float& max) const
{
    if (!rlfHeightField::GetZRange(min, max))
        return false;
    if (m_thickness > 0.0f && max - m_thickness < min) {
        min = max - m_thickness;
        CacheRange(min, max);
    }
    return true;
}

void rlfRelief::SetThickness(float thickness)
{
    m_thickness = thickness;
    Invalidate(); // the range and the box depend on it
}

void rlfRelief::SetTop(float top)
{
    m_top = top;
    ResetBoundingBox();
}

void rlfRelief::ComputeBoundingBox(utBox3D& box) const
{
    float low = 0.0f;
    float high = 0.0f;
    if (m_thickness > 0.0f) {
        low = m_top - m_thickness;
        high = m_top;
    } else if (!GetZRange(low, high)) {
        low = high = 0.0f;
    }
    const double originX = OriginX();
    const double originY = OriginY();
    box.Include(originX, originY, low - kBoxMargin + ZOffset());
    box.Include(originX + SizeX(), originY + SizeY(), high + kBoxMargin + ZOffset());
}

void rlfRelief::AttachPicture(const Picture* picture)
{
    m_picture = picture && !picture->IsNull() ? picture : nullptr;
    m_textureFileName.clear();
}

void rlfRelief::DetachPicture()
{
    m_picture = nullptr;
    m_textureFileName.clear();
}

void rlfRelief::Serialize(utArchive& archive)
{
    if (archive.IsStoring()) {
        std::vector<std::uint8_t> block;
        try {
            block.resize(EncodeBlock(nullptr));
        } catch (const std::bad_alloc&) {
            throw utArchiveError(kInsufficientMemory);
        }
        EncodeBlock(block.data());
        archive.WriteInt32(kSchema);
        archive.WriteUInt32(m_materialColour);
        archive.WriteText(m_textureFileName);
        archive.WriteFloat(m_thickness);
        archive.WriteFloat(m_top);
        archive.WriteInt32(static_cast<std::int32_t>(block.size()));
        archive.WriteBytes(block);
        archive.WriteBool(m_shaded);
        archive.WriteDouble(m_tint);
        archive.WriteUInt32(m_tintColour);
        return;
    }

    const std::int32_t schema = archive.ReadInt32();
    if (schema < 0 || schema > kSchema)
        throw utArchiveError(kWrongVersion);
    m_materialColour = archive.ReadUInt32();
    m_textureFileName = archive.ReadText();
    m_thickness = archive.ReadFloat();
    m_top = archive.ReadFloat();
    const utArchive::Record heightsRecord(archive, "heights");
    const std::int32_t length = archive.ReadInt32();
    if (length < 0)
        throw utArchiveError(kDamagedHeights);
    archive.RequireRemaining(static_cast<std::uint64_t>(length), 1);
    std::vector<std::uint8_t> block;
    try {
        block.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        throw utArchiveError(kInsufficientMemory);
    }
    archive.ReadBytes(block);
    if (!DecodeBlock(block))
        throw utArchiveError(kDamagedHeights);
    if (schema == 1) {
        m_shaded = false;
        m_tint = kLegacyTint;
    } else if (schema == 2) {
        m_shaded = archive.ReadBool();
        m_tint = archive.ReadDouble();
        m_tintColour = archive.ReadUInt32();
    }
    ResetBoundingBox();
}
