#pragma once

#include <QImage>

class QPainter;

// The look of the progress bar: a strip of nine cells of equal size, drawn in code for the height
// of the bar so that it stays crisp in any status bar. The track cells are a grey band, light at
// the edges and darker in the middle; the bar cells a glossy blue bar with domed caps. Every cell
// is opaque and every column of a repeated cell is the same, so cells may be laid at any pixel.
class uiProgressSkin {
public:
    enum Cell {
        LeftBorder,       // left end of the track
        TrackBeforeStart, // track just before the bar's start cap
        StartCap,         // domed left end of the bar, over the left border
        CentreOrnament,   // grip marks at the middle of the bar
        Body,             // the bar, repeated
        EndCap,           // domed right end of the bar
        TrackAfterEnd,    // track just after the end cap, shaded by it
        Track,            // the empty track, repeated
        RightBorder,      // right end of the track
        CellCount
    };

    static constexpr int kCellWidth = 10;

    // The cells for a bar of the given height in pixels (at least 1).
    explicit uiProgressSkin(int height);

    int CellWidth() const { return kCellWidth; }
    int CellHeight() const { return m_strip.height(); }

    // Draws one cell with its left edge at x.
    void Draw(QPainter& painter, Cell cell, int x) const;

private:
    QImage m_strip; // the cells side by side in the order of Cell
};
