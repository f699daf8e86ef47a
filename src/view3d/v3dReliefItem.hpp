#pragma once

#include "relief/Picture.hpp"
#include "relief/rlfRelief.hpp"
#include "view3d/v3dDrawable.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// Starts reading a material's picture file on another thread, for the next item that loads its texture
// from this very path: a render that needs it later finds it read, or nearly. A start for another path
// replaces this one.
void v3dReadTextureAhead(const std::filesystem::path& path);

// A relief on the screen: the view ray-casts it (in shaded mode) before it draws any lines. The item
// chooses the texture that colours the cells: the relief's picture while the relief shows one,
// otherwise a picture of the preview's material loaded from its file. Colours are 0x00RRGGBB.
class v3dReliefItem : public v3dDrawable {
public:
    // The relief must outlive the item.
    explicit v3dReliefItem(rlfRelief& relief);
    ~v3dReliefItem() override;

    rlfRelief& Relief() const { return m_relief; }

    bool IsRelief() const override { return true; }
    // In shaded mode renders the whole window; otherwise draws nothing.
    bool Draw(v3dGraphicsView& view) override;
    // The world point of the first cell with data that the view's ray through the pixel meets.
    std::optional<utVector3D> PickPoint(const v3dSceneView& view, int pixelX, int pixelY) const override;
    // The relief's extent.
    utBox3D BoundingBox() const override;

    // Before a render: the relief's picture while it shows one; otherwise the picture of the material
    // file, or without a file (none, or the empty path of a heading of the material list) no texture,
    // with the relief's material colour set to fillColour. A file that cannot be read leaves no texture.
    void ChooseTexture(const std::optional<std::filesystem::path>& materialFile, std::uint32_t fillColour);
    // Loads the texture from a picture file, unless the relief shows its picture. An empty path drops
    // the texture. A texture already loaded from the same path (compared without regard to case)
    // stays. False when the file cannot be read; the relief keeps the name of the file shown.
    bool LoadTextureFile(const std::filesystem::path& path);

    // The colour of cell (x, y): its texture pixel, scaled to the grid, or the material colour.
    std::uint32_t TextureColour(int x, int y) const
    {
        if (!m_texture)
            return m_relief.MaterialColour();
        const int column = std::min(static_cast<int>(static_cast<float>(x) * m_textureScale), m_textureMaxX);
        const int row = std::min(static_cast<int>(static_cast<float>(y) * m_textureScale), m_textureMaxY);
        const PictureColour colour = m_texture->Pixel(column, row);
        return (std::uint32_t{colour.red} << 16) | (std::uint32_t{colour.green} << 8) | colour.blue;
    }
    bool HasTexture() const { return m_texture != nullptr; }
    float TextureScale() const { return m_textureScale; }
    // Takes the texture to show from the relief's picture or the loaded file, scaled to the grid: also
    // when the relief's picture was replaced, so that the old one is no longer read.
    void ShowTexture();

private:
    void DropLoadedTexture();

    rlfRelief& m_relief;
    std::unique_ptr<Picture> m_loadedTexture;
    std::string m_loadedPath; // UTF-8
    // What TextureColour reads, set by ShowTexture.
    const Picture* m_texture = nullptr;
    std::int32_t m_textureMaxX = -1;
    std::int32_t m_textureMaxY = -1;
    float m_textureScale = 1.0f;
};
