/*
 * Keeps the progress bar's image off screen and repaints only what changed. Layout turns a
 * position into pixel places for the bar start, bar end and right border. Paint then compares
 * those with the places it last drew, and returns the repainted region so the window can copy just
 * that. PaintCells draws the whole row of skin cells, but the painter's clip limits it to the
 * changed region. Layout must run before Paint for a new position to show.
 */
#include "ui/uiProgressBarCanvas.hpp"

#include <QPainter>

#include <algorithm>
#include <cstdint>

uiProgressBarCanvas::uiProgressBarCanvas(int height)
    : m_skin(height)
{
}

bool uiProgressBarCanvas::Layout(int width, int pos, int upper)
{
    const int cw = CellWidth();
    m_width = std::max(width, 0);
    m_rightBorderPx = m_width - cw;
    // One cell at each end is kept for the borders.
    const int usable = m_width - 2 * cw;
    // A span of at least 1 avoids dividing by zero, and 64-bit math keeps pos times usable from
    // overflowing.
    const std::int64_t span = std::max(upper, 1);
    // With cell width 8, width 200, pos 50 and upper 100: usable is 184, and the end is at 8 + 50
    // * 184 / 100 = 100.
    m_barEndPx = cw + static_cast<int>(static_cast<std::int64_t>(std::clamp(pos, 0, upper)) * usable / span);
    m_barStartPx = 0;
    m_barEndPx = std::min(m_barEndPx, m_width - cw);
    m_barStartPx = std::min(m_barStartPx, m_barEndPx - cw);
    // The result is compared with the drawn places, not the places from the last Layout call, so
    // moves that have not been painted still count.
    return m_rightBorderPx != m_drawnRightBorderPx || m_barEndPx != m_drawnEndPx || m_barStartPx != m_drawnStartPx;
}

QRegion uiProgressBarCanvas::Paint()
{
    QRegion changed;
    // A new width needs a new image, and a moved start changes the whole row, so both repaint
    // everything.
    if (m_image.width() != m_width || m_barStartPx != m_drawnStartPx) {
        if (m_image.width() != m_width)
            m_image = m_width > 0 ? QImage(m_width, m_skin.CellHeight(), QImage::Format_ARGB32_Premultiplied) : QImage();
        changed = m_image.rect();
    } else if (m_barEndPx != m_drawnEndPx) {
        // When only the end moved, the area between the old and new ends is repainted, clipped to
        // the image.
        changed = ChangedArea() & m_image.rect();
    }
    if (!changed.isEmpty()) {
        QPainter painter(&m_image);
        painter.setClipRegion(changed);
        PaintCells(painter);
    }
    // The drawn places are recorded even when nothing was painted.
    m_drawnStartPx = m_barStartPx;
    m_drawnEndPx = m_barEndPx;
    m_drawnRightBorderPx = m_rightBorderPx;
    return changed;
}

QRegion uiProgressBarCanvas::ChangedArea() const
{
    // From the nearer of the old and new ends to the farther one's cap and the shaded track after
    // it, and the centre ornament's old and new places.
    const int cw = CellWidth();
    const int height = m_skin.CellHeight();
    const int left = std::min(m_drawnEndPx, m_barEndPx);
    // The area runs past the farther end by two cells, to cover its end cap and the after-end
    // track cell.
    QRegion area(left, 0, std::max(m_drawnEndPx, m_barEndPx) + 2 * cw - left, height);
    area += QRegion((m_drawnStartPx + m_drawnEndPx) / 2, 0, cw, height);
    area += QRegion((m_barStartPx + m_barEndPx) / 2, 0, cw, height);
    return area;
}

void uiProgressBarCanvas::PaintCells(QPainter& painter) const
{
    using Cell = uiProgressSkin::Cell;
    const int cw = CellWidth();
    // Drawing starts at the right border rounded down to a whole cell. With cell width 8 and
    // border 195, it starts at 192.
    int x = m_rightBorderPx / cw * cw;
    // Cells are drawn from right to left: track beyond the end, then the body down to the start,
    // then track down to the left border cell.
    for (; x > m_barEndPx; x -= cw)
        m_skin.Draw(painter, Cell::Track, x);
    for (; x >= m_barStartPx; x -= cw)
        m_skin.Draw(painter, Cell::Body, x);
    for (; x >= cw; x -= cw)
        m_skin.Draw(painter, Cell::Track, x);
    m_skin.Draw(painter, Cell::CentreOrnament, (m_barStartPx + m_barEndPx) / 2);
    if (m_barStartPx > cw)
        m_skin.Draw(painter, Cell::TrackBeforeStart, m_barStartPx - cw);
    if (m_barEndPx < m_rightBorderPx - cw)
        m_skin.Draw(painter, Cell::TrackAfterEnd, m_barEndPx + cw);
    // The borders and caps are drawn last so that they cover the cells under them.
    m_skin.Draw(painter, Cell::LeftBorder, 0);
    m_skin.Draw(painter, Cell::RightBorder, m_rightBorderPx);
    m_skin.Draw(painter, Cell::StartCap, m_barStartPx);
    m_skin.Draw(painter, Cell::EndCap, m_barEndPx);
}
