/*
 * Paints and drives the progress display's Cancel button. A click beeps and then calls Cancel,
 * which sets the flag and emits Cancelled only on its first call; later clicks still beep.
 */
#include "ui/uiCancelButton.hpp"

#include <QApplication>
#include <QPainter>

uiCancelButton::uiCancelButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setText(QStringLiteral("Cancel"));
    setAccessibleName(QStringLiteral("Cancel"));
    setToolTip(QStringLiteral("Cancel"));
    // Never takes keyboard focus, so a click leaves focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setFixedSize(kSize, kSize);
    connect(this, &QAbstractButton::clicked, this, [this] {
        QApplication::beep();
        Cancel();
    });
}

void uiCancelButton::Cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    emit Cancelled();
}

void uiCancelButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool pressed = isDown();
    // The half-pixel inset puts the 1-pixel outline on whole pixels.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (pressed) {
        painter.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
        painter.setBrush(QColor(0xb8, 0xb8, 0xb8));
        painter.drawRect(face);
    }
    // The disc, one pixel lower and to the right while pressed.
    const QRectF disc = QRectF(0.5, 0.5, kSize - 2, kSize - 2).translated(pressed ? 1 : 0, pressed ? 1 : 0);
    // Centring the gradient 2 pixels up and to the left lightens that side of the disc.
    QRadialGradient fill(disc.center() - QPointF(2, 2), disc.width() * 0.75);
    fill.setColorAt(0.0, QColor(0xff, 0x7a, 0x6e));
    fill.setColorAt(1.0, QColor(0xc8, 0x1e, 0x14));
    painter.setPen(QPen(QColor(0x8a, 0x10, 0x0a), 1));
    painter.setBrush(fill);
    painter.drawEllipse(disc);
    // The cross is inset 3.5 pixels on each side of the 13-pixel disc.
    const QRectF cross = disc.adjusted(3.5, 3.5, -3.5, -3.5);
    painter.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
}
