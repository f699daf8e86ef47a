#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <vector>

// The image as Qt's own writer saves it in the format: a file another program made, for the readers'
// tests. Empty when Qt cannot write it.
inline std::vector<std::uint8_t> EncodeWithQt(const QImage& image, const char* format = "png")
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        return {};
    return {data.begin(), data.end()};
}
