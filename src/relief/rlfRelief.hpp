#pragma once

#include "relief/Picture.hpp"
#include "relief/rlfHeightField.hpp"
#include "util/utBox3D.hpp"
#include "util/utPersistent.hpp"

#include <cstdint>
#include <string>

// The relief as data: a height field with the picture it was made from (which colours it on screen
// while the relief shows it), colours and a tint for the renderer, an optional block form (a slab of
// material of some thickness below `top`) and its archive form. Colours are 0x00RRGGBB, blue in the
// low byte. How it is drawn lives with its on-screen item in the 3-D view.
class rlfRelief : public rlfHeightField, public utPersistent {
public:
    // The name under which project files store the relief, whatever the class is called in the code.
    static constexpr const char* kClassName = "rlfDrawableRelief";
    const char* ClassName() const override { return kClassName; }

    // Empty, for loading from an archive.
    rlfRelief() = default;
    // A grid made by Init; HasTiles() tells whether that succeeded.
    rlfRelief(int nx, int ny, float sizeX, float sizeY);

    void SetSize(float sizeX, float sizeY) override;
    // With a thickness above 0 the minimum reaches down at least to max - thickness.
    bool GetZRange(float& min, float& max) const override;
    void Invalidate() override;
    void Serialize(utArchive& archive) override;

    // The extent in space: the grid's area, from the block's bottom to its top, or from the lowest to
    // the highest height (a hair wider). Computed when first asked for after a change.
    const utBox3D& BoundingBox() const
    {
        if (m_boundingBox.IsEmpty())
            ComputeBoundingBox(m_boundingBox);
        return m_boundingBox;
    }
    // Forgets the extent; the next BoundingBox() computes it again.
    void ResetBoundingBox() { m_boundingBox.Reset(); }

    // The picture whose pixels colour the cells, owned by someone else; null for none, as is a null
    // picture. Forgets the name of a texture file.
    void AttachPicture(const Picture* picture);
    // The relief no longer shows its picture: it is coloured by the preview's material instead.
    void DetachPicture();
    const Picture* AttachedPicture() const { return m_picture; }

    // The name of the texture file the relief was last shown with (UTF-8), kept in the project file.
    const std::string& TextureFileName() const { return m_textureFileName; }
    void SetTextureFileName(std::string name) { m_textureFileName = std::move(name); }

    // The colour of cells without a picture or texture.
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

private:
    void ComputeBoundingBox(utBox3D& box) const;

    mutable utBox3D m_boundingBox;
    const Picture* m_picture = nullptr;
    std::uint32_t m_materialColour = 0xC0C0C0;
    std::string m_textureFileName;
    float m_thickness = 0.0f;
    float m_top = 0.0f;
    bool m_shaded = true;
    double m_tint = 0.0;
    std::uint32_t m_tintColour = 0xFFFFFF;
};
