/*
 * Turns a QImage into file bytes and writes them. SaveImage takes the type from the extension and
 * encodes through EncodeImage: PNG straight from RGB32 scan lines, the other types through a
 * Picture, and GIF after octree colour reduction. It then writes with utFileContents, and each
 * failure maps to a result value. The GIF warning flag is process-wide and is taken at most once.
 */
#include "view3d/v3dShadedImage.hpp"

#include "relief/Picture.hpp"
#include "relief/PngFile.hpp"
#include "util/utFileContents.hpp"
#include "view3d/v3dGraphicsView.hpp"
#include "view3d/v3dOctreeQuantiser.hpp"

#include <QString>

#include <array>
#include <atomic>

utMessage GifBackgroundWarning()
{
    // The same command text appears in the message body and as its strongly marked span.
    static constexpr const char* kCommand = "'View - Toggle Gradient Background'";
    return {"Shaded background gives poor results with GIF files ...",
            std::string("As GIF images can only contain 256 colors, much better results will be obtained\n"
                        "by switching off the shaded background before saving the image. This will \n"
                        "stop the 'banding' in the image from the default graduated background.\n\n"
                        "Use the ") +
                kCommand +
                " menu command to switch the graduated \n"
                "background of the 3D View off and on.",
            {{kCommand, utMessage::Mark::Strong}}};
}

namespace {

struct Extension {
    const char* text;
    v3dImageType type;
};
constexpr std::array kExtensions{Extension{"bmp", v3dImageType::Bitmap}, Extension{"jpg", v3dImageType::Jpeg},
                                 Extension{"gif", v3dImageType::Gif}, Extension{"png", v3dImageType::Png}};

// Atomic, so the exchange in TakeGifBackgroundWarning yields true at most once, whatever thread
// asks.
std::atomic<bool> gifWarningPending{true};

// Detect is reached only for a value outside the four enumerators.
PictureFormat FormatOf(v3dImageType type)
{
    switch (type) {
    case v3dImageType::Bitmap: return PictureFormat::Bmp;
    case v3dImageType::Jpeg: return PictureFormat::Jpeg;
    case v3dImageType::Gif: return PictureFormat::Gif;
    case v3dImageType::Png: return PictureFormat::Png;
    }
    return PictureFormat::Detect;
}

// The image as a picture of the image kit, whose rows count from the bottom.
std::optional<Picture> ToPicture(const QImage& image)
{
    // Rows are flipped: with a height of 100, QImage row 0 (the top) goes to picture row 99.
    // Conversion to RGB32 lets each scan line be read as QRgb words.
    std::optional<Picture> picture = Picture::Create(image.width(), image.height(), {});
    if (!picture)
        return std::nullopt;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            picture->SetPixel(x, rgb.height() - 1 - y,
                              {static_cast<std::uint8_t>(qBlue(row[x])), static_cast<std::uint8_t>(qGreen(row[x])),
                               static_cast<std::uint8_t>(qRed(row[x]))});
    }
    return picture;
}

} // namespace

std::optional<v3dImageType> ImageTypeOfPath(const std::filesystem::path& path)
{
    // The native bytes as UTF-8; any that are not become replacement characters and match no type.
    const QString extension = QString::fromStdString(path.extension().string()).mid(1);
    for (const Extension& known : kExtensions)
        if (extension.compare(QLatin1String(known.text), Qt::CaseInsensitive) == 0)
            return known.type;
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> EncodeImage(const QImage& image, v3dImageType type)
{
    if (type == v3dImageType::Png) {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        if (rgb.isNull())
            return std::nullopt;
        // PNG skips the Picture: the RGB32 scan lines go in with their stride and 4 bytes per
        // pixel. A null image converts to null and gives none.
        return EncodePng({rgb.constScanLine(0), rgb.bytesPerLine(), 4, rgb.width(), rgb.height()});
    }
    // The picture kit's GIF keeps the colours of a picture of at most 256 colours as they are.
    const std::optional<Picture> picture =
        ToPicture(type == v3dImageType::Gif ? v3dOctreeQuantiser::Reduce(image) : image);
    if (!picture)
        return std::nullopt;
    return picture->Encode(FormatOf(type));
}

// A view that cannot save gives NoPicture without encoding anything.
v3dSaveImageResult SaveShadedImage(const v3dGraphicsView& view, const std::filesystem::path& path, bool replaceReadOnly)
{
    if (!view.CanSaveShadedImage())
        return v3dSaveImageResult::NoPicture;
    return SaveImage(view.PixelBuffer()->WindowImage(), path, replaceReadOnly);
}

v3dSaveImageResult SaveImage(const QImage& image, const std::filesystem::path& path, bool replaceReadOnly,
                             utOutputSet* together)
{
    if (image.isNull())
        return v3dSaveImageResult::NoPicture;
    const std::optional<v3dImageType> type = ImageTypeOfPath(path);
    if (!type)
        return v3dSaveImageResult::UnknownType;
    const std::optional<std::vector<std::uint8_t>> bytes = EncodeImage(image, *type);
    if (!bytes)
        return v3dSaveImageResult::WriteFailed;
    // An encoding failure is also reported as WriteFailed.
    return utFileContents::Write(path, *bytes, replaceReadOnly, together) ? v3dSaveImageResult::Saved : v3dSaveImageResult::WriteFailed;
}

bool TakeGifBackgroundWarning(const v3dGraphicsView& view)
{
    // The && short-circuits, so a GIF saved without a gradient background does not use up the
    // one-time warning.
    return view.HasGradientBackground() && gifWarningPending.exchange(false);
}
