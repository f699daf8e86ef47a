#pragma once

#include "ui/uiProgressSkin.hpp"

#include <QImage>
#include <QRegion>

// The progress bar's picture, kept off screen: a track with the bar from the lower position to the
// current one, made of the skin's cells. After the first full paint only the cells between the
// old and new cap positions are painted again, and the changed area is reported so that the window
// copies just that.
class uiProgressBarCanvas {
public:
    // A canvas for bars of the given height.
    explicit uiProgressBarCanvas(int height);

    // Places the bar for position pos of 0 ... upper in a width of width pixels. True when a cap
    // or the right border is no longer where it was last painted.
    bool Layout(int width, int pos, int upper);
    // Brings the picture up to date with the layout and answers the area that changed: all of it
    // after a change of size, nothing when nothing moved.
    QRegion Paint();

    const QImage& Image() const { return m_image; }
    int CellWidth() const { return m_skin.CellWidth(); }
    int BarStartPx() const { return m_barStartPx; }
    int BarEndPx() const { return m_barEndPx; }
    int RightBorderPx() const { return m_rightBorderPx; }

private:
    // Paints every cell in order, later cells over earlier ones; the painter's clip limits the work.
    void PaintCells(QPainter& painter) const;
    QRegion ChangedArea() const;

    uiProgressSkin m_skin;
    QImage m_image;
    int m_width = 0;
    int m_barStartPx = 0;
    int m_barEndPx = 0;
    int m_rightBorderPx = 0;
    int m_drawnStartPx = 0;
    int m_drawnEndPx = 0;
    int m_drawnRightBorderPx = 0;
};
