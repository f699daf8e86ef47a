/*
 * Decodes a TIFF file through libtiff's RGBA interface into a PictureReduction, reading from a
 * QIODevice. The device is connected to libtiff through client procedures: reads and seeks go to
 * the device, writes fail, and there is no mapping. Messages are silenced and each allocation is
 * capped. ReadTiffPicture opens the file and begins the RGBA conversion, then checks the size
 * limits and creates the reduction. It then decodes the image in bands of rows, skips every band
 * that holds no taken row, and passes each taken row to PutRow, turning bottom-up orientations
 * around. Failures leave Damaged unless a more specific problem is set.
 */
#include "relief/TiffPictureReader.hpp"

#include <QIODevice>

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace {

// The largest single allocation libtiff may make for a strip or tile, and the largest band of rows
// decoded at once, which is also the widest row read.
constexpr tmsize_t kMaxTiffAllocation = tmsize_t{1} << 30;
// A row is four bytes per pixel, so files wider than 16777216 pixels are refused as TooLarge.
constexpr std::size_t kBandBytes = std::size_t{64} << 20;

QIODevice& DeviceOf(thandle_t handle) { return *static_cast<QIODevice*>(handle); }

tmsize_t ReadProc(thandle_t handle, void* data, tmsize_t size)
{
    // A short or failed read is passed to libtiff as the device's count.
    return static_cast<tmsize_t>(DeviceOf(handle).read(static_cast<char*>(data), static_cast<qint64>(size)));
}

// The file is opened read-only; any write reports failure.
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    QIODevice& device = DeviceOf(handle);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = device.pos();
    else if (whence == SEEK_END)
        base = device.size();
    // The unsigned offset is converted to a signed number, so a backward move from SEEK_CUR or
    // SEEK_END comes out negative; for example, at position 100 with SEEK_CUR and −20 the result
    // is 80.
    const qint64 position = base + static_cast<qint64>(offset);
    // Positions before the start or past the end are refused; (toff_t)−1 is what libtiff takes as
    // failure.
    if (position < 0 || position > device.size() || !device.seek(position))
        return static_cast<toff_t>(-1);
    return static_cast<toff_t>(position);
}

// Closing does nothing: the device belongs to the caller and stays open after TIFFClose.
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<toff_t>(DeviceOf(handle).size()); }
// Returning 0 declines mapping, so libtiff reads through ReadProc.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// libtiff's messages are not shown; a failed call reports the problem.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Lets unique_ptr close the TIFF on every return path of ReadTiffPicture.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

TIFF* OpenTiff(QIODevice& device)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTiffAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
    // "m": no memory mapping, the device is read through the procedures.
    TIFF* tiff = TIFFClientOpenExt("picture", "rm", &device, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                   MapProc, UnmapProc, options);
    // The options are only needed while opening, so they are freed whether or not the open
    // succeeded.
    TIFFOpenOptionsFree(options);
    return tiff;
}

// Ends the RGBA conversion only if it began. ReadTiffPicture declares this after the TIFF, so it
// is destroyed first and ends before the file closes.
class RgbaImage {
public:
    RgbaImage() = default;
    ~RgbaImage()
    {
        if (m_begun)
            TIFFRGBAImageEnd(&m_image);
    }
    RgbaImage(const RgbaImage&) = delete;
    RgbaImage& operator=(const RgbaImage&) = delete;

    bool Begin(TIFF* tiff)
    {
        char message[1024] = {};
        // The && skips Begin when the file is not convertible; the 1 asks the conversion to stop
        // at its first error.
        m_begun = TIFFRGBAImageOK(tiff, message) && TIFFRGBAImageBegin(&m_image, tiff, 1, message);
        return m_begun;
    }
    TIFFRGBAImage& Image() { return m_image; }

private:
    TIFFRGBAImage m_image{};
    bool m_begun = false;
};

bool IsBottomUp(std::uint16_t orientation)
{
    // In these four orientations the file's first row is the picture's bottom.
    return orientation == ORIENTATION_BOTLEFT || orientation == ORIENTATION_BOTRIGHT ||
           orientation == ORIENTATION_LEFTBOT || orientation == ORIENTATION_RIGHTBOT;
}

} // namespace

OpenedPicture ReadTiffPicture(QIODevice& device, PictureSizing sizing)
{
    OpenedPicture opened;
    opened.problem = PictureProblem::Damaged;
    const std::unique_ptr<TIFF, TiffCloser> tiff(OpenTiff(device));
    if (!tiff)
        return opened;
    RgbaImage rgba;
    if (!rgba.Begin(tiff.get())) {
        opened.problem = PictureProblem::UnsupportedFormat;
        return opened;
    }
    TIFFRGBAImage& image = rgba.Image();
    // Sizes beyond int's range are reported as Damaged.
    if (image.width > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ||
        image.height > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
        return opened;
    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);
    opened.fileWidth = width;
    opened.fileHeight = height;
    if (ExceedsPixelLimit(width, height)) {
        opened.problem = PictureProblem::TooManyPixels;
        return opened;
    }
    const std::size_t rowBytes = std::size_t{4} * static_cast<std::size_t>(width);
    if (rowBytes > kBandBytes) {
        opened.problem = PictureProblem::TooLarge;
        return opened;
    }
    // The raster's bytes are read as red, green, blue, then a fourth byte. That byte is treated as
    // alpha with colours already multiplied by it, or as unused.
    const PictureRowLayout layout = image.alpha ? PictureRowLayout::PremultipliedRgba : PictureRowLayout::Rgbx;
    std::optional<PictureReduction> reduction = PictureReduction::Create(width, height, sizing, layout, opened.problem);
    if (!reduction)
        return opened;

    // Rows are decoded in bands as tall as a strip or tile, and no larger than kBandBytes.
    std::uint32_t stripRows = 0;
    // If the tag cannot be read, stripRows stays 0 and the clamp below raises it to 1.
    if (TIFFIsTiled(tiff.get()))
        TIFFGetField(tiff.get(), TIFFTAG_TILELENGTH, &stripRows);
    else
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ROWSPERSTRIP, &stripRows);
    // For a width of 4000, 16000-byte rows allow up to 4194 rows per band; with 16 rows per strip
    // the band is 16 rows, and never taller than the picture.
    const int bandRows = static_cast<int>(std::clamp<std::uint64_t>(
        std::min<std::uint64_t>(stripRows, kBandBytes / rowBytes), 1, static_cast<std::uint64_t>(height)));
    std::vector<std::uint32_t> band;
    try {
        // At most 64 MiB, since bandRows × rowBytes never exceeds kBandBytes.
        band.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(bandRows));
    } catch (const std::bad_alloc&) {
        opened.problem = PictureProblem::TooLarge;
        return opened;
    }
    // The raster comes out top row first; in a file stored bottom up the first row of the file is the
    // picture's last.
    image.req_orientation = ORIENTATION_TOPLEFT;
    const bool bottomUp = IsBottomUp(image.orientation);
    const auto pictureRowOfImageRow = [&](int imageRow) {
        // For a bottom-up file 10 rows tall, raster row 2 is file row 7.
        return reduction->PictureRow(bottomUp ? height - 1 - imageRow : imageRow);
    };
    opened.problem = PictureProblem::Damaged;
    for (int first = 0; first < height; first += bandRows) {
        const int rows = std::min(bandRows, height - first);
        // A band with no taken row is never decoded, which saves the work on rows the reduction
        // skips.
        bool taken = false;
        for (int row = first; row < first + rows && !taken; ++row)
            taken = pictureRowOfImageRow(row) >= 0;
        if (!taken)
            continue;
        // Selects the first raster row that TIFFRGBAImageGet decodes into the band.
        image.row_offset = first;
        if (!TIFFRGBAImageGet(&image, band.data(), image.width, static_cast<std::uint32_t>(rows)))
            return opened;
        for (int row = first; row < first + rows; ++row) {
            const int pictureRow = pictureRowOfImageRow(row);
            // Within the band the raster's rows also run from the picture's top.
            const int bandRow = bottomUp ? first + rows - 1 - row : row - first;
            if (pictureRow >= 0)
                reduction->PutRow(pictureRow, reinterpret_cast<const std::uint8_t*>(
                                                  band.data() + static_cast<std::size_t>(bandRow) * width));
        }
    }
    // Sets the problem to None, or to TooLarge when no picture can be made.
    reduction->Finish(opened);
    return opened;
}
