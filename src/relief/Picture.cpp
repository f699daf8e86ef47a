#include "relief/Picture.hpp"

#include "relief/PictureCompleteness.hpp"
#include "relief/PictureReadingDevice.hpp"
#include "relief/PngFile.hpp"
#include "relief/PngPictureReader.hpp"
#include "relief/TiffPictureReader.hpp"
#include "util/utNativeFile.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QString>
#include <QtEndian>

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <string_view>
#include <utility>

namespace {

constexpr QImage::Format kPixelFormat = QImage::Format_BGR888;
// PNG files of unreduced pictures up to this size are read whole before they are decoded, to keep them as
// the picture's PNG form: such a file is rarely a tenth of it.
constexpr qint64 kMaxKeptPngBytes = qint64{64} << 20;

const char* FormatName(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Bmp: return "bmp";
    case PictureFormat::Gif: return "gif";
    case PictureFormat::Jpeg: return "jpeg";
    case PictureFormat::Png: return "png";
    case PictureFormat::Ico: return "ico";
    case PictureFormat::Tiff: return "tiff";
    case PictureFormat::Tga: return "tga";
    case PictureFormat::Pcx: return "pcx";
    case PictureFormat::Wbmp: return "wbmp";
    case PictureFormat::WebP: return "webp";
    case PictureFormat::Detect: break;
    }
    return nullptr;
}

// A decoded image as 24 bits, transparent parts composited over white. Null when the image is
// null or memory is short.
QImage To24Bits(QImage image)
{
    // Converted in place, or taken as it is when it has the format already.
    if (image.isNull() || !image.hasAlphaChannel())
        return std::move(image).convertToFormat(kPixelFormat);
    QImage canvas(image.size(), QImage::Format_RGB32);
    if (canvas.isNull())
        return {};
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawImage(0, 0, image);
    painter.end();
    return canvas.convertToFormat(kPixelFormat);
}

// Formats recognised by their first bytes that no reader here decodes.
bool HasUnsupportedSignature(const QByteArray& head)
{
    const auto starts = [&head](std::string_view signature) {
        return head.startsWith(QByteArrayView(signature.data(), static_cast<qsizetype>(signature.size())));
    };
    using namespace std::string_view_literals;
    for (const std::string_view signature :
         {"8BPS"sv, "\0\0\0\x0CjP  \r\n\x87\n"sv, "\xFF\x4F\xFF\x51"sv, "\xFF\x0A"sv, "\0\0\0\x0CJXL \r\n\x87\n"sv,
          "gimp xcf"sv, "\x76\x2F\x31\x01"sv, "DDS "sv})
        if (starts(signature))
            return true;
    // WebP, where Qt's reader of it is missing.
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return true;
    // ISO media files: HEIF and AVIF pictures.
    if (head.size() >= 12 && head.mid(4, 4) == "ftyp") {
        for (const char* brand : {"heic", "heix", "hevc", "heim", "heis", "mif1", "msf1", "avif", "avis"})
            if (head.mid(8, 4) == brand)
                return true;
    }
    // PCX: maker 10, a known version, run-length encoding, 1 to 8 bits.
    return head.size() >= 4 && head[0] == 10 && QByteArrayView("\0\2\3\4\5", 5).contains(head[1]) && head[2] == 1 &&
           QByteArrayView("\1\2\4\x08", 4).contains(head[3]);
}

// The size in a BMP file's header. Qt's reader gives none for pictures it refuses as too large.
QSize BmpHeaderSize(const QByteArray& head)
{
    if (head.size() < 26 || !head.startsWith("BM"))
        return {};
    const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
    const quint32 infoSize = qFromLittleEndian<quint32>(bytes + 14);
    if (infoSize == 12) // the oldest header, with 16-bit sizes
        return QSize(qFromLittleEndian<quint16>(bytes + 18), qFromLittleEndian<quint16>(bytes + 20));
    const qint32 width = qFromLittleEndian<qint32>(bytes + 18);
    const qint32 height = qFromLittleEndian<qint32>(bytes + 22); // negative: stored top down
    if (infoSize < 40 || width <= 0 || height == 0 || height == std::numeric_limits<qint32>::min())
        return {};
    return QSize(width, std::abs(height));
}

PictureProblem ProblemOf(const QImageReader& reader, QSize fileSize, const QByteArray& head)
{
    switch (reader.error()) {
    case QImageReader::UnsupportedFormatError:
        return HasUnsupportedSignature(head) ? PictureProblem::UnsupportedFormat : PictureProblem::NotAPicture;
    case QImageReader::DeviceError: return PictureProblem::CannotOpen;
    case QImageReader::FileNotFoundError: return PictureProblem::CannotOpen;
    default: break;
    }
    // The reader refuses pictures over its memory limit as invalid data.
    const std::int64_t limitBytes = std::int64_t{QImageReader::allocationLimit()} << 20;
    if (fileSize.isValid() && limitBytes > 0 && std::int64_t{fileSize.width()} * fileSize.height() * 4 > limitBytes)
        return PictureProblem::TooLarge;
    return PictureProblem::Damaged;
}

OpenedPicture Refused(PictureProblem problem, QSize fileSize = {})
{
    OpenedPicture opened;
    opened.problem = problem;
    if (fileSize.isValid()) {
        opened.fileWidth = fileSize.width();
        opened.fileHeight = fileSize.height();
    }
    return opened;
}

// Decodes with Qt's readers. A reduced picture is decoded whole and resampled or, when a whole
// decode exceeds the reader's memory limit, decoded straight to the reduced size where the
// format's decoder can do that.
OpenedPicture ReadWithQt(QIODevice& device, const QByteArray& format, bool fixedFormat, PictureSizing sizing)
{
    const QByteArray head = device.peek(32);
    QImageReader reader(&device, format);
    reader.setAutoDetectImageFormat(!fixedFormat);
    const QSize fileSize = reader.size(); // from the header, before decoding
    const QSize headerSize = fileSize.isValid() ? fileSize : BmpHeaderSize(head);
    if (headerSize.isValid() && ExceedsPixelLimit(headerSize.width(), headerSize.height()))
        return Refused(PictureProblem::TooManyPixels, headerSize);
    const QByteArray readFormat = reader.format();
    std::optional<Picture> picture = Picture::FromImage(reader.read());
    if (!picture) {
        PictureProblem problem = ProblemOf(reader, fileSize, head);
        // A reader chosen by the file's extension alone finds content that no reader recognises.
        if (problem == PictureProblem::Damaged && !fixedFormat && device.seek(0) &&
            QImageReader::imageFormat(&device).isEmpty())
            problem = PictureProblem::NotAPicture;
        if (sizing == PictureSizing::Whole || problem != PictureProblem::TooLarge)
            return Refused(problem, fileSize);
        const PictureSize reduced = ReducedPictureSize(fileSize.width(), fileSize.height());
        if (reduced == PictureSize{fileSize.width(), fileSize.height()} || reduced.width <= 0 || reduced.height <= 0 ||
            !device.seek(0))
            return Refused(problem, fileSize);
        QImageReader scaledReader(&device, readFormat);
        scaledReader.setAutoDetectImageFormat(false);
        if (!scaledReader.supportsOption(QImageIOHandler::ScaledSize))
            return Refused(problem, fileSize);
        scaledReader.setScaledSize(QSize(reduced.width, reduced.height));
        picture = Picture::FromImage(scaledReader.read());
        if (!picture || PictureSize{picture->Width(), picture->Height()} != reduced)
            return Refused(picture ? PictureProblem::Damaged
                                   : ProblemOf(scaledReader, QSize(reduced.width, reduced.height), head),
                           fileSize);
        if (!IsPictureComplete(device, readFormat))
            return Refused(PictureProblem::Damaged, fileSize);
        return OpenedPicture{std::move(*picture), fileSize.width(), fileSize.height(), PictureProblem::None, {}};
    }
    if (!IsPictureComplete(device, readFormat))
        return Refused(PictureProblem::Damaged, fileSize);
    OpenedPicture opened{Picture(), picture->Width(), picture->Height(), PictureProblem::None, {}};
    const PictureSize reduced = sizing == PictureSizing::Reduced ? ReducedPictureSize(picture->Width(), picture->Height())
                                                                 : PictureSize{picture->Width(), picture->Height()};
    if (reduced == PictureSize{picture->Width(), picture->Height()}) {
        opened.picture = std::move(*picture);
        return opened;
    }
    std::optional<Picture> resampled = picture->ResampledNearest(reduced.width, reduced.height);
    if (!resampled)
        return Refused(PictureProblem::TooLarge, fileSize);
    opened.picture = std::move(*resampled);
    return opened;
}

bool IsPngSignature(const QByteArray& head)
{
    return head.startsWith("\x89PNG\r\n\x1A\n");
}

// Whether the PNG file's header gives a picture that becomes a relief unreduced.
bool IsUnreducedPng(const QByteArray& head)
{
    if (head.size() < 24 || !IsPngSignature(head) || head.mid(12, 4) != "IHDR")
        return false;
    const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
    const std::int64_t width = qFromBigEndian<quint32>(bytes + 16);
    const std::int64_t height = qFromBigEndian<quint32>(bytes + 20);
    return width * height <= kMaxReliefPixels;
}

// Reads a picture from the device: PNG and TIFF, found by their signatures or named as the fixed
// format, row by row with their libraries, other formats with Qt's readers. The format names the
// file's format or, when it is not fixed, only hints at it, as a file name's extension does. With
// exactPng, tells whether the file is a PNG that every reader decodes to exactly the picture.
OpenedPicture ReadPicture(QIODevice& device, const QByteArray& format, bool fixedFormat, PictureSizing sizing,
                          bool* exactPng = nullptr)
{
    const QByteArray head = device.peek(8);
    const bool png = fixedFormat ? format == "png" : IsPngSignature(head);
    const bool tiff = fixedFormat ? format == "tiff"
                                  : head.startsWith("II*\0") || head.startsWith("MM\0*") || head.startsWith("II+\0") ||
                                        head.startsWith("MM\0+");
    if (png)
        return ReadPngPicture(device, sizing, exactPng);
    if (tiff)
        return ReadTiffPicture(device, sizing);
    // Without their signatures the extensions of these formats name the wrong one.
    const bool signedFormat = format == "png" || format == "tif" || format == "tiff";
    return ReadWithQt(device, !fixedFormat && signedFormat ? QByteArray() : format, fixedFormat, sizing);
}

std::optional<Picture> OnlyPicture(OpenedPicture opened)
{
    if (!opened)
        return std::nullopt;
    return std::move(opened.picture);
}

int AppendToVector(GifFileType* gif, const GifByteType* data, int length)
{
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    bytes->insert(bytes->end(), data, data + length);
    return length;
}

// GIF through giflib, as Qt reads but does not write it. Pictures of more than 256 colours are
// reduced with Qt's palette conversion.
std::optional<std::vector<std::uint8_t>> EncodeGif(const QImage& image)
{
    constexpr int kMaxGifSide = 0xFFFF;
    if (image.width() > kMaxGifSide || image.height() > kMaxGifSide)
        return std::nullopt;
    const QImage indexed = image.convertToFormat(QImage::Format_Indexed8);
    if (indexed.isNull())
        return std::nullopt;

    std::array<GifColorType, 256> palette{};
    const QList<QRgb> table = indexed.colorTable();
    for (qsizetype i = 0; i < table.size() && i < qsizetype(palette.size()); ++i)
        palette[i] = {static_cast<GifByteType>(qRed(table[i])), static_cast<GifByteType>(qGreen(table[i])),
                      static_cast<GifByteType>(qBlue(table[i]))};
    ColorMapObject* colourMap = GifMakeMapObject(static_cast<int>(palette.size()), palette.data());
    if (!colourMap)
        return std::nullopt;

    std::vector<std::uint8_t> bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, AppendToVector, &error);
    bool written = gif != nullptr;
    if (written) {
        const int width = indexed.width();
        const int height = indexed.height();
        written = EGifPutScreenDesc(gif, width, height, 8, 0, colourMap) == GIF_OK &&
                  EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
        // giflib may change the line it is given, so each row goes through a copy.
        std::vector<GifPixelType> line(static_cast<std::size_t>(width));
        for (int y = 0; written && y < height; ++y) {
            std::memcpy(line.data(), indexed.constScanLine(y), line.size());
            written = EGifPutLine(gif, line.data(), width) == GIF_OK;
        }
        written = EGifCloseFile(gif, &error) == GIF_OK && written;
    }
    GifFreeMapObject(colourMap);
    if (!written)
        return std::nullopt;
    return bytes;
}

} // namespace

Picture::Picture(QImage image)
    : m_image(std::move(image))
{
    if (m_image.isNull())
        return;
    // bits() also makes the pixel data this picture's own.
    m_rowStep = -static_cast<std::ptrdiff_t>(m_image.bytesPerLine());
    m_bottomRow = m_image.bits() - static_cast<std::ptrdiff_t>(m_image.height() - 1) * m_rowStep;
    m_width = m_image.width();
    m_height = m_image.height();
}

Picture::Picture(Picture&& other) noexcept
    : m_image(std::move(other.m_image))
    , m_bottomRow(std::exchange(other.m_bottomRow, nullptr))
    , m_rowStep(std::exchange(other.m_rowStep, 0))
    , m_width(std::exchange(other.m_width, 0))
    , m_height(std::exchange(other.m_height, 0))
{
}

Picture& Picture::operator=(Picture&& other) noexcept
{
    if (this != &other) {
        m_image = std::move(other.m_image);
        other.m_image = QImage();
        m_bottomRow = std::exchange(other.m_bottomRow, nullptr);
        m_rowStep = std::exchange(other.m_rowStep, 0);
        m_width = std::exchange(other.m_width, 0);
        m_height = std::exchange(other.m_height, 0);
    }
    return *this;
}

std::optional<Picture> Picture::Create(int width, int height, PictureColour fill)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    QImage image(width, height, kPixelFormat);
    if (image.isNull())
        return std::nullopt;
    image.fill(QColor(fill.red, fill.green, fill.blue));
    return Picture(std::move(image));
}

std::optional<Picture> Picture::Load(const std::filesystem::path& path)
{
    QFile file;
    if (!utOpenNativeFile(file, path, QIODevice::ReadOnly))
        return std::nullopt;
    return OnlyPicture(ReadPicture(file, utAsciiExtension(path), false, PictureSizing::Whole));
}

std::optional<Picture> Picture::Decode(std::span<const std::uint8_t> bytes, PictureFormat format)
{
    return OnlyPicture(DecodePicture(bytes, format));
}

std::optional<Picture> Picture::FromImage(QImage image)
{
    Picture picture(To24Bits(std::move(image)));
    if (picture.IsNull())
        return std::nullopt;
    return picture;
}

std::optional<std::vector<std::uint8_t>> Picture::Encode(PictureFormat format) const
{
    if (IsNull())
        return std::nullopt;
    if (format == PictureFormat::Gif)
        return EncodeGif(m_image);
    if (format == PictureFormat::Png)
        return EncodePng({m_image.constScanLine(0), m_image.bytesPerLine(), 3, m_width, m_height});
    const char* name = FormatName(format);
    if (!name || !QImageWriter::supportedImageFormats().contains(name))
        return std::nullopt;
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, name);
    if (!writer.write(m_image))
        return std::nullopt;
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

std::optional<Picture> Picture::Copy() const
{
    if (IsNull())
        return Picture();
    Picture copy(m_image.copy());
    if (copy.IsNull())
        return std::nullopt;
    return copy;
}

std::optional<Picture> Picture::ResampledNearest(int width, int height) const
{
    if (IsNull())
        return std::nullopt;
    std::optional<Picture> result = Create(width, height, {});
    if (!result)
        return std::nullopt;
    // Source index of the pixel under the centre of new pixel i: floor((i + 0.5) * old / new).
    const auto source = [](int i, int oldSize, int newSize) {
        return static_cast<int>((2 * std::int64_t{i} + 1) * oldSize / (2 * std::int64_t{newSize}));
    };
    std::vector<int> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        columns[x] = source(x, m_width, width);
    for (int y = 0; y < height; ++y) {
        const int row = source(y, m_height, height);
        for (int x = 0; x < width; ++x)
            result->SetPixel(x, y, Pixel(columns[x], row));
    }
    return result;
}

std::array<std::uint8_t, 256> Picture::ContrastTable(int contrast)
{
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        const double mapped = std::trunc(128 + (v - 128) * (100 + contrast) * 0.01);
        table[v] = static_cast<std::uint8_t>(std::clamp(mapped, 0.0, 255.0));
    }
    return table;
}

void Picture::ApplyContrast(int contrast)
{
    const std::array<std::uint8_t, 256> table = ContrastTable(contrast);
    for (int y = 0; y < m_height; ++y) {
        std::uint8_t* row = PixelAddress(0, y);
        std::transform(row, row + 3 * static_cast<std::ptrdiff_t>(m_width), row,
                       [&table](std::uint8_t v) { return table[v]; });
    }
}

PictureSize ReducedPictureSize(int width, int height)
{
    if (std::int64_t{width} * height <= kMaxReliefPixels)
        return {width, height};
    const double ratio = static_cast<double>(width) / height;
    const double reducedWidth = std::trunc(std::sqrt(static_cast<double>(kMaxReliefPixels) * ratio));
    return {static_cast<int>(reducedWidth), static_cast<int>(std::trunc(reducedWidth / ratio))};
}

const char* PictureProblemText(PictureProblem problem)
{
    switch (problem) {
    case PictureProblem::None: break;
    case PictureProblem::CannotOpen: return "the file cannot be opened";
    case PictureProblem::NotAPicture: return "the file is not a picture";
    case PictureProblem::UnsupportedFormat: return "the picture's format is not supported";
    case PictureProblem::Damaged: return "the picture is damaged or incomplete";
    case PictureProblem::TooLarge: return "the picture is too large for the memory available";
    case PictureProblem::TooManyPixels: return "the picture has more pixels than this program reads";
    case PictureProblem::Cancelled: return "reading it was cancelled";
    }
    return "";
}

std::string PictureRefusalText(const OpenedPicture& opened)
{
    if (opened.problem != PictureProblem::TooManyPixels)
        return PictureProblemText(opened.problem);
    const std::int64_t pixels = std::int64_t{opened.fileWidth} * opened.fileHeight;
    return "the picture has " + std::to_string(opened.fileWidth) + " x " + std::to_string(opened.fileHeight) +
           " pixels (" + std::to_string(pixels / 1'000'000) + " megapixels), more than the limit of " +
           std::to_string(kMaxPicturePixels / 1'000'000) + " megapixels";
}

OpenedPicture DecodePicture(std::span<const std::uint8_t> bytes, PictureFormat format)
{
    const char* name = FormatName(format);
    if (!name && format != PictureFormat::Detect)
        return Refused(PictureProblem::UnsupportedFormat);
    QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    bool exactPng = false;
    OpenedPicture opened =
        ReadPicture(buffer, name ? QByteArray(name) : QByteArray(), name != nullptr, PictureSizing::Whole, &exactPng);
    if (exactPng)
        opened.png = PngImageChunks(bytes);
    return opened;
}

OpenedPicture OpenPictureFile(const std::filesystem::path& path, const PictureReadProgress& progress)
{
    QFile file;
    if (!utOpenNativeFile(file, path, QIODevice::ReadOnly))
        return Refused(PictureProblem::CannotOpen);
    // A PNG file whose picture becomes the relief unreduced is read whole first, so that its bytes can
    // be kept as the picture's PNG form; larger pictures are still read row by row in bounded memory.
    QByteArray whole;
    QBuffer wholeFile(&whole);
    QIODevice* source = &file;
    if (IsUnreducedPng(file.peek(24)) && file.size() <= kMaxKeptPngBytes) {
        whole = file.readAll();
        if (whole.size() != file.size())
            return Refused(PictureProblem::CannotOpen);
        wholeFile.open(QIODevice::ReadOnly);
        source = &wholeFile;
    }
    // The file's image chunks are gathered on another thread while it is decoded, and kept when the
    // picture is exactly what the file holds.
    std::future<std::optional<std::vector<std::uint8_t>>> chunks;
    if (!whole.isEmpty())
        chunks = std::async(std::launch::async, [&whole] {
            return PngImageChunks(std::span(reinterpret_cast<const std::uint8_t*>(whole.constData()),
                                            static_cast<std::size_t>(whole.size())));
        });
    std::optional<PictureReadingDevice> device;
    if (progress)
        source = &device.emplace(*source, progress);
    bool exactPng = false;
    OpenedPicture opened =
        ReadPicture(*source, utAsciiExtension(path), false, PictureSizing::Reduced, whole.isEmpty() ? nullptr : &exactPng);
    if (device && device->Cancelled())
        return Refused(PictureProblem::Cancelled, QSize(opened.fileWidth, opened.fileHeight));
    if (exactPng)
        opened.png = chunks.get();
    return opened;
}
