#pragma once

#include "relief/rlfRelief.hpp"
#include "view3d/v3dDrawOptions.hpp"
#include "view3d/v3dGraphicsView.hpp"
#include "view3d/v3dPreviewSettings.hpp"
#include "view3d/v3dReliefItem.hpp"
#include "view3d/v3dScene.hpp"

#include <cstdint>
#include <memory>

// A view of its own scene, preview settings (no material list: reliefs show the fill colour) and
// drawing options.
struct v3dRenderFixture {
    v3dScene scene;
    v3dPreviewSettings settings;
    v3dDrawOptions options;
    v3dGraphicsView view{scene, settings, options};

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

// A relief and its on-screen item; -> reaches the relief.
struct v3dTestRelief {
    std::unique_ptr<rlfRelief> relief;
    v3dReliefItem item{*relief};

    rlfRelief* operator->() const { return relief.get(); }
    rlfRelief* get() const { return relief.get(); }
};

// A flat relief at height 0 of nx by ny cells over size by size units.
inline v3dTestRelief MakeFlatRelief(int nx, int ny, float size)
{
    auto relief = std::make_unique<rlfRelief>(nx, ny, size, size);
    relief->Fill(0.0f, true);
    return v3dTestRelief{std::move(relief)};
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
