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

// Warnings do not stop the decoding; those about the image data are counted, as the file then is not
// kept as it is (those about the chunks before it, such as a colour profile, concern chunks it drops).
void CountWarning(png_structp png, png_const_charp)
{
    ++*static_cast<int*>(png_get_error_ptr(png));
}
void StopOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

class PngReadStruct {
public:
    explicit PngReadStruct(int& warnings)
        : m_png(png_create_read_struct(PNG_LIBPNG_VER_STRING, &warnings, StopOnError, CountWarning))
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
    // 8 bits per sample, grey, RGB or palette, without transparency: what any reader decodes from
    // the file is the picture's pixels.
    bool plain = false;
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
    const int colourType = png_get_color_type(png, info);
    header.plain = png_get_bit_depth(png, info) == 8 && png_get_valid(png, info, PNG_INFO_tRNS) == 0
                   && (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB
                       || colourType == PNG_COLOR_TYPE_PALETTE);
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

// Reads the rest of the image data and the chunks up to the end, checking the data's checksum.
bool ReadToEnd(png_structp png)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_end(png, nullptr);
    return true;
}

} // namespace

OpenedPicture ReadPngPicture(QIODevice& device, PictureSizing sizing, bool* exact)
{
    if (exact)
        *exact = false;
    OpenedPicture opened;
    opened.problem = PictureProblem::TooLarge;
    int warnings = 0;
    const PngReadStruct read(warnings);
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
    warnings = 0;
    if (!DecodeRows(read.Png(), *reduction, rows, header.passes))
        return opened;
    reduction->Finish(opened);
    const bool whole = opened.picture.Width() == header.width && opened.picture.Height() == header.height;
    if (exact && opened && header.plain && whole)
        *exact = ReadToEnd(read.Png()) && warnings == 0;
    return opened;
}
