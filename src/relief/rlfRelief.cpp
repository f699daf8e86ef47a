#include "relief/rlfRelief.hpp"

#include "geometry/v3dSceneView.hpp"
#include "util/utArchive.hpp"

#include <QString>
#include <QStringDecoder>

#include <new>
#include <vector>

namespace {

constexpr std::int32_t kSchema = 2;
constexpr double kBoxMargin = 0.00001;
constexpr double kLegacyTint = 0.2;
// Half the length of the ray that picking casts through a pixel.
constexpr double kPickReach = 10000.0;

const char* const kWrongVersion = "mcToolpath::rlfDrawableRelief - wrong version";
const char* const kInsufficientMemory = "rlfDrawableRelief::Serialize - insufficient memory";
const char* const kDamagedHeights = "rlfDrawableRelief::Serialize - damaged height grid";

std::string ToUtf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Names that are not valid UTF-8 match only byte for byte.
bool SamePathIgnoringCase(const std::string& utf8, const std::filesystem::path& path)
{
    const std::string other = ToUtf8(path);
    if (utf8 == other)
        return true;
    QStringDecoder firstDecoder(QStringConverter::Utf8);
    QStringDecoder secondDecoder(QStringConverter::Utf8);
    const QString first = firstDecoder(QByteArrayView(utf8));
    const QString second = secondDecoder(QByteArrayView(other));
    return !firstDecoder.hasError() && !secondDecoder.hasError() && first.compare(second, Qt::CaseInsensitive) == 0;
}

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

std::optional<utVector3D> rlfRelief::PickPoint(const v3dSceneView& view, int pixelX, int pixelY) const
{
    const utVector3D planePoint = view.PixelToPlanePoint(pixelX, pixelY);
    utVector3D direction = planePoint - view.EyePoint();
    direction.Normalize();
    utVector3D entry;
    utVector3D exit;
    if (!BoundingBox().IntersectSegment(planePoint - kPickReach * direction, 2.0 * kPickReach * direction, entry, exit))
        return std::nullopt;
    const double zOffset = ZOffset();
    int hitX = 0;
    int hitY = 0;
    const float height = MarchLine(ColumnOf(entry.x), RowOf(entry.y), static_cast<float>(entry.z - zOffset),
                                   ColumnOf(exit.x), RowOf(exit.y), static_cast<float>(exit.z - zOffset), hitX, hitY);
    if (IsNoData(height))
        return std::nullopt;
    return utVector3D{OriginX() + hitX * static_cast<double>(CellX()), OriginY() + hitY * static_cast<double>(CellY()),
                      height + zOffset};
}

void rlfRelief::ShowTexture(const Picture* texture)
{
    m_texture = texture;
    m_textureMaxX = texture->Width() - 1;
    m_textureMaxY = texture->Height() - 1;
    m_textureScale = Nx() > 0 && Ny() > 0
        ? std::min(static_cast<float>(texture->Width()) / static_cast<float>(Nx()),
                   static_cast<float>(texture->Height()) / static_cast<float>(Ny()))
        : 1.0f;
}

void rlfRelief::AttachPicture(const Picture* picture)
{
    ClearTexture();
    if (!picture || picture->IsNull())
        return;
    ShowTexture(picture);
    m_ownsTexture = false;
}

void rlfRelief::ClearTexture(bool markOwned)
{
    m_ownedTexture.reset();
    m_texture = nullptr;
    m_textureMaxX = m_textureMaxY = -1;
    m_textureScale = 1.0f;
    m_textureFileName.clear();
    if (markOwned)
        m_ownsTexture = true;
}

bool rlfRelief::LoadTextureFile(const std::filesystem::path& path)
{
    if (path.empty()) {
        ClearTexture();
        return true;
    }
    // While the relief shows a picture it does not own, it takes no texture from a file.
    if (!m_ownsTexture)
        return true;
    if (m_texture && SamePathIgnoringCase(m_textureFileName, path))
        return true;
    ClearTexture();
    std::optional<Picture> picture = Picture::Load(path);
    if (!picture)
        return false;
    m_ownedTexture = std::make_unique<Picture>(std::move(*picture));
    ShowTexture(m_ownedTexture.get());
    m_textureFileName = ToUtf8(path);
    return true;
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
