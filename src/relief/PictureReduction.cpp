/*
 * Builds the picture a row-by-row decoder fills, by nearest-pixel selection of file rows and
 * columns into a QImage that may be smaller than the file. Create works out the output size and
 * checks it against the reader's allocation limit. It then allocates the image and stores, for
 * each picture row and column, the file row and column it takes. PictureRow searches that row
 * table backwards, PutRow converts one decoded file row into the image's pixel format, and Finish
 * hands the image to a Picture. The expected order is Create, then PutRow for each taken row, then
 * Finish once.
 */
#include "relief/PictureReduction.hpp"

#include <QImageReader>

#include <algorithm>
#include <utility>

namespace {

// The old index under the centre of new index i: floor((i + 0.5) * old / new).
int SourceIndex(int i, int oldSize, int newSize)
{
    // The arithmetic is 64-bit so 2·i+1 times a large size cannot overflow; for old 10 and new 4,
    // i = 0 gives 10/8 = 1 and i = 3 gives 70/8 = 8.
    return static_cast<int>((2 * std::int64_t{i} + 1) * oldSize / (2 * std::int64_t{newSize}));
}

QImage::Format ImageFormat(PictureRowLayout layout)
{
    switch (layout) {
    case PictureRowLayout::Rgb:
    // Rgbx shares the three-byte format: PutRow copies three components and drops the fourth byte.
    case PictureRowLayout::Rgbx: return QImage::Format_BGR888;
    case PictureRowLayout::Rgba: return QImage::Format_ARGB32;
    case PictureRowLayout::PremultipliedRgba: return QImage::Format_ARGB32_Premultiplied;
    }
    // Reached only for a value outside the four enumerators; the resulting null image makes Create
    // return TooLarge.
    return QImage::Format_Invalid;
}

} // namespace

std::optional<PictureReduction> PictureReduction::Create(int fileWidth, int fileHeight, PictureSizing sizing,
                                                         PictureRowLayout layout, PictureProblem& problem)
{
    // The problem is set before each group of checks, so every early return leaves its own reason
    // and only success clears it.
    problem = PictureProblem::Damaged;
    if (fileWidth <= 0 || fileHeight <= 0)
        return std::nullopt;
    problem = PictureProblem::TooLarge;
    const PictureSize size =
        sizing == PictureSizing::Reduced ? ReducedPictureSize(fileWidth, fileHeight) : PictureSize{fileWidth, fileHeight};
    if (size.width <= 0 || size.height <= 0)
        return std::nullopt;
    const int limitMegabytes = QImageReader::allocationLimit();
    // The limit is in megabytes and a pixel is counted as 4 bytes; for a limit of 256, 8192×8192
    // (exactly 256 MiB) passes. A limit of zero or less checks nothing.
    if (limitMegabytes > 0 && std::int64_t{size.width} * size.height * 4 > std::int64_t{limitMegabytes} << 20)
        return std::nullopt;

    PictureReduction reduction;
    reduction.m_fileHeight = fileHeight;
    reduction.m_layout = layout;
    reduction.m_image = QImage(size.width, size.height, ImageFormat(layout));
    if (reduction.m_image.isNull())
        return std::nullopt;
    // Picture rows are counted from the bottom, file rows from the top.
    reduction.m_fileRows.resize(static_cast<std::size_t>(size.height));
    // The selection is mirrored so it matches counting from the bottom; for a file 10 rows tall
    // reduced to 4, this stores {1, 3, 6, 8}, ascending as PictureRow's binary search needs.
    for (int y = 0; y < size.height; ++y)
        reduction.m_fileRows[size.height - 1 - y] = fileHeight - 1 - SourceIndex(y, fileHeight, size.height);
    reduction.m_columns.resize(static_cast<std::size_t>(size.width));
    for (int x = 0; x < size.width; ++x)
        reduction.m_columns[x] = SourceIndex(x, fileWidth, size.width);
    problem = PictureProblem::None;
    return reduction;
}

int PictureReduction::PictureRow(int fileRow) const
{
    const auto found = std::lower_bound(m_fileRows.begin(), m_fileRows.end(), fileRow);
    return found != m_fileRows.end() && *found == fileRow ? static_cast<int>(found - m_fileRows.begin()) : -1;
}

void PictureReduction::PutRow(int pictureRow, const std::uint8_t* fileRow)
{
    // pictureRow must lie in 0 to PictureHeight() − 1, as PictureRow returns it.
    std::uint8_t* row = m_image.scanLine(pictureRow);
    if (m_layout == PictureRowLayout::Rgb || m_layout == PictureRowLayout::Rgbx) {
        // Output is always blue, green, red; only the file's step per pixel differs.
        const std::ptrdiff_t pixelBytes = m_layout == PictureRowLayout::Rgb ? 3 : 4;
        for (const int column : m_columns) {
            const std::uint8_t* pixel = fileRow + pixelBytes * column;
            *row++ = pixel[2];
            *row++ = pixel[1];
            *row++ = pixel[0];
        }
        return;
    }
    // The ARGB formats hold one 32-bit word per pixel, so qRgba packs each one and premultiplied
    // components are copied as they are.
    auto* argb = reinterpret_cast<QRgb*>(row);
    for (const int column : m_columns) {
        const std::uint8_t* pixel = fileRow + 4 * static_cast<std::ptrdiff_t>(column);
        *argb++ = qRgba(pixel[0], pixel[1], pixel[2], pixel[3]);
    }
}

void PictureReduction::Finish(OpenedPicture& opened)
{
    // The exchange leaves the reduction without an image, so Finish is meant to be called once.
    std::optional<Picture> picture = Picture::FromImage(std::exchange(m_image, QImage()));
    if (!picture) {
        // opened.picture is left untouched here.
        opened.problem = PictureProblem::TooLarge;
        return;
    }
    opened.picture = std::move(*picture);
    opened.problem = PictureProblem::None;
}
