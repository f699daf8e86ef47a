#include "view3d/v3dPixelBuffer.hpp"

std::optional<v3dPixelBuffer> v3dPixelBuffer::Create(int windowWidth, int windowHeight)
{
    if (windowWidth <= 0 || windowHeight <= 0)
        return std::nullopt;
    // Not filled: a pixel is shown only once rendered, and the renderer's threads touch the new memory
    // first, each its own rows.
    QImage image(windowWidth + 1, windowHeight + 1, QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    return v3dPixelBuffer(std::move(image));
}
