#include "ui/uiToolbarIcon.hpp"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <cmath>

QImage GreyToolbarImage(const QImage& coloured)
{
    QImage grey = coloured.convertToFormat(QImage::Format_ARGB32);
    if (grey.isNull())
        return grey;
    const QRgb background = grey.pixel(0, 0);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb pixel = line[x];
            if (pixel == background)
                continue;
            const double luminance = (0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel)) / 255.0;
            const int level = static_cast<int>(255.0 * std::pow(luminance, 0.9));
            line[x] = qRgba(level, level, level, qAlpha(pixel));
        }
    }
    return grey;
}

QImage RenderSvg(const QString& file, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(file);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

QIcon ToolbarIcon(const QString& file, QSize size)
{
    QIcon icon;
    for (const int scale : {1, 2}) {
        QImage coloured = RenderSvg(file, size * scale);
        QImage grey = GreyToolbarImage(coloured);
        coloured.setDevicePixelRatio(scale);
        grey.setDevicePixelRatio(scale);
        icon.addPixmap(QPixmap::fromImage(grey), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(coloured), QIcon::Active);
    }
    return icon;
}
