#pragma once

#include "geometry/v3dDrawable.hpp"
#include "relief/Picture.hpp"
#include "relief/rlfHeightField.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

// The relief as the 3-D view and the project file see it: a height field with a texture, colours
// for the renderer, an optional block form (a slab of material of some thickness below `top`),
// and its archive form. Colours are 0x00RRGGBB, blue in the low byte.
class rlfRelief : public rlfHeightField, public v3dDrawable {
    UT_DECLARE_PERSISTENT(rlfRelief)
public:
    // Empty, for loading from an archive.
    rlfRelief() = default;
    // A grid made by Init; HasTiles() tells whether that succeeded.
    rlfRelief(int nx, int ny, float sizeX, float sizeY);

    void SetSize(float sizeX, float sizeY) override;
    // With a thickness above 0 the minimum reaches down at least to max - thickness.
    bool GetZRange(float& min, float& max) const override;
    void Invalidate() override;
    bool IsRelief() const override { return true; }
    // The world point of the first cell with data that the view's ray through the pixel meets.
    std::optional<utVector3D> PickPoint(const v3dSceneView& view, int pixelX, int pixelY) const override;
    void Serialize(utArchive& archive) override;

    // Shows a picture that someone else owns as the texture; null only clears the texture.
    void AttachPicture(const Picture* picture);
    // Forgets the texture, deleting it if this relief owns it. With markOwned the relief owns the
    // next texture it gets, so that LoadTextureFile can load one.
    void ClearTexture(bool markOwned = false);
    // Loads the texture from a picture file. An empty path clears the texture. A picture owned by
    // someone else stays, as does a texture already loaded from the same path (compared without
    // regard to case); both succeed. False when the file cannot be read.
    bool LoadTextureFile(const std::filesystem::path& path);

    // The colour of cell (x, y): its texture pixel, scaled to the grid, or the material colour.
    std::uint32_t TextureColour(int x, int y) const
    {
        if (!m_texture)
            return m_materialColour;
        const int column = std::min(static_cast<int>(static_cast<float>(x) * m_textureScale), m_textureMaxX);
        const int row = std::min(static_cast<int>(static_cast<float>(y) * m_textureScale), m_textureMaxY);
        const PictureColour colour = m_texture->Pixel(column, row);
        return (std::uint32_t{colour.red} << 16) | (std::uint32_t{colour.green} << 8) | colour.blue;
    }

    bool HasTexture() const { return m_texture != nullptr; }
    bool OwnsTexture() const { return m_ownsTexture; }
    const std::string& TextureFileName() const { return m_textureFileName; }
    float TextureScale() const { return m_textureScale; }

    std::uint32_t MaterialColour() const { return m_materialColour; }
    void SetMaterialColour(std::uint32_t colour) { m_materialColour = colour; }
    // Above 0 the relief is bounded and drawn as a block of this thickness below Top().
    float Thickness() const { return m_thickness; }
    void SetThickness(float thickness);
    float Top() const { return m_top; }
    void SetTop(float top);
    bool IsShaded() const { return m_shaded; }
    void SetShaded(bool shaded) { m_shaded = shaded; }
    // How strongly the tint colour shows where a view ray crosses the box without meeting surface.
    double Tint() const { return m_tint; }
    void SetTint(double tint) { m_tint = tint; }
    std::uint32_t TintColour() const { return m_tintColour; }
    void SetTintColour(std::uint32_t colour) { m_tintColour = colour; }

protected:
    void ComputeBoundingBox(utBox3D& box) const override;

private:
    void ShowTexture(const Picture* texture);

    std::uint32_t m_materialColour = 0xC0C0C0;
    std::string m_textureFileName; // UTF-8; empty unless the texture came from a file
    const Picture* m_texture = nullptr;
    std::unique_ptr<Picture> m_ownedTexture; // the texture while this relief owns it
    std::int32_t m_textureMaxX = -1;
    std::int32_t m_textureMaxY = -1;
    float m_textureScale = 1.0f;
    bool m_ownsTexture = true;
    float m_thickness = 0.0f;
    float m_top = 0.0f;
    bool m_shaded = true;
    double m_tint = 0.0;
    std::uint32_t m_tintColour = 0xFFFFFF;
};
