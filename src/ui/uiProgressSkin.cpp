#include "ui/uiProgressSkin.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kWidth = uiProgressSkin::kCellWidth;

QLinearGradient TrackGradient(int height)
{
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0.0, QColor(0xf4, 0xf5, 0xf7));
    gradient.setColorAt(0.5, QColor(0xc9, 0xcd, 0xd3));
    gradient.setColorAt(1.0, QColor(0xee, 0xef, 0xf2));
    return gradient;
}

// Glossy blue: a bright upper half over a deeper lower half that lightens again at the bottom.
QLinearGradient BarGradient(int height)
{
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0.0, QColor(0xa9, 0xd4, 0xff));
    gradient.setColorAt(0.45, QColor(0x4f, 0x9c, 0xf0));
    gradient.setColorAt(0.5, QColor(0x1f, 0x6f, 0xd6));
    gradient.setColorAt(1.0, QColor(0x3d, 0x8c, 0xec));
    return gradient;
}

const QColor kRim(0xb4, 0xba, 0xc2);
const QColor kBarEdge(0x1a, 0x55, 0xa8, 150);
const QColor kShade(0, 0, 0, 38);

void FillTrack(QPainter& painter, int cell, int height)
{
    painter.fillRect(QRect(cell * kWidth, 0, kWidth, height), TrackGradient(height));
}

// A cell of the track with a rim column at one edge.
void DrawBorder(QPainter& painter, int cell, int height, int rimColumn)
{
    FillTrack(painter, cell, height);
    painter.fillRect(QRect(cell * kWidth + rimColumn, 0, 1, height), kRim);
}

// A cell of the track shaded at one edge, as if by the bar's cap beside it.
void DrawShadedTrack(QPainter& painter, int cell, int height, bool shadeAtLeft)
{
    FillTrack(painter, cell, height);
    const int x = cell * kWidth + (shadeAtLeft ? 0 : kWidth - 2);
    painter.fillRect(QRect(x, 0, 2, height), kShade);
}

// A cap: the track (with the left rim for the start cap), then the bar's end rounded on one side.
void DrawCap(QPainter& painter, int cell, int height, bool roundedAtLeft)
{
    if (roundedAtLeft)
        DrawBorder(painter, cell, height, 0);
    else
        FillTrack(painter, cell, height);
    const qreal left = cell * kWidth;
    const qreal radius = qMin<qreal>(kWidth - 2, (height - 3) / 2.0);
    const QRectF bar(left + (roundedAtLeft ? 1.5 : -radius), 1.5, kWidth - 2 + radius, height - 3.0);
    QPainterPath dome;
    dome.addRoundedRect(bar, radius, radius);
    painter.save();
    painter.setClipRect(QRect(cell * kWidth, 0, kWidth, height));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(dome, BarGradient(height));
    painter.setPen(QPen(kBarEdge, 1));
    painter.drawPath(dome);
    painter.restore();
}

void DrawBody(QPainter& painter, int cell, int height)
{
    const QRect rect(cell * kWidth, 0, kWidth, height);
    FillTrack(painter, cell, height);
    // Inset by a pixel so that the track shows above and below the bar.
    painter.fillRect(rect.adjusted(0, 1, 0, -1), BarGradient(height));
    painter.fillRect(QRect(rect.left(), 1, kWidth, 1), kBarEdge);
    painter.fillRect(QRect(rect.left(), height - 2, kWidth, 1), kBarEdge);
}

// Three short grip marks across the middle of the bar.
void DrawOrnament(QPainter& painter, int cell, int height)
{
    DrawBody(painter, cell, height);
    const int top = height / 4;
    const int length = height - 2 * top;
    for (int x = cell * kWidth + 2; x < (cell + 1) * kWidth - 2; x += 3) {
        painter.fillRect(QRect(x, top, 1, length), QColor(255, 255, 255, 150));
        painter.fillRect(QRect(x + 1, top, 1, length), QColor(0x10, 0x40, 0x90, 110));
    }
}

} // namespace

uiProgressSkin::uiProgressSkin(int height)
    : m_strip(CellCount * kWidth, qMax(height, 1), QImage::Format_ARGB32_Premultiplied)
{
    const int h = m_strip.height();
    m_strip.fill(Qt::transparent);
    QPainter painter(&m_strip);
    DrawBorder(painter, LeftBorder, h, 0);
    DrawShadedTrack(painter, TrackBeforeStart, h, false);
    DrawCap(painter, StartCap, h, true);
    DrawOrnament(painter, CentreOrnament, h);
    DrawBody(painter, Body, h);
    DrawCap(painter, EndCap, h, false);
    DrawShadedTrack(painter, TrackAfterEnd, h, true);
    FillTrack(painter, Track, h);
    DrawBorder(painter, RightBorder, h, kWidth - 1);
}

void uiProgressSkin::Draw(QPainter& painter, Cell cell, int x) const
{
    painter.drawImage(QPoint(x, 0), m_strip, QRect(cell * kWidth, 0, kWidth, m_strip.height()));
}
