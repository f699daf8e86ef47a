#pragma once

#include <QImage>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One pixel colour, 8 bits per component.
struct PictureColour {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;

    constexpr bool operator==(const PictureColour&) const = default;
};

// Picture file formats by the codes stored in project files.
enum class PictureFormat : std::int32_t {
    Detect = 0, // decoding only: recognise the format from the content
    Bmp = 1,
    Gif = 2,
    Jpeg = 3,
    Png = 4,
    Ico = 5,
    Tiff = 6,
    Tga = 7,
    Pcx = 8,
    Wbmp = 9,
    WebP = 10,
};

// A picture of 24 bits per pixel, addressed by column and row counted from the bottom. Pictures
// with transparency are composited over white when they are read. Move-only; Copy() makes an
// independent copy.
class Picture {
public:
    // A null picture.
    Picture() = default;
    Picture(Picture&& other) noexcept;
    Picture& operator=(Picture&& other) noexcept;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // A picture of one colour; none when the size is not positive or memory is short.
    static std::optional<Picture> Create(int width, int height, PictureColour fill);
    // Reads a picture file, recognising its format from the content (formats without a signature,
    // such as TGA, from the file name). None when it cannot be read or is damaged or incomplete.
    static std::optional<Picture> Load(const std::filesystem::path& path);
    // Reads a complete picture file held in memory, of the given format or, with Detect, of the
    // format its content shows. None when it cannot be decoded, also for formats this platform
    // cannot read and for damaged or incomplete pictures.
    static std::optional<Picture> Decode(std::span<const std::uint8_t> bytes, PictureFormat format);
    // The image as a picture, transparent parts composited over white; none when the image is null
    // or memory is short.
    // An image given up by the caller keeps its pixels when it has the picture's format already.
    static std::optional<Picture> FromImage(QImage image);

    // The picture as a complete file of the given format; none for Detect, for formats this
    // platform cannot write, and on failure. GIF reduces the colours to at most 256.
    std::optional<std::vector<std::uint8_t>> Encode(PictureFormat format) const;

    // An independent copy; none when memory is short.
    std::optional<Picture> Copy() const;
    // The picture resampled to width by height: each new pixel takes the colour of the old pixel
    // under its centre. None when the size is not positive or memory is short.
    std::optional<Picture> ResampledNearest(int width, int height) const;
    // The contrast table: v becomes trunc(128 + (v - 128) * (100 + contrast) * 0.01), clamped to 0..255.
    static std::array<std::uint8_t, 256> ContrastTable(int contrast);
    // Applies the contrast table to red, green and blue.
    void ApplyContrast(int contrast);

    bool IsNull() const { return m_bottomRow == nullptr; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // The caller keeps 0 <= column < Width() and 0 <= row < Height().
    PictureColour Pixel(int column, int rowFromBottom) const
    {
        const std::uint8_t* pixel = PixelAddress(column, rowFromBottom);
        return {pixel[0], pixel[1], pixel[2]};
    }
    void SetPixel(int column, int rowFromBottom, PictureColour colour)
    {
        std::uint8_t* pixel = PixelAddress(column, rowFromBottom);
        pixel[0] = colour.blue;
        pixel[1] = colour.green;
        pixel[2] = colour.red;
    }

private:
    // Takes a 24-bit image stored blue, green, red; a null image gives a null picture.
    explicit Picture(QImage image);
    std::uint8_t* PixelAddress(int column, int rowFromBottom) const
    {
        return m_bottomRow + rowFromBottom * m_rowStep + 3 * static_cast<std::ptrdiff_t>(column);
    }

    // Holds the only reference to its pixel data, so that the row pointer stays valid.
    QImage m_image;
    std::uint8_t* m_bottomRow = nullptr;
    std::ptrdiff_t m_rowStep = 0; // bytes from a row to the one above it
    int m_width = 0;
    int m_height = 0;
};

// Largest picture, in pixels, that becomes a relief; larger pictures are reduced when opened.
inline constexpr std::int64_t kMaxReliefPixels = 1'000'000;

struct PictureSize {
    int width = 0;
    int height = 0;
    constexpr bool operator==(const PictureSize&) const = default;
};

// The size a picture of more than kMaxReliefPixels pixels is reduced to, keeping its proportions:
// w = trunc(sqrt(kMaxReliefPixels * r)), h = trunc(w / r) with r = width / height. Smaller
// pictures keep their size.
PictureSize ReducedPictureSize(int width, int height);

// Largest picture, in pixels, that is read at all: a billion. The size in a file's header is checked
// before anything is decoded, so that a small file claiming an enormous picture is refused at once
// instead of being decoded for minutes.
inline constexpr std::int64_t kMaxPicturePixels = 1'000'000'000;

// True when a picture of width by height pixels is more than kMaxPicturePixels.
constexpr bool ExceedsPixelLimit(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width > kMaxPicturePixels / height;
}

// Why a picture file could not be read.
enum class PictureProblem {
    None,
    CannotOpen,
    NotAPicture,
    UnsupportedFormat,
    Damaged, // damaged or incomplete: it does not decode in full
    TooLarge, // beyond the memory the readers may use
    TooManyPixels, // its header gives more than kMaxPicturePixels; nothing was decoded
    Cancelled, // the reader's progress report asked to stop
};

// The reason as a phrase to follow "Cannot read the picture ...: ", such as "the picture is damaged or
// incomplete"; empty for None.
const char* PictureProblemText(PictureProblem problem);

// A picture opened to become a relief, with the size of the file as read, or why it could not be.
struct OpenedPicture {
    Picture picture; // null exactly when problem is not None
    std::int32_t fileWidth = 0;
    std::int32_t fileHeight = 0;
    PictureProblem problem = PictureProblem::None;
    // The picture as a PNG file, when the file read was a PNG that every reader decodes to exactly this
    // picture: the file's image chunks, kept so that the picture need not be encoded again.
    std::optional<std::vector<std::uint8_t>> png;

    explicit operator bool() const { return problem == PictureProblem::None; }
};

// Why the picture was not opened, as a phrase to follow "Cannot read the picture ...: ": the problem's
// text, with the picture's size and the limit for TooManyPixels; empty when it was opened.
std::string PictureRefusalText(const OpenedPicture& opened);

// Decodes a complete picture file held in memory as Picture::Decode does, saying why it could not, and
// keeping the PNG form where it is the picture's.
OpenedPicture DecodePicture(std::span<const std::uint8_t> bytes, PictureFormat format);

// Told how much of the file has been read, from 0 to 1, while a picture is read; answers false to
// stop reading, which then fails as Cancelled.
using PictureReadProgress = std::function<bool(double fractionRead)>;

// Reads a picture file as Picture::Load does and reduces it by nearest pixel to
// ReducedPictureSize. PNG and TIFF files are decoded row by row, keeping only the rows the
// reduction takes, so that pictures of any size open in bounded memory. Another format whose full
// decode would exceed the reader's memory limit is decoded straight to the reduced size where its
// decoder allows that (JPEG). Pictures of more than kMaxPicturePixels are refused from their header.
// A PNG file that is exactly the picture is kept as its PNG form.
OpenedPicture OpenPictureFile(const std::filesystem::path& path, const PictureReadProgress& progress = {});
