/*
 * Sets the work area up as tabbed document windows on a dark ground and draws an SVG picture
 * centred behind them. SetBackgroundPicture only loads the renderer, stores the size and drops the
 * cached image. paintEvent then renders the SVG into that image at the viewport's pixel ratio when
 * it is first needed, and reuses it until the ratio changes.
 */
#include "ui/QuillonMdiClient.hpp"

#include <QPainter>
#include <QTabBar>

QuillonMdiClient::QuillonMdiClient(QWidget* parent)
    : QMdiArea(parent)
{
    setViewMode(QMdiArea::TabbedView);
    setDocumentMode(true);
    // One job at a time: its tab is a caption, not a stop for Tab between the view and the panel.
    if (auto* tabs = findChild<QTabBar*>())
        tabs->setFocusPolicy(Qt::NoFocus);
    setBackground(QColor(0x3b, 0x44, 0x50));
}

// The file is checked with a separate renderer first, so a bad file leaves the current picture and
// size in place.
bool QuillonMdiClient::SetBackgroundPicture(const QString& file, QSize size)
{
    if (size.isEmpty() || !QSvgRenderer(file).isValid())
        return false;
    m_renderer.load(file);
    m_pictureSize = size;
    // Dropping the cached image makes the next paint render the new file.
    m_picture = QImage();
    viewport()->update();
    return true;
}

void QuillonMdiClient::paintEvent(QPaintEvent* event)
{
    QMdiArea::paintEvent(event);
    const QSize client = viewport()->size();
    if (m_pictureSize.isEmpty() || client.isEmpty())
        return;
    const qreal scale = viewport()->devicePixelRatioF();
    // Moving to a screen with another pixel ratio renders the picture again, so it stays sharp.
    if (m_picture.isNull() || m_picture.devicePixelRatio() != scale) {
        m_picture = QImage(m_pictureSize * scale, QImage::Format_ARGB32_Premultiplied);
        m_picture.fill(Qt::transparent);
        QPainter painter(&m_picture);
        m_renderer.render(&painter);
        painter.end();
        m_picture.setDevicePixelRatio(scale);
    }
    QPainter painter(viewport());
    // Offsets are in device-independent units and go negative when the area is smaller than the
    // picture. For example, a 300-wide picture in a 200-wide area starts at x = -50, so both edges
    // are cut.
    painter.drawImage(QPoint((client.width() - m_pictureSize.width()) / 2, (client.height() - m_pictureSize.height()) / 2),
                      m_picture);
}
