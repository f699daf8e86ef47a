#pragma once

#include "util/utBox3D.hpp"
#include "view3d/v3dLight.hpp"

#include <QRect>

#include <cstdint>

class rlfRelief;
class v3dGraphicsView;
class v3dPixelBuffer;
class v3dReliefItem;

// Ray-casts a relief into a view's pixel buffer: one ray per window pixel, clipped to the relief's
// box and walked through the height grid to the first cell it meets, which is coloured from the
// texture (or the inlay colour for carved cells) and lit. Rays that meet nothing show the view's
// background. Rows are rendered in parallel; the result does not depend on the number of threads.
class v3dReliefRenderer {
public:
    // Prepares the relief item (its texture and the relief's material colour from the view's preview
    // settings) and the lights for renders in the view as it is now.
    v3dReliefRenderer(const v3dGraphicsView& view, v3dReliefItem& item);

    // Renders the window rectangle (bounds included, clipped to the window) into the buffer, which
    // has the view's size. While the view is dragged only every second row and column is cast and
    // each result fills a 2 x 2 block.
    void Render(v3dPixelBuffer& buffer, const QRect& rect) const;

    // The colour of one window pixel, with `background` the colour of its row.
    std::uint32_t Shade(int x, int y, std::uint32_t background) const;

private:
    struct Setup {
        utBox3D box;
        utVector3D toLight;
    };
    static Setup Prepare(const v3dGraphicsView& view, v3dReliefItem& item);
    v3dReliefRenderer(const v3dGraphicsView& view, const v3dReliefItem& item, const Setup& setup);

    // The colour of a ray that crosses the box without meeting material.
    std::uint32_t Miss(std::uint32_t background) const;

    const v3dGraphicsView& m_view;
    const v3dReliefItem& m_item;
    const rlfRelief& m_relief;
    utVector3D m_eye;
    utBox3D m_clipBox;
    double m_boxBottom;
    float m_floor;
    double m_surfaceTop;
    bool m_tinted;
    bool m_useInlay;
    int m_step;
    v3dLight m_surfaceLight;
    v3dLight m_inlayLight;
};
