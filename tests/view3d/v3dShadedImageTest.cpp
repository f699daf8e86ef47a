/*
 * Tests saving the rendered view as an image file. It covers choosing the file type from the
 * extension, the octree palette reduction used for GIF, reading saved files back against the
 * window, the cases where nothing is written, and the one-time GIF gradient warning. The
 * SavedImage fixture shapes a flat relief from a resampled photograph and attaches that
 * photograph, so the rendered window has many colours.
 */
#include "view3d/v3dShadedImage.hpp"
#include "relief/ConvertPictureToRelief.hpp"
#include "relief/Picture.hpp"
#include "v3dRenderTestSupport.hpp"
#include "view3d/v3dOctreeQuantiser.hpp"

#include <gtest/gtest.h>

#include <QImageReader>
#include <QSet>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

constexpr int kWidth = 161;
constexpr int kHeight = 117;

// The mean difference of the colour channels of two images of one size.
double MeanChannelError(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

QSet<QRgb> Colours(const QImage& image)
{
    QSet<QRgb> colours;
    // Converting to RGB32 first lets indexed images be counted by their actual colours.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            colours.insert(rgb.pixel(x, y));
    return colours;
}

QImage Read(const std::filesystem::path& path)
{
    // The read image is converted so it can be compared directly with the window image.
    return QImageReader(QString::fromStdString(path.string())).read().convertToFormat(QImage::Format_RGB32);
}

TEST(ShadedImage, ExtensionChoosesTheTypeWithoutRegardToCase)
{
    struct Case {
        const char* path;
        std::optional<v3dImageType> type;
    };
    // Only the last extension counts, case is ignored, a dot in a directory name does not count,
    // and only bmp, jpg, gif and png are recognised.
    const Case cases[] = {{"relief.bmp", v3dImageType::Bitmap},
                          {"dir.x/relief.JPG", v3dImageType::Jpeg},
                          {"relief.Gif", v3dImageType::Gif},
                          {"relief.png", v3dImageType::Png},
                          {"relief.jpeg", std::nullopt},
                          {"relief.tif", std::nullopt},
                          {"relief", std::nullopt},
                          {"relief.bmp.txt", std::nullopt},
                          {"relief_\xe9.Bmp", v3dImageType::Bitmap}, // a name that is not UTF-8
                          {"relief.\xe9", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(ImageTypeOfPath(c.path), c.type) << c.path;
}

TEST(ShadedImage, OctreePaletteKeepsFewColoursAndReducesMany)
{
    // There are 64 * 4 = 256 pixels, each a different colour, so the palette can hold them all and
    // the reduced image must match exactly.
    QImage few(64, 4, QImage::Format_RGB32);
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 4; ++y)
            few.setPixel(x, y, qRgb(x * 4, 255 - x, 50 * y));
    const QImage keptFew = v3dOctreeQuantiser::Reduce(few);
    EXPECT_EQ(keptFew.format(), QImage::Format_Indexed8);
    EXPECT_EQ(keptFew.convertToFormat(QImage::Format_RGB32), few);

    QImage many(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            many.setPixel(x, y, qRgb(x, y, (x * 7 + y * 3) & 0xFF));
    v3dOctreeQuantiser quantiser;
    quantiser.AddImage(many);
    EXPECT_LE(quantiser.Palette().size(), 256);
    EXPECT_GE(quantiser.Palette().size(), 128);
    const QImage reduced = v3dOctreeQuantiser::Reduce(many).convertToFormat(QImage::Format_RGB32);
    EXPECT_LE(Colours(reduced).size(), 256);
    EXPECT_LT(MeanChannelError(reduced, many), 16.0);
}

struct SavedImage : v3dRenderFixture, testing::Test {
    QTemporaryDir dir;
    v3dTestRelief relief = MakeFlatRelief(256, 256, 100.0f);
    Picture photo =
        *Picture::Load(std::filesystem::path(LUMORA_TEST_DATA) / "astronaut.png")->ResampledNearest(256, 256);

    SavedImage()
    {
        // The relief takes its shape from the photograph, and the attached picture supplies the
        // colours used in shading.
        ConvertPictureToRelief(&photo, relief.get(), 3.0, false, 0, 10.0);
        relief->AttachPicture(&photo);
        scene.Add(relief.item, false);
        settings.useInlayColour = false; // the photograph's colours, not the inlay's
    }
    std::filesystem::path PathOf(const char* name) const
    {
        return std::filesystem::path(dir.path().toStdString()) / name;
    }
};

TEST_F(SavedImage, EveryTypeDecodesBackAtTheWindowSize)
{
    Open(kWidth, kHeight);
    // Before any paint there is no picture to save.
    EXPECT_EQ(SaveShadedImage(view, PathOf("early.bmp")), v3dSaveImageResult::NoPicture);
    view.PaintImage();
    const QImage shown = view.PixelBuffer()->WindowImage();

    struct Case {
        const char* name;
        double maxError;
    };
    // BMP and PNG must match exactly; JPEG and GIF may differ by the given mean channel error.
    const Case cases[] = {{"shaded.bmp", 0.0}, {"shaded.PNG", 0.0}, {"shaded.jpg", 8.0}, {"shaded.gif", 4.0}};
    for (const Case& c : cases) {
        ASSERT_EQ(SaveShadedImage(view, PathOf(c.name)), v3dSaveImageResult::Saved) << c.name;
        const QImage read = Read(PathOf(c.name));
        ASSERT_EQ(read.size(), QSize(kWidth, kHeight)) << c.name;
        EXPECT_LE(MeanChannelError(read, shown), c.maxError) << c.name;
    }
    EXPECT_LE(Colours(Read(PathOf("shaded.gif"))).size(), 256);
    // The window has more than 256 colours, so the GIF check above shows that a reduction actually
    // happened.
    EXPECT_GT(Colours(shown).size(), 256);

    // The window's picture with its lines is saved the same way.
    const QImage painted = view.PaintImage();
    ASSERT_EQ(SaveImage(painted, PathOf("painted.png")), v3dSaveImageResult::Saved);
    EXPECT_EQ(Read(PathOf("painted.png")), painted);
}

TEST_F(SavedImage, GifOfTheBackgroundGradientKeepsEveryColour)
{
    Open(kWidth, kHeight);
    relief->SetOrigin(1000.0f, 1000.0f); // out of sight: only the background shows
    view.RenderReliefWindow(relief.item);
    ASSERT_EQ(SaveShadedImage(view, PathOf("background.gif")), v3dSaveImageResult::Saved);
    // Only the background is shown, and the GIF reads back exactly equal to the window.
    EXPECT_EQ(Read(PathOf("background.gif")), view.PixelBuffer()->WindowImage().convertToFormat(QImage::Format_RGB32));
}

TEST_F(SavedImage, UnknownTypesAndStalePicturesWriteNothing)
{
    Open(kWidth, kHeight);
    view.PaintImage();
    // An unrecognised or missing extension is refused before any file is created.
    for (const char* name : {"shaded.jpeg", "shaded.tiff", "shaded"}) {
        EXPECT_EQ(SaveShadedImage(view, PathOf(name)), v3dSaveImageResult::UnknownType) << name;
        EXPECT_FALSE(std::filesystem::exists(PathOf(name))) << name;
    }
    // A path in a directory that does not exist fails at writing time.
    EXPECT_EQ(SaveShadedImage(view, PathOf("missing/shaded.bmp")), v3dSaveImageResult::WriteFailed);
    // A redraw request makes the painted buffer stale, so nothing is saved until the next paint.
    view.RequestRedraw();
    EXPECT_EQ(SaveShadedImage(view, PathOf("stale.bmp")), v3dSaveImageResult::NoPicture);
    EXPECT_FALSE(std::filesystem::exists(PathOf("stale.bmp")));
    EXPECT_EQ(SaveImage(QImage(), PathOf("null.png")), v3dSaveImageResult::NoPicture);
    EXPECT_FALSE(std::filesystem::exists(PathOf("null.png")));
}

TEST_F(SavedImage, GifWarningIsGivenOnceAndOnlyForAGradient)
{
    view.SetBackground(v3dGraphicsView::kDefaultTopBackground, v3dGraphicsView::kDefaultTopBackground);
    // A single-colour background gives no warning. A gradient warns once, and taking the warning
    // clears it.
    EXPECT_FALSE(TakeGifBackgroundWarning(view));
    view.ToggleGradientBackground();
    ASSERT_TRUE(view.HasGradientBackground());
    EXPECT_TRUE(TakeGifBackgroundWarning(view));
    EXPECT_FALSE(TakeGifBackgroundWarning(view));
}

} // namespace
