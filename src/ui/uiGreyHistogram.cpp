/*
 * Draws two 256-level grey histograms in one widget: the before counts as a filled light grey area
 * and the after counts as a dark outline over it, each scaled to its own tallest level. SetLevels
 * stores both arrays, rebuilds the accessible name and tooltip from Description, and schedules a
 * repaint. paintEvent then draws both from those stored arrays. The constructor gives the widget a
 * fixed height policy and an accessible name built from the zeroed arrays, which reads as no
 * picture until SetLevels is first called.
 */
#include "ui/uiGreyHistogram.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// The darkest and lightest level that any pixel has; none without pixels.
std::optional<std::pair<int, int>> UsedRange(const uiGreyHistogram::Levels& levels)
{
    // A level counts as used as soon as one pixel has it.
    const auto used = [](std::uint32_t count) { return count > 0; };
    const auto first = std::find_if(levels.begin(), levels.end(), used);
    if (first == levels.end())
        return std::nullopt;
    // Searching from the back finds the lightest used level; it can't miss, since the front search
    // already found one.
    const auto last = std::find_if(levels.rbegin(), levels.rend(), used);
    // The reverse iterator's distance from rend, less one, is the forward index: with counts only
    // at 12 and 240, this gives 12 and 240.
    return std::pair<int, int>(static_cast<int>(first - levels.begin()), static_cast<int>(levels.rend() - last - 1));
}

QString RangeText(const uiGreyHistogram::Levels& levels)
{
    const std::optional<std::pair<int, int>> range = UsedRange(levels);
    // A range comes out as "12 to 240"; an array of all zeroes comes out as "none".
    return range ? QStringLiteral("%1 to %2").arg(range->first).arg(range->second) : QStringLiteral("none");
}

// The outline of the counts scaled into the rectangle, closed along its bottom.
QPainterPath Outline(const uiGreyHistogram::Levels& levels, const QRectF& area)
{
    // The tallest count is at least 1, so an all-zero array draws a flat line along the bottom
    // instead of dividing by zero.
    const double tallest = std::max<std::uint32_t>(1, *std::max_element(levels.begin(), levels.end()));
    QPainterPath path(area.bottomLeft());
    for (int level = 0; level < 256; ++level) {
        // Each level sits at the centre of its own 256th of the width: in a 256-pixel-wide area,
        // level 0 is at left + 0.5.
        const double x = area.left() + area.width() * (level + 0.5) / 256.0;
        path.lineTo(x, area.bottom() - area.height() * levels[level] / tallest);
    }
    // Dropping back to the bottom right and closing the subpath lets the path be filled as an
    // area.
    path.lineTo(area.bottomRight());
    path.closeSubpath();
    return path;
}

} // namespace

uiGreyHistogram::uiGreyHistogram(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The arrays are still all zero here, so the name starts as the no-picture text.
    setAccessibleName(Description(m_before, m_after));
}

void uiGreyHistogram::SetLevels(const Levels& before, const Levels& after)
{
    m_before = before;
    m_after = after;
    setAccessibleName(Description(before, after));
    // The tooltip repeats the accessible name, so it always shows the same text.
    setToolTip(accessibleName());
    update();
}

QString uiGreyHistogram::Description(const Levels& before, const Levels& after)
{
    // Without a before picture the text says there is none, whatever the after array holds.
    if (!UsedRange(before))
        return QStringLiteral("Grey levels: no picture");
    return QStringLiteral("Grey levels before: %1; after: %2").arg(RangeText(before), RangeText(after));
}

void uiGreyHistogram::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The frame is inset by 1.5 pixels so that the 1-pixel frame and the 1.5-pixel outline stay
    // inside the widget.
    const QRectF area = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawRect(area);
    // With no before picture only the empty frame is drawn.
    if (!UsedRange(m_before))
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xB8, 0xB8, 0xB8));
    painter.drawPath(Outline(m_before, area));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0x20, 0x20, 0x60), 1.5));
    // The after outline is drawn last so that it stays visible over the filled before area.
    painter.drawPath(Outline(m_after, area));
}
