#include "ui/QuillonMdiClient.hpp"

#include <QPainter>
#include <QSvgRenderer>

QuillonMdiClient::QuillonMdiClient(QWidget* parent)
    : QMdiArea(parent)
{
    setViewMode(QMdiArea::TabbedView);
    setDocumentMode(true);
    setBackground(QColor(0x3b, 0x44, 0x50));
}

bool QuillonMdiClient::SetBackgroundPicture(const QString& file, QSize size)
{
    QSvgRenderer renderer(file);
    if (!renderer.isValid() || size.isEmpty())
        return false;
    const qreal scale = devicePixelRatioF();
    QImage picture(size * scale, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    painter.end();
    picture.setDevicePixelRatio(scale);
    m_picture = picture;
    viewport()->update();
    return true;
}

void QuillonMdiClient::paintEvent(QPaintEvent* event)
{
    QMdiArea::paintEvent(event);
    if (m_picture.isNull())
        return;
    const QSize client = viewport()->size();
    const QSize picture = m_picture.deviceIndependentSize().toSize();
    if (client.isEmpty())
        return;
    QPainter painter(viewport());
    painter.drawImage(QPoint((client.width() - picture.width()) / 2, (client.height() - picture.height()) / 2), m_picture);
}
