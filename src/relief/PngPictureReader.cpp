#include "relief/PngPictureReader.hpp"

#include <QIODevice>

#include <png.h>

#include <csetjmp>
#include <limits>
#include <new>
#include <vector>

namespace {

// Rows wider than this are refused before libpng allocates its own row buffers.
constexpr std::size_t kMaxRowBytes = std::size_t{256} << 20;
// Interlaced files keep the rows the picture takes in full until the last pass; no more than this.
constexpr std::size_t kMaxKeptBytes = std::size_t{1} << 30;

void ReadFromDevice(png_structp png, png_bytep data, std::size_t length)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    const auto wanted = static_cast<qint64>(length);
    if (device->read(reinterpret_cast<char*>(data), wanted) != wanted)
        png_error(png, "the file ends early");
}

void IgnoreWarning(png_structp, png_const_charp) {}
void StopOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

class PngReadStruct {
public:
    PngReadStruct()
        : m_png(png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, StopOnError, IgnoreWarning))
        , m_info(m_png ? png_create_info_struct(m_png) : nullptr)
    {
    }
    ~PngReadStruct() { png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr); }
    PngReadStruct(const PngReadStruct&) = delete;
    PngReadStruct& operator=(const PngReadStruct&) = delete;

    png_structp Png() const { return m_png; }
    png_infop Info() const { return m_info; }

private:
    png_structp m_png;
    png_infop m_info;
};

struct PngHeader {
    int width = 0;
    int height = 0;
    bool tooWide = false;
    int passes = 1;
    bool alpha = false;
    std::size_t rowBytes = 0;
};

// Reads the header and sets the decoding up so that every kind of pixel becomes 8-bit red, green,
// blue and, where the file has transparency, alpha. False on a libpng error. The functions that hold
// a jump point do nothing else, so that a jump skips no destructor and clobbers no variable.
bool ReadHeader(png_structp png, png_infop info, PngHeader& header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    // The format's own limit on the size, not libpng's smaller default.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(png, info);
    header.width = static_cast<int>(png_get_image_width(png, info));
    header.height = static_cast<int>(png_get_image_height(png, info));
    header.tooWide = static_cast<std::size_t>(header.width) * 8 > kMaxRowBytes;
    if (header.tooWide)
        return true;
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    header.passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    header.alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0;
    header.rowBytes = png_get_rowbytes(png, info);
    return true;
}

// Row buffers, made before decoding starts.
struct PngRows {
    std::vector<std::uint8_t> scratch;           // a row the reduction skips
    std::vector<std::vector<std::uint8_t>> kept; // interlaced files: the rows taken, in full, until the last pass
};

void CopyRows(png_structp png, PictureReduction& reduction, PngRows& rows, int passes)
{
    for (int pass = 0; pass < passes; ++pass) {
        for (int fileRow = 0; fileRow < reduction.FileHeight(); ++fileRow) {
            const int pictureRow = reduction.PictureRow(fileRow);
            std::uint8_t* row = rows.scratch.data();
            if (pictureRow >= 0 && passes > 1)
                row = rows.kept[static_cast<std::size_t>(pictureRow)].data();
            png_read_row(png, row, nullptr);
            if (pictureRow >= 0 && passes == 1)
                reduction.PutRow(pictureRow, row);
        }
    }
    for (std::size_t pictureRow = 0; pictureRow < rows.kept.size(); ++pictureRow)
        reduction.PutRow(static_cast<int>(pictureRow), rows.kept[pictureRow].data());
}

bool DecodeRows(png_structp png, PictureReduction& reduction, PngRows& rows, int passes)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    CopyRows(png, reduction, rows, passes);
    return true;
}

} // namespace

OpenedPicture ReadPngPicture(QIODevice& device, PictureSizing sizing)
{
    OpenedPicture opened;
    opened.problem = PictureProblem::TooLarge;
    const PngReadStruct read;
    if (!read.Info())
        return opened;
    png_set_read_fn(read.Png(), &device, ReadFromDevice);

    PngHeader header;
    opened.problem = PictureProblem::Damaged;
    if (!ReadHeader(read.Png(), read.Info(), header))
        return opened;
    opened.fileWidth = header.width;
    opened.fileHeight = header.height;
    if (ExceedsPixelLimit(header.width, header.height)) {
        opened.problem = PictureProblem::TooManyPixels;
        return opened;
    }
    if (header.tooWide) {
        opened.problem = PictureProblem::TooLarge;
        return opened;
    }
    std::optional<PictureReduction> reduction = PictureReduction::Create(
        header.width, header.height, sizing, header.alpha ? PictureRowLayout::Rgba : PictureRowLayout::Rgb,
        opened.problem);
    if (!reduction)
        return opened;
    PngRows rows;
    try {
        rows.scratch.resize(header.rowBytes);
        if (header.passes > 1 && header.rowBytes * static_cast<std::size_t>(reduction->PictureHeight()) > kMaxKeptBytes)
            throw std::bad_alloc();
        if (header.passes > 1)
            rows.kept.assign(static_cast<std::size_t>(reduction->PictureHeight()),
                             std::vector<std::uint8_t>(header.rowBytes));
    } catch (const std::bad_alloc&) {
        opened.problem = PictureProblem::TooLarge;
        return opened;
    }
    opened.problem = PictureProblem::Damaged;
    if (!DecodeRows(read.Png(), *reduction, rows, header.passes))
        return opened;
    reduction->Finish(opened);
    return opened;
}
