/*
 * Lets the user pick the job's XY origin with five radio buttons set on the corners and centre of
 * a drawn sheet. kPlaces maps each origin to its label and to a place in the frame. The
 * constructor builds the buttons in a QButtonGroup, using the origin value as the button id, and
 * sizes the widget from one button. It then centres each button on its place in Frame(). User
 * changes come out through OriginClicked, while SetOrigin changes the selection without emitting.
 */
#include "ui/uiOriginFrame.hpp"

#include <QButtonGroup>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>

#include <array>

namespace {

// The drawn sheet, between the centres of the corner radio buttons.
constexpr QSize kFrameSize{64, 48};

// One radio button: the origin it stands for, its accessible name and tooltip, and its place in
// the frame.
struct OriginPlace {
    mcXYOrigin origin;
    const char* name;
    QPointF place; // within the frame, (0, 0) top left to (1, 1) bottom right
};
constexpr std::array<OriginPlace, 5> kPlaces{{
    {mcXYOrigin::LowerLeft, "Lower left corner", {0.0, 1.0}},
    {mcXYOrigin::LowerRight, "Lower right corner", {1.0, 1.0}},
    {mcXYOrigin::UpperRight, "Upper right corner", {1.0, 0.0}},
    {mcXYOrigin::UpperLeft, "Upper left corner", {0.0, 0.0}},
    {mcXYOrigin::Centre, "Centre", {0.5, 0.5}},
}};

} // namespace

uiOriginFrame::uiOriginFrame(QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    setAccessibleName(QStringLiteral("XY Origin Position"));
    for (const OriginPlace& place : kPlaces) {
        auto* radio = new QRadioButton(this);
        radio->setAccessibleName(QString::fromLatin1(place.name));
        radio->setToolTip(radio->accessibleName());
        radio->resize(radio->sizeHint());
        // The origin's value is the group id, so checkedId and button(id) convert straight to and
        // from mcXYOrigin.
        m_group->addButton(radio, static_cast<int>(place.origin));
    }
    const QSize indicator = m_group->button(0)->size();
    // The widget is the frame plus one indicator, so buttons centred on the corners stick out by
    // half their size but stay inside the widget.
    setFixedSize(kFrameSize + indicator);
    const QRectF frame = Frame();
    for (const OriginPlace& place : kPlaces) {
        // With 16 by 16 indicators, the widget is 80 by 64 and the frame is (8, 8, 64, 48). The
        // lower right centre is then (72, 56), and its button moves to (64, 48).
        const QPointF centre(frame.left() + place.place.x() * frame.width(),
                             frame.top() + place.place.y() * frame.height());
        QAbstractButton* radio = m_group->button(static_cast<int>(place.origin));
        radio->move((centre - QPointF(radio->width() / 2.0, radio->height() / 2.0)).toPoint());
    }
    // The state change, not the click: assistive tools check a radio button without clicking it.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // A change toggles both the old and the new button, so only the checked one emits, once
        // per change.
        if (checked)
            emit OriginClicked(static_cast<mcXYOrigin>(id));
    });
}

mcXYOrigin uiOriginFrame::Origin() const
{
    return static_cast<mcXYOrigin>(m_group->checkedId());
}

void uiOriginFrame::SetOrigin(mcXYOrigin origin)
{
    // Blocking the group's signals keeps a change made in code from being reported as a click.
    const QSignalBlocker quiet(m_group);
    Radio(origin)->setChecked(true);
}

QRadioButton* uiOriginFrame::Radio(mcXYOrigin origin) const
{
    return static_cast<QRadioButton*>(m_group->button(static_cast<int>(origin)));
}

QRectF uiOriginFrame::Frame() const
{
    // The frame is centred, so its margin is half the extra size: half an indicator on each side.
    const QSizeF margin = QSizeF(size() - kFrameSize) / 2.0;
    return QRectF(QPointF(margin.width(), margin.height()), QSizeF(kFrameSize));
}

void uiOriginFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = Frame();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf7, 0xd2, 0x96));
    painter.drawRect(frame);
    // The grain of the sheet.
    painter.setPen(QPen(QColor(0xe8, 0xb5, 0x6a), 1.0));
    // The lines start 8 pixels below the top, and stop once they would come within 4 pixels of the
    // bottom. A 48-pixel frame gets five lines, inset 6 pixels from each side.
    for (double y = frame.top() + 8.0; y < frame.bottom() - 4.0; y += 8.0)
        painter.drawLine(QPointF(frame.left() + 6.0, y), QPointF(frame.right() - 6.0, y));
    painter.setPen(QPen(QColor(0xa8, 0x69, 0x1a), 1.5));
    painter.setBrush(Qt::NoBrush);
    // The border is drawn after the grain so that it covers the ends of the lines.
    painter.drawRect(frame);
}
