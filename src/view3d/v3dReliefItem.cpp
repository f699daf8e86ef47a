#include "view3d/v3dReliefItem.hpp"

#include "view3d/v3dGraphicsView.hpp"
#include "view3d/v3dSceneView.hpp"

#include <QString>
#include <QStringDecoder>

#include <future>
#include <mutex>

namespace {

// Half the length of the ray that picking casts through a pixel.
constexpr double kPickReach = 10000.0;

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

// The one picture file being read ahead.
struct TextureReadAhead {
    std::mutex mutex;
    std::string path; // UTF-8
    std::future<std::optional<Picture>> picture;
};

TextureReadAhead& TheTextureReadAhead()
{
    static TextureReadAhead readAhead;
    return readAhead;
}

// The picture read ahead from exactly this path, or else read now.
std::optional<Picture> ReadTexture(const std::filesystem::path& path)
{
    std::future<std::optional<Picture>> ahead;
    {
        TextureReadAhead& readAhead = TheTextureReadAhead();
        const std::lock_guard lock(readAhead.mutex);
        if (readAhead.picture.valid() && readAhead.path == ToUtf8(path))
            ahead = std::move(readAhead.picture);
    }
    return ahead.valid() ? ahead.get() : Picture::Load(path);
}

} // namespace

void v3dReadTextureAhead(const std::filesystem::path& path)
{
    TextureReadAhead& readAhead = TheTextureReadAhead();
    const std::lock_guard lock(readAhead.mutex);
    if (readAhead.picture.valid() && readAhead.path == ToUtf8(path))
        return;
    readAhead.path = ToUtf8(path);
    readAhead.picture = std::async(std::launch::async, [path] { return Picture::Load(path); });
}

v3dReliefItem::v3dReliefItem(rlfRelief& relief) : m_relief(relief) { ShowTexture(); }

v3dReliefItem::~v3dReliefItem() = default;

bool v3dReliefItem::Draw(v3dGraphicsView& view)
{
    if (view.IsShaded())
        view.RenderReliefWindow(*this);
    return true;
}

utBox3D v3dReliefItem::BoundingBox() const { return m_relief.BoundingBox(); }

std::optional<utVector3D> v3dReliefItem::PickPoint(const v3dSceneView& view, int pixelX, int pixelY) const
{
    const utVector3D planePoint = view.PixelToPlanePoint(pixelX, pixelY);
    utVector3D direction = planePoint - view.EyePoint();
    direction.Normalize();
    utVector3D entry;
    utVector3D exit;
    const rlfRelief& relief = m_relief;
    if (!relief.BoundingBox().IntersectSegment(planePoint - kPickReach * direction, 2.0 * kPickReach * direction,
                                               entry, exit))
        return std::nullopt;
    const double zOffset = relief.ZOffset();
    int hitX = 0;
    int hitY = 0;
    const float height =
        relief.MarchLine(relief.ColumnOf(entry.x), relief.RowOf(entry.y), static_cast<float>(entry.z - zOffset),
                         relief.ColumnOf(exit.x), relief.RowOf(exit.y), static_cast<float>(exit.z - zOffset), hitX, hitY);
    if (IsNoData(height))
        return std::nullopt;
    return utVector3D{relief.OriginX() + hitX * static_cast<double>(relief.CellX()),
                      relief.OriginY() + hitY * static_cast<double>(relief.CellY()), height + zOffset};
}

void v3dReliefItem::ChooseTexture(const std::optional<std::filesystem::path>& materialFile, std::uint32_t fillColour)
{
    if (materialFile && !materialFile->empty()) {
        LoadTextureFile(*materialFile);
        return;
    }
    if (!m_relief.AttachedPicture())
        DropLoadedTexture();
    m_relief.SetMaterialColour(fillColour);
    ShowTexture();
}

bool v3dReliefItem::LoadTextureFile(const std::filesystem::path& path)
{
    if (path.empty()) {
        DropLoadedTexture();
        ShowTexture();
        return true;
    }
    // While the relief shows its picture, no file replaces it.
    if (m_relief.AttachedPicture()) {
        ShowTexture();
        return true;
    }
    if (!m_loadedTexture || !SamePathIgnoringCase(m_loadedPath, path)) {
        DropLoadedTexture();
        if (std::optional<Picture> picture = ReadTexture(path)) {
            m_loadedTexture = std::make_unique<Picture>(std::move(*picture));
            m_loadedPath = ToUtf8(path);
        }
    }
    if (m_loadedTexture)
        m_relief.SetTextureFileName(m_loadedPath);
    ShowTexture();
    return m_loadedTexture != nullptr;
}

void v3dReliefItem::DropLoadedTexture()
{
    m_loadedTexture.reset();
    m_loadedPath.clear();
    m_relief.SetTextureFileName({});
}

void v3dReliefItem::ShowTexture()
{
    const Picture* picture = m_relief.AttachedPicture();
    m_texture = picture ? picture : m_loadedTexture.get();
    if (!m_texture) {
        m_textureMaxX = m_textureMaxY = -1;
        m_textureScale = 1.0f;
        return;
    }
    m_textureMaxX = m_texture->Width() - 1;
    m_textureMaxY = m_texture->Height() - 1;
    m_textureScale = m_relief.Nx() > 0 && m_relief.Ny() > 0
        ? std::min(static_cast<float>(m_texture->Width()) / static_cast<float>(m_relief.Nx()),
                   static_cast<float>(m_texture->Height()) / static_cast<float>(m_relief.Ny()))
        : 1.0f;
}
