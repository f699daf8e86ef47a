#pragma once

#include "geometry/v3dScene.hpp"
#include "relief/rlfRelief.hpp"
#include "view3d/v3dGraphicsView.hpp"
#include "view3d/v3dPreviewSettings.hpp"

#include <cstdint>
#include <memory>

// A view of its own scene and preview settings (no material list: reliefs show the fill colour).
struct v3dRenderFixture {
    v3dScene scene;
    v3dPreviewSettings settings;
    v3dGraphicsView view{scene};

    v3dRenderFixture() { view.SetPreviewSettings(settings); }

    // Shows the drawables added so far in a window of the given size, fitted, seen from above.
    void Open(int width, int height)
    {
        view.OnInitialUpdate();
        view.Resize(width, height);
    }

    // The window pixel of the last render, 0x00RRGGBB.
    std::uint32_t Pixel(int x, int y) const { return view.PixelBuffer()->WindowPixel(x, y) & 0xFFFFFF; }
    std::uint32_t Pixel(const QPoint& p) const { return Pixel(p.x(), p.y()); }
};

// A flat relief at height 0 of nx by ny cells over size by size units.
inline std::unique_ptr<rlfRelief> MakeFlatRelief(int nx, int ny, float size)
{
    auto relief = std::make_unique<rlfRelief>(nx, ny, size, size);
    relief->Fill(0.0f, true);
    return relief;
}

// Per channel trunc(c2 * (1 - t) + c1 * t), the blend of background colours.
inline std::uint32_t ExpectedBlend(std::uint32_t c1, std::uint32_t c2, double t)
{
    std::uint32_t result = 0;
    for (int shift : {0, 8, 16}) {
        const double value = ((c2 >> shift) & 0xFF) * (1 - t) + ((c1 >> shift) & 0xFF) * t;
        result |= static_cast<std::uint32_t>(value > 255 ? 255 : value) << shift;
    }
    return result;
}

// The background of window row y.
inline std::uint32_t ExpectedBackground(const v3dGraphicsView& view, int y)
{
    return ExpectedBlend(view.BottomBackground(), view.TopBackground(), static_cast<double>(y) / view.Height());
}
