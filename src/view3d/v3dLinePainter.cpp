#include "view3d/v3dLinePainter.hpp"

#include "view3d/v3dGraphicsView.hpp"

#include <QPen>
#include <QPolygon>

#include <array>
#include <utility>

namespace {

QPen OnePixelPen(std::uint32_t colour) { return QPen(QColor::fromRgb(colour), 1); }

} // namespace

v3dLinePainter::v3dLinePainter(const v3dGraphicsView& view, QPainter& painter)
    : m_view(view)
    , m_painter(painter)
    , m_penColour(kDefaultPen)
{
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setPen(OnePixelPen(m_penColour));
}

std::size_t v3dLinePainter::MarkHash::operator()(const Mark& mark) const
{
    std::size_t hash = mark.colour;
    for (const int value : {mark.x0, mark.y0, mark.x1, mark.y1})
        hash = hash * 1000003u ^ static_cast<std::uint32_t>(value);
    return hash;
}

void v3dLinePainter::SetPenColour(std::uint32_t colour)
{
    if (colour == m_penColour)
        return;
    FlushLines();
    m_penColour = colour;
    m_painter.setPen(OnePixelPen(colour));
}

bool v3dLinePainter::IsNewVisibleLine(QPoint a, QPoint b)
{
    const int right = m_view.Width() - 1;
    const int bottom = m_view.Height() - 1;
    if ((a.x() < 0 && b.x() < 0) || (a.x() > right && b.x() > right) || (a.y() < 0 && b.y() < 0) ||
        (a.y() > bottom && b.y() > bottom))
        return false;
    // A line drawn either way round covers the same pixels.
    if (std::pair(b.x(), b.y()) < std::pair(a.x(), a.y()))
        std::swap(a, b);
    return m_drawn.insert({m_penColour, a.x(), a.y(), b.x(), b.y()}).second;
}

void v3dLinePainter::FlushLines()
{
    if (m_pendingLines.empty())
        return;
    m_painter.drawLines(m_pendingLines.data(), static_cast<int>(m_pendingLines.size()));
    m_pendingLines.clear();
}

void v3dLinePainter::DrawPixels(std::span<const QPoint> pixels)
{
    if (pixels.size() < 2)
        return;
    m_painter.drawPolyline(pixels.data(), static_cast<int>(pixels.size()));
}

void v3dLinePainter::DrawPolyline(std::span<const utVector3D> points)
{
    if (points.size() < 2)
        return;
    QPoint from = m_view.WorldToPixel(points.front());
    bool onePixel = true;
    for (const utVector3D& point : points.subspan(1)) {
        const QPoint to = m_view.WorldToPixel(point);
        if (to == from)
            continue;
        onePixel = false;
        if (IsNewVisibleLine(from, to))
            m_pendingLines.emplace_back(from, to);
        from = to;
    }
    // A polyline that stays in one pixel shows as that pixel.
    if (onePixel && IsNewVisibleLine(from, from))
        m_pendingLines.emplace_back(from, from);
    FlushLines();
}

void v3dLinePainter::DrawCrosses(std::span<const utVector3D> points, int halfSize)
{
    const QRect reach = QRect(0, 0, m_view.Width(), m_view.Height()).adjusted(-halfSize, -halfSize, halfSize, halfSize);
    for (const utVector3D& point : points) {
        const QPoint p = m_view.WorldToPixel(point);
        // Crosses are told from lines by a bit that no colour uses.
        if (!reach.contains(p) || !m_drawn.insert({m_penColour | 0x80000000u, p.x(), p.y(), halfSize, 0}).second)
            continue;
        const std::array<QPoint, 6> cross{{{p.x() - halfSize, p.y()},
                                           p,
                                           {p.x(), p.y() + halfSize},
                                           {p.x(), p.y() - halfSize},
                                           p,
                                           {p.x() + halfSize, p.y()}}};
        DrawPixels(cross);
    }
}

QRect v3dLinePainter::DrawToolOutline(std::span<const utVector3D> points, const utVector3D& offset)
{
    QPolygon pixels;
    pixels.reserve(static_cast<qsizetype>(points.size()));
    for (const utVector3D& point : points)
        pixels.append(m_view.WorldToPixel(point + offset));
    m_painter.save();
    m_painter.setPen(OnePixelPen(kToolOutlinePen));
    DrawPixels(pixels);
    m_painter.restore();
    return pixels.boundingRect();
}

void v3dLinePainter::DrawOriginMarker(double size)
{
    // An L of two arrows in the plane of the first and second coordinate.
    static constexpr std::array<std::array<double, 2>, 9> kOutline{
        {{0, 0}, {1.05, 0}, {0.75, 0.3}, {0.75, 0.15}, {0.15, 0.15}, {0.15, 0.75}, {0.3, 0.75}, {0, 1.05}, {0, 0}}};
    std::array<utVector3D, kOutline.size()> alongXAndZ;
    std::array<utVector3D, kOutline.size()> alongZAndY;
    for (std::size_t i = 0; i < kOutline.size(); ++i) {
        const double u = size * kOutline[i][0];
        const double v = size * kOutline[i][1];
        alongXAndZ[i] = {u, 0, v};
        alongZAndY[i] = {0, v, u};
    }
    DrawPolyline(alongXAndZ);
    DrawPolyline(alongZAndY);
}
