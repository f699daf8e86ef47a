#pragma once

#include "util/utVector3D.hpp"

#include <QPainter>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

class v3dGraphicsView;

// Draws lines between world points over the window's picture: each point goes to the pixel that the
// view maps it to, and the pixels are joined with a one-pixel pen. Colours are 0x00RRGGBB.
class v3dLinePainter {
public:
    // The colour of the pen that a paint starts with.
    static constexpr std::uint32_t kDefaultPen = 0x969632;
    static constexpr std::uint32_t kToolOutlinePen = 0x646464;

    v3dLinePainter(const v3dGraphicsView& view, QPainter& painter);

    std::uint32_t PenColour() const { return m_penColour; }
    void SetPenColour(std::uint32_t colour);

    // Fewer than two points draw nothing. What is drawn is thinned to the pixel grid, so that its cost
    // follows what shows in the window, not the number or length of the lines: a line between two
    // points of the same pixel, a line wholly to one side of the window, and a line this painter has
    // already drawn between the same two pixels in the same colour are left out.
    void DrawPolyline(std::span<const utVector3D> points);
    // At each point's pixel (x, y) a cross of arms h pixels long: (x - h, y) to (x, y), then to
    // (x, y + h), (x, y - h), (x, y), (x + h, y). Thinned as lines are: a cross outside the window, or
    // already drawn at the same pixel in the same colour, is left out.
    void DrawCrosses(std::span<const utVector3D> points, int halfSize);
    // The outline of the simulated tool, moved by the offset, in grey; answers the pixels it covers,
    // which the caller restores from the pixel buffer before drawing the next outline. The pen stays.
    QRect DrawToolOutline(std::span<const utVector3D> points, const utVector3D& offset);
    // Two L-shaped pairs of arrows from the origin, 1.05 * size long: along X and Z, and along Z and Y.
    void DrawOriginMarker(double size);

private:
    // A line or cross in pixels and its colour: the same twice draws the same pixels.
    struct Mark {
        std::uint32_t colour;
        int x0, y0, x1, y1;
        bool operator==(const Mark&) const = default;
    };
    struct MarkHash {
        std::size_t operator()(const Mark& mark) const;
    };

    void DrawPixels(std::span<const QPoint> pixels);
    // False when the line from a to b cannot show in the window or was drawn before in this colour.
    bool IsNewVisibleLine(QPoint a, QPoint b);
    void FlushLines();

    const v3dGraphicsView& m_view;
    QPainter& m_painter;
    std::uint32_t m_penColour;
    std::unordered_set<Mark, MarkHash> m_drawn;
    std::vector<QLine> m_pendingLines; // in the pen's colour
};
