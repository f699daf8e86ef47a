/*
 * Exercises Picture and the file-opening functions around it with GoogleTest: decoding and
 * encoding per format, compositing over white, contrast, copying, nearest-pixel resampling,
 * reduction under a million pixels, the billion-pixel limit, refusal reasons, and progress with
 * cancelling. Pictures are built from a colour function by Make, compared pixel by pixel, and
 * written into a per-test temporary folder by the PictureFiles fixture, from which OpenPictureFile
 * or Picture::Load read them back. Picture counts rows from the bottom and orders components blue,
 * green, red, so checks against Qt images, whose rows count from the top, flip the row. Some
 * inputs are built by hand: interlaced and oversized PNGs chunk by chunk, TIFFs through libtiff,
 * and JPEG, GIF and BMP headers patched to claim huge sizes. AllocationLimit lowers Qt's reader
 * memory limit for one scope and restores it afterwards.
 */
#include "relief/Picture.hpp"

#include "EncodeWithQt.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The folder of test pictures, given by the build through the LUMORA_TEST_DATA macro; each named
// test picture below is joined to it.
const std::filesystem::path kData = LUMORA_TEST_DATA;

// Builds a picture by calling colourAt once per pixel, x across and y up from the bottom row. The
// optional from Create is dereferenced unchecked, so width and height must be sizes Create
// accepts; Create(0, 5) fails in a later test. Captureless lambdas convert to this function
// pointer, which is how the round-trip test passes its quadrant patterns.
Picture Make(int width, int height, PictureColour (*colourAt)(int, int))
{
    Picture picture = *Picture::Create(width, height, {});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.SetPixel(x, y, colourAt(x, y));
    return picture;
}

// Gives each pixel a colour from its position: blue 7x, green 3y, red x + y, each cast to 8 bits
// so larger values wrap modulo 256; x = 40 gives blue 280 - 256 = 24. Tests rebuild expected
// pixels by calling it again rather than storing them.
PictureColour PatternAt(int x, int y)
{
    return {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 3), static_cast<std::uint8_t>(x + y)};
}

// Two calls with the same size give equal pictures, which lets tests compare a decoded picture
// against a freshly made one.
Picture Pattern(int width, int height) { return Make(width, height, PatternAt); }

// The largest difference of a component between two pictures of the same size; -1 for different sizes.
int LargestDifference(const Picture& a, const Picture& b)
{
    // Returning -1 instead of a difference lets a caller tell a size mismatch apart, as the
    // grey-palette test does with EXPECT_GE(difference, 0).
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return -1;
    int largest = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const PictureColour p = a.Pixel(x, y);
            const PictureColour q = b.Pixel(x, y);
            // The uint8_t components are promoted to int before subtracting, so std::abs sees
            // negative differences; 10 against 250 gives 240, not a wrapped byte.
            largest = std::max({largest, std::abs(p.blue - q.blue), std::abs(p.green - q.green), std::abs(p.red - q.red)});
        }
    return largest;
}

// True only when the sizes match and every pixel compares equal through PictureColour's
// operator==; it returns at the first differing pixel.
bool SamePixels(const Picture& a, const Picture& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (!(a.Pixel(x, y) == b.Pixel(x, y)))
                return false;
    return true;
}

// Gives each test its own temporary folder for the files it writes, so tests never see one
// another's files.
class PictureFiles : public ::testing::Test {
protected:
    // Qt's own removal misses names that are not UTF-8.
    ~PictureFiles() override
    {
        // The error_code overload keeps remove_all from throwing inside a destructor; the body
        // runs before m_folder is destroyed, so the folder is removed before QTemporaryDir's own
        // cleanup.
        std::error_code error;
        std::filesystem::remove_all(m_folder.path().toStdString(), error);
    }

    // Writes the bytes to a file of that name in the folder, replacing any file already there, and
    // returns its path. The name is joined as a narrow std::string, not converted through QString,
    // which is how the non-UTF-8 test creates Latin-1 names; an empty buffer still creates an
    // empty file, which the TIFF tests use to get a path.
    std::filesystem::path Write(const std::string& name, const Bytes& bytes)
    {
        const std::filesystem::path path = std::filesystem::path(m_folder.path().toStdString()) / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

private:
    QTemporaryDir m_folder;
};

// The reader's memory limit for one test.
class AllocationLimit {
public:
    // Sets QImageReader's allocation limit, in megabytes, for the object's lifetime and restores
    // the earlier value on destruction, so a failing ASSERT inside its scope still leaves later
    // tests with the usual limit.
    explicit AllocationLimit(int megabytes) : m_previous(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(megabytes);
    }
    ~AllocationLimit() { QImageReader::setAllocationLimit(m_previous); }

private:
    // The limit in force before construction, read before it is changed.
    int m_previous;
};

} // namespace

// SCOPED_TRACE names the file in any failure, and ASSERT_TRUE ends the test before the size of a
// picture that did not load is read.
TEST(PictureTest, LoadsTheTestPicturesAsTwentyFourBits)
{
    const struct {
        const char* file;
        int width;
        int height;
    } cases[] = {{"astronaut.png", 512, 512}, {"horse.png", 400, 328}, {"page.png", 384, 191}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::optional<Picture> picture = Picture::Load(kData / c.file);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->Width(), c.width);
        EXPECT_EQ(picture->Height(), c.height);
    }
    // A grey picture gives equal components.
    const Picture page = *Picture::Load(kData / "page.png");
    // Samples every 37th column of the middle row, 0, 37, 74 and so on up to 370 of the 384,
    // expecting blue, green and red to be equal.
    for (int x = 0; x < page.Width(); x += 37) {
        const PictureColour colour = page.Pixel(x, page.Height() / 2);
        EXPECT_EQ(colour.blue, colour.green);
        EXPECT_EQ(colour.green, colour.red);
    }
}

TEST(PictureTest, PixelsAreAddressedFromTheBottomAsBlueGreenRed)
{
    // In this 2-row image Qt's row 0 becomes Picture's row 1 and Qt's row 1 becomes row 0; the
    // components come back reversed, qRgb(10, 20, 30) reading as blue 30, green 20, red 10.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setPixel(0, 0, qRgb(10, 20, 30));   // top left
    image.setPixel(2, 1, qRgb(200, 100, 50)); // bottom right
    const std::optional<Picture> picture = Picture::Decode(EncodeWithQt(image), PictureFormat::Png);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Pixel(0, 1), (PictureColour{30, 20, 10}));
    EXPECT_EQ(picture->Pixel(2, 0), (PictureColour{50, 100, 200}));
    // Picture's (0, 0) is Qt's bottom-left pixel, left at the black fill.
    EXPECT_EQ(picture->Pixel(0, 0), (PictureColour{0, 0, 0}));
}

TEST(PictureTest, TransparencyIsCompositedOverWhite)
{
    // Three alphas in one row: fully transparent, about half, and fully opaque.
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    image.setPixel(1, 0, qRgba(255, 0, 0, 128));
    image.setPixel(2, 0, qRgba(10, 20, 30, 255));
    const std::optional<Picture> picture = Picture::Decode(EncodeWithQt(image), PictureFormat::Detect);
    ASSERT_TRUE(picture);
    // Transparent black over white gives white, so the colour under alpha 0 does not show.
    EXPECT_EQ(picture->Pixel(0, 0), (PictureColour{255, 255, 255}));
    const PictureColour half = picture->Pixel(1, 0);
    // Half-transparent red over white keeps red at 255 and brings green and blue to about 255 -
    // 128 = 127; the tolerance of 1 allows either rounding.
    EXPECT_EQ(half.red, 255);
    EXPECT_NEAR(half.green, 127, 1);
    EXPECT_NEAR(half.blue, 127, 1);
    // Alpha 255 leaves the colour as it is, only reordered to blue, green, red.
    EXPECT_EQ(picture->Pixel(2, 0), (PictureColour{30, 20, 10}));

    // The horse stands on a half-transparent white background, which must stay white.
    const Picture horse = *Picture::Load(kData / "horse.png");
    EXPECT_EQ(horse.Pixel(0, 0), (PictureColour{255, 255, 255}));
    // (200, 164) is the centre of the 400 x 328 picture, a pixel that must come out pure black.
    EXPECT_EQ(horse.Pixel(200, 164), (PictureColour{0, 0, 0}));
}

TEST_F(PictureFiles, EachWritableFormatRoundTrips)
{
    // Four flat quadrants; the lossy formats are compared in the middle of each.
    const auto quadrants = [](int x, int y) {
        // The quadrant edges are at x = 20 and y = 15; since rows count from the bottom, y >= 15
        // is the upper half.
        const bool right = x >= 20;
        const bool top = y >= 15;
        return right ? (top ? PictureColour{0, 0, 0} : PictureColour{255, 255, 255})
                     : (top ? PictureColour{200, 40, 10} : PictureColour{20, 180, 90});
    };
    const auto blackAndWhite = [](int x, int y) {
        // Only black and white, so the monochrome WBMP format can store it exactly; it is a
        // checkerboard of the same four quadrants.
        return (x >= 20) != (y >= 15) ? PictureColour{255, 255, 255} : PictureColour{0, 0, 0};
    };
    // tolerance is the largest error allowed per component at the sample points, non-zero only for
    // JPEG and WebP; monochrome selects the black-and-white source.
    const struct {
        PictureFormat format;
        const char* name;
        int tolerance;
        bool monochrome;
    } cases[] = {
        {PictureFormat::Bmp, "bmp", 0, false},  {PictureFormat::Gif, "gif", 0, false},
        {PictureFormat::Jpeg, "jpeg", 12, false}, {PictureFormat::Png, "png", 0, false},
        {PictureFormat::Ico, "ico", 0, false},  {PictureFormat::Tiff, "tiff", 0, false},
        {PictureFormat::Wbmp, "wbmp", 0, true}, {PictureFormat::WebP, "webp", 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture source = c.monochrome ? Make(40, 30, blackAndWhite) : Make(40, 30, quadrants);
        const std::optional<Bytes> bytes = source.Encode(c.format);
        ASSERT_TRUE(bytes);
        const std::optional<Picture> decoded = Picture::Decode(*bytes, c.format);
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->Width(), 40);
        ASSERT_EQ(decoded->Height(), 30);
        // Each sample point lies in the middle of a quadrant, 10 pixels from the vertical edges
        // and 7 or 8 from the horizontal ones, so lossy blurring along the edges does not reach
        // it.
        for (const auto& [x, y] : {std::pair{10, 7}, {30, 7}, {10, 22}, {30, 22}}) {
            const PictureColour expected = source.Pixel(x, y);
            const PictureColour actual = decoded->Pixel(x, y);
            EXPECT_NEAR(actual.blue, expected.blue, c.tolerance) << x << "," << y;
            EXPECT_NEAR(actual.green, expected.green, c.tolerance) << x << "," << y;
            EXPECT_NEAR(actual.red, expected.red, c.tolerance) << x << "," << y;
        }
        // Exact formats must reproduce every pixel, not only the four samples.
        if (c.tolerance == 0) {
            EXPECT_TRUE(SamePixels(*decoded, source));
        }
        // Loading the file recognises the format from its content, whatever the file is called.
        if (!c.monochrome) {
            // The .dat name gives no hint of the format, so a successful load shows detection from
            // the content; WBMP is left out of this check.
            const std::optional<Picture> loaded = Picture::Load(Write(std::string("picture-") + c.name + ".dat", *bytes));
            ASSERT_TRUE(loaded);
            EXPECT_TRUE(SamePixels(*loaded, *decoded));
        }
    }
}

TEST_F(PictureFiles, ReadsTgaFiles)
{
    // An uncompressed 24-bit TGA 2.0 file of 2 x 2 pixels, rows stored from the bottom.
    Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
    // The twelve bytes are the 2 x 2 pixels, three each; the picture reads the first three as blue
    // 1, green 2, red 3, so each stored pixel is taken in blue, green, red order.
    for (const std::uint8_t component : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})
        tga.push_back(component);
    // Eight zero bytes followed by the signature and its terminating zero make the 26-byte footer
    // that marks a TGA 2.0 file.
    tga.insert(tga.end(), 8, 0);
    const std::string signature = "TRUEVISION-XFILE.";
    tga.insert(tga.end(), signature.begin(), signature.end());
    tga.push_back(0);

    // The same bytes go through Decode with the format named and through Load from a .tga file,
    // and both must give the same pixels; as the stored rows start from the bottom, the first
    // stored pixel is Picture's (0, 0) and the third is (0, 1).
    for (const std::optional<Picture>& picture :
         {Picture::Decode(tga, PictureFormat::Tga), Picture::Load(Write("picture.tga", tga))}) {
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->Pixel(0, 0), (PictureColour{1, 2, 3}));
        EXPECT_EQ(picture->Pixel(1, 0), (PictureColour{4, 5, 6}));
        EXPECT_EQ(picture->Pixel(0, 1), (PictureColour{7, 8, 9}));
    }
}

TEST_F(PictureFiles, WhatCannotBeReadOrWrittenFailsCleanly)
{
    // Encode refuses Detect, which names no format, TGA and PCX, which it does not write, the
    // unknown code 11, and a default-constructed Picture with no pixels.
    const Picture picture = Pattern(8, 8);
    EXPECT_FALSE(picture.Encode(PictureFormat::Detect));
    EXPECT_FALSE(picture.Encode(PictureFormat::Tga));
    EXPECT_FALSE(picture.Encode(PictureFormat::Pcx));
    EXPECT_FALSE(picture.Encode(static_cast<PictureFormat>(11)));
    EXPECT_FALSE(Picture().Encode(PictureFormat::Png));

    // A valid PNG of the 8 x 8 pattern, used below under the wrong format and under the unknown
    // code.
    const Bytes png = *picture.Encode(PictureFormat::Png);
    // A PCX header: version 5, run-length encoded, 8 bits, 8 x 8 pixels.
    Bytes pcx(128, 0);
    pcx[0] = 10;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = 8;
    pcx[8] = pcx[10] = 7;
    // 200 bytes of the sequence i * 31 + 7 wrapped to 8 bits, which the test expects to match no
    // format.
    Bytes garbage(200);
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<std::uint8_t>(i * 31 + 7);
    std::ifstream truncatedFile(kData / "truncated.jpg", std::ios::binary);
    const Bytes truncated((std::istreambuf_iterator<char>(truncatedFile)), std::istreambuf_iterator<char>());
    // Pins the size of the test file so the truncated cases test what they claim; a missing or
    // changed file stops the test here.
    ASSERT_EQ(truncated.size(), 400u);

    const struct {
        const char* what;
        // A reference, so the cases share the buffers built above.
        const Bytes& bytes;
        PictureFormat format;
    } cases[] = {
        {"PCX, which this platform cannot read", pcx, PictureFormat::Pcx},
        {"PNG bytes said to be JPEG", png, PictureFormat::Jpeg},
        {"an unknown format code", png, static_cast<PictureFormat>(11)},
        {"bytes of no format", garbage, PictureFormat::Detect},
        {"no bytes", Bytes(), PictureFormat::Detect},
        {"a truncated JPEG", truncated, PictureFormat::Detect},
        {"a truncated JPEG said to be JPEG", truncated, PictureFormat::Jpeg},
    };
    // No SCOPED_TRACE here, so each failure message names its case through c.what.
    for (const auto& c : cases) {
        EXPECT_FALSE(Picture::Decode(c.bytes, c.format)) << c.what;
    }
    EXPECT_FALSE(Picture::Load(kData / "truncated.jpg"));
    EXPECT_FALSE(Picture::Load(kData / "no such picture.png"));
    // OpenPictureFile reports the cut JPEG as Damaged, while Load above only gives an empty
    // optional.
    EXPECT_EQ(OpenPictureFile(kData / "truncated.jpg").problem, PictureProblem::Damaged);
    // A zero width is refused, so Create returns no picture.
    EXPECT_FALSE(Picture::Create(0, 5, {}));
}

TEST(PictureTest, ContrastTableStretchesAroundTheMiddle)
{
    // The cases fit (v - 128) * (1 + contrast / 100) + 128, clamped to 0..255: contrast 100
    // doubles the distance from 128, so 64 goes to 0 and 127 to 126; 50 takes 64 to 32; -50 halves
    // it, so 0 goes to 64; 0 leaves 77 as it is.
    const struct {
        int contrast;
        std::uint8_t before;
        std::uint8_t after;
    } cases[] = {
        {100, 64, 0},   {100, 192, 255}, {100, 128, 128}, {100, 127, 126}, {100, 0, 0},
        {100, 255, 255}, {50, 64, 32},    {50, 192, 224},  {0, 77, 77},     {-50, 0, 64},
    };
    for (const auto& c : cases) {
        // A 1 x 1 grey picture, so its single pixel shows the result for one input value.
        Picture picture = *Picture::Create(1, 1, {c.before, c.before, c.before});
        picture.ApplyContrast(c.contrast);
        EXPECT_EQ(picture.Pixel(0, 0), (PictureColour{c.after, c.after, c.after}))
            << "contrast " << c.contrast << " of " << int(c.before);
    }
    // Each component goes through the table on its own.
    Picture picture = *Picture::Create(1, 1, {64, 192, 128});
    // Blue 64, green 192 and red 128 map to 0, 255 and 128, the values the grey cases give them,
    // so no component's result depends on another.
    picture.ApplyContrast(100);
    EXPECT_EQ(picture.Pixel(0, 0), (PictureColour{0, 255, 128}));
}

TEST(PictureTest, CopyIsIndependent)
{
    const Picture original = Pattern(5, 4);
    // Copy returns an optional; changing the copy's contrast and one of its pixels must leave both
    // corners of the original as PatternAt made them.
    std::optional<Picture> copy = original.Copy();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(SamePixels(*copy, original));
    copy->ApplyContrast(100);
    copy->SetPixel(0, 0, {1, 2, 3});
    EXPECT_EQ(original.Pixel(0, 0), PatternAt(0, 0));
    EXPECT_EQ(original.Pixel(4, 3), PatternAt(4, 3));
}

TEST(PictureTest, ResamplingTakesThePixelUnderEachNewCentre)
{
    const Picture source = Pattern(4, 2);

    // Each new pixel takes the source pixel under its centre: from 4 x 2 to 2 x 1, new column 0
    // has its centre at 0.5 * 2 = 1 and column 1 at 1.5 * 2 = 3, and the single row at 0.5 * 2 =
    // 1, so the picks are (1, 1) and (3, 1).
    const std::optional<Picture> half = source.ResampledNearest(2, 1);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->Pixel(0, 0), PatternAt(1, 1));
    EXPECT_EQ(half->Pixel(1, 0), PatternAt(3, 1));

    // Doubling puts new pixel (x, y) at source point ((x + 0.5) / 2, (y + 0.5) / 2), which falls
    // in source pixel (x / 2, y / 2).
    const std::optional<Picture> twice = source.ResampledNearest(8, 4);
    ASSERT_TRUE(twice);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(twice->Pixel(x, y), PatternAt(x / 2, y / 2)) << x << "," << y;

    // The same size gives back the same pixels, and a zero width is refused.
    EXPECT_TRUE(SamePixels(*source.ResampledNearest(4, 2), source));
    EXPECT_FALSE(source.ResampledNearest(0, 2));
}

TEST(PictureTest, ReducedSizeKeepsTheProportionsUnderOneMillionPixels)
{
    // The cases keep width to height and stay at or under 1,000,000 pixels: 2000 x 1000 has
    // 2,000,000 and shrinks by about the square root of one half to 1414 x 707, 999,698 pixels;
    // 4000 x 3000 gives 1154 x 865, 998,210. 1000 x 1000 and 1001 x 999, 999,999 pixels, are kept,
    // while 1001 x 1000, 1,001,000 pixels, drops to 1000 x 999.
    const struct {
        PictureSize file;
        PictureSize reduced;
    } cases[] = {
        {{2000, 1000}, {1414, 707}}, {{1000, 2000}, {707, 1414}}, {{1000, 1000}, {1000, 1000}},
        {{1001, 999}, {1001, 999}},  {{1001, 1000}, {1000, 999}}, {{4000, 3000}, {1154, 865}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReducedPictureSize(c.file.width, c.file.height), c.reduced) << c.file.width << "x" << c.file.height;
    }
}

TEST_F(PictureFiles, OpeningReducesLargePicturesByNearestPixel)
{
    // PNG and TIFF are reduced as they are decoded, row by row; BMP is decoded whole, then resampled.
    const Picture large = Pattern(2000, 1000);
    for (const auto& [format, name] : {std::pair{PictureFormat::Png, "large.png"}, {PictureFormat::Tiff, "large.tif"},
                                       {PictureFormat::Bmp, "large.bmp"}}) {
        SCOPED_TRACE(name);
        // Each format writes its own file; fileWidth and fileHeight keep the size stored in the
        // file, while picture holds the reduced one.
        const std::filesystem::path path = Write(name, *large.Encode(format));
        const OpenedPicture opened = OpenPictureFile(path);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened.fileWidth, 2000);
        EXPECT_EQ(opened.fileHeight, 1000);
        EXPECT_EQ(opened.picture.Width(), 1414);
        EXPECT_EQ(opened.picture.Height(), 707);
        // However a format is reduced, its pixels must equal nearest-pixel resampling of the whole
        // picture.
        EXPECT_TRUE(SamePixels(opened.picture, *large.ResampledNearest(1414, 707)));
    }

    // 1000 x 1000 is exactly 1,000,000 pixels and is kept whole.
    const std::filesystem::path square = Write("square.png", *Pattern(1000, 1000).Encode(PictureFormat::Png));
    const OpenedPicture kept = OpenPictureFile(square);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept.fileWidth, 1000);
    EXPECT_TRUE(SamePixels(kept.picture, Pattern(1000, 1000)));
}

TEST_F(PictureFiles, PicturesTooLargeToDecodeWholeAreDecodedReducedOrRefused)
{
    const Picture source = Pattern(2000, 1000); // 8 MB at 32 bits per pixel
    const std::filesystem::path jpeg = Write("large.jpg", *source.Encode(PictureFormat::Jpeg));
    const std::filesystem::path bmp = Write("large.bmp", *source.Encode(PictureFormat::Bmp));

    {
        // A 6 MB limit stops the whole 8 MB decode, yet OpenPictureFile still opens the JPEG at
        // 1414 x 707, which at 32 bits per pixel would take 3,998,792 bytes, under the limit.
        const AllocationLimit limit(6);
        ASSERT_FALSE(Picture::Load(jpeg)) << "the limit must keep the whole picture from being decoded";
        const OpenedPicture opened = OpenPictureFile(jpeg);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened.fileWidth, 2000);
        EXPECT_EQ(opened.fileHeight, 1000);
        EXPECT_EQ(opened.picture.Width(), 1414);
        EXPECT_EQ(opened.picture.Height(), 707);
        // BMP has no reduced decoding.
        EXPECT_EQ(OpenPictureFile(bmp).problem, PictureProblem::TooLarge);
    }
    {
        // At 1 MB even the reduced 1414 x 707 picture, about 4 MB at 32 bits per pixel, cannot be
        // decoded, so the JPEG is refused as TooLarge.
        const AllocationLimit limit(1);
        EXPECT_EQ(OpenPictureFile(jpeg).problem, PictureProblem::TooLarge);
    }
}

namespace {

// Loads chelsea.png through Qt; the test that uses it asserts the result is not null.
QImage PhotoImage() { return QImage(QString::fromStdString((kData / "chelsea.png").string())); }

// Appends one PNG chunk: the data length as 4 big-endian bytes, the 4-letter type, the data, then
// the CRC-32 of type and data, also big-endian.
void AppendChunk(Bytes& png, const char* type, const QByteArray& data)
{
    const auto size = static_cast<std::uint32_t>(data.size());
    for (const int shift : {24, 16, 8, 0})
        png.push_back(static_cast<std::uint8_t>(size >> shift));
    const QByteArray typed = QByteArray(type) + data;
    png.insert(png.end(), typed.begin(), typed.end());
    // Bitwise CRC-32 with the reflected polynomial 0xEDB88320 that PNG uses, started at all ones
    // and inverted at the end; 0u - (crc & 1u) is all ones when the low bit is set and zero
    // otherwise, so the polynomial is XORed in only then.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : typed) {
        crc ^= static_cast<std::uint8_t>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    for (const int shift : {24, 16, 8, 0})
        png.push_back(static_cast<std::uint8_t>(crc >> shift));
}

// An interlaced (Adam7) 8-bit RGB PNG file of the image, which Qt's writer does not make.
Bytes InterlacedPng(const QImage& image)
{
    // RGB888 holds three bytes per pixel in red, green, blue order, the layout of an 8-bit RGB PNG
    // row, so pixel bytes are copied straight from each scan line.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray header;
    // IHDR starts with width and height as 4 big-endian bytes each.
    for (const int value : {rgb.width(), rgb.height()})
        for (const int shift : {24, 16, 8, 0})
            header.append(static_cast<char>(value >> shift));
    header.append("\x08\x02\x00\x00\x01", 5); // 8 bits, RGB, deflate, no filter, Adam7
    const struct {
        int x, y, stepX, stepY;
    } passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    QByteArray raw;
    for (const auto& pass : passes) {
        // A pass whose first column lies beyond the image has no pixels and PNG stores no rows for
        // it; for a 3-pixel-wide image only the pass starting at column 4 is skipped. A pass
        // starting below the last row gets no rows from the loop below.
        if (pass.x >= rgb.width())
            continue;
        for (int y = pass.y; y < rgb.height(); y += pass.stepY) {
            // Each row of a pass begins with filter type 0, so the bytes after it are stored
            // unfiltered.
            raw.append('\0');
            for (int x = pass.x; x < rgb.width(); x += pass.stepX)
                raw.append(reinterpret_cast<const char*>(rgb.constScanLine(y)) + 3 * x, 3);
        }
    }
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    AppendChunk(png, "IHDR", header);
    // The zlib stream left after the 4-byte prefix holds all the image data in one IDAT chunk.
    AppendChunk(png, "IDAT", qCompress(raw).mid(4)); // without Qt's length prefix
    AppendChunk(png, "IEND", {});
    return png;
}

} // namespace

TEST_F(PictureFiles, GreyPalette16BitAlphaAndInterlacedFilesReadAsTheirRgbEquivalents)
{
    // The 32-bit photo is the reference from which every other variant is made.
    const QImage photo = PhotoImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(photo.isNull());
    const QImage grey = photo.convertToFormat(QImage::Format_Grayscale8);
    // ThresholdDither keeps dither noise out, and the expected picture is this palette image
    // converted back, so only the palette's own colours are compared.
    const QImage palette = photo.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    QImage translucent = photo.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < translucent.height(); ++y)
        for (int x = 0; x < translucent.width(); ++x) {
            const QRgb pixel = translucent.pixel(x, y);
            // Alpha rises across the width from 0 at the left column to (width - 1) * 255 / width
            // at the right, just under 255.
            translucent.setPixel(x, y, qRgba(qRed(pixel), qGreen(pixel), qBlue(pixel), (x * 255) / translucent.width()));
        }
    // The 16-bit case expects the plain photo, since 8-bit values widened to 16 bits and narrowed
    // again come back unchanged.
    const struct {
        const char* what;
        QImage image;      // as written to the file
        QImage equivalent; // the RGB picture it must read as
        int tiffTolerance;  // TIFF's alpha is multiplied into the colours before they are composited
    } cases[] = {
        {"grey", grey, grey.convertToFormat(QImage::Format_RGB32), 0},
        {"palette", palette, palette.convertToFormat(QImage::Format_RGB32), 0},
        {"16 bits", photo.convertToFormat(QImage::Format_RGBX64), photo, 0},
        {"alpha", translucent, translucent, 1},
    };
    for (const auto& c : cases) {
        // FromImage of the equivalent gives the expected pixels, so Qt's conversion, including
        // compositing in the alpha case, defines what a file must read as.
        const Picture expected = *Picture::FromImage(c.equivalent);
        for (const char* format : {"png", "tiff"}) {
            SCOPED_TRACE(std::string(c.what) + " " + format);
            const std::optional<Picture> loaded = Picture::Load(Write(std::string("picture.") + format,
                                                                      EncodeWithQt(c.image, format)));
            ASSERT_TRUE(loaded);
            // -1 would mean the sizes differ; PNG must match exactly and TIFF within the case's
            // tolerance.
            const int difference = LargestDifference(*loaded, expected);
            EXPECT_GE(difference, 0);
            EXPECT_LE(difference, std::string(format) == "tiff" ? c.tiffTolerance : 0);
        }
    }
    // Alpha composited over white: transparent at the left, opaque at the right.
    const Picture composited = *Picture::FromImage(translucent);
    EXPECT_EQ(composited.Pixel(0, 0), (PictureColour{255, 255, 255}));
    // Qt's bottom row, height - 1, is Picture's row 0, so both sides name the same bottom-right
    // pixel; its alpha is just under 255, hence the tolerance of 1.
    const QRgb right = photo.pixel(photo.width() - 1, photo.height() - 1);
    EXPECT_NEAR(composited.Pixel(photo.width() - 1, 0).red, qRed(right), 1);

    // Interlaced rows arrive in seven passes; reduced or whole, they give the same pixels.
    const QImage large = photo.scaled(1600, 1064);
    const Picture whole = *Picture::FromImage(large);
    const OpenedPicture interlaced = OpenPictureFile(Write("interlaced.png", InterlacedPng(large)));
    ASSERT_TRUE(interlaced);
    EXPECT_TRUE(SamePixels(interlaced.picture, *whole.ResampledNearest(1226, 815)));
    // Load reads the file whole, so the seven passes must reassemble into exactly the photo's
    // pixels.
    const std::optional<Picture> small = Picture::Load(Write("small-interlaced.png", InterlacedPng(photo)));
    ASSERT_TRUE(small);
    EXPECT_TRUE(SamePixels(*small, *Picture::FromImage(photo)));
}

TEST_F(PictureFiles, DamagedOrIncompletePicturesAreRefused)
{
    // The photo is encoded in each format, and each encoding is cut to 30, 70 and 98 percent of
    // its length.
    const Picture photo = *Picture::Load(kData / "chelsea.png");
    const struct {
        const char* name;
        PictureFormat format;
    } cases[] = {
        {"photo.jpg", PictureFormat::Jpeg}, {"photo.gif", PictureFormat::Gif}, {"photo.bmp", PictureFormat::Bmp},
        {"photo.png", PictureFormat::Png},  {"photo.tif", PictureFormat::Tiff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes whole = *photo.Encode(c.format);
        // The whole encoding must open, so a refusal of a cut copy comes from the cut and not from
        // the format.
        ASSERT_TRUE(OpenPictureFile(Write(c.name, whole))) << "the whole file reads";
        for (const double kept : {0.3, 0.7, 0.98}) {
            SCOPED_TRACE(kept);
            // Keeps the first whole.size() * kept bytes, the product truncated on conversion to
            // ptrdiff_t; 1000 bytes at 0.98 keep 980.
            const Bytes truncated(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * kept));
            const std::filesystem::path path = Write(std::string("cut-") + c.name, truncated);
            const OpenedPicture opened = OpenPictureFile(path);
            // Every reader must refuse the cut file: OpenPictureFile as Damaged with a null
            // picture, Load, and Decode with the format named or detected.
            EXPECT_EQ(opened.problem, PictureProblem::Damaged);
            EXPECT_TRUE(opened.picture.IsNull());
            EXPECT_FALSE(Picture::Load(path));
            EXPECT_FALSE(Picture::Decode(truncated, c.format));
            EXPECT_FALSE(Picture::Decode(truncated, PictureFormat::Detect));
        }
    }
}

TEST_F(PictureFiles, APictureThatCannotBeReadSaysWhy)
{
    // Its first 40 bytes are kept below: 8 for the signature and 25 for the IHDR chunk leave 7, so
    // the header reads but the image data is cut.
    const Bytes png = *Pattern(8, 8).Encode(PictureFormat::Png);
    const std::string text = "a shopping list, not a picture\n";
    const Bytes psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 8, 0, 0, 0, 8, 0, 8, 0, 3};
    const Bytes heic = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1'};
    const struct {
        const char* name;
        Bytes bytes;
        PictureProblem problem;
        const char* text;
    } cases[] = {
        {"list.png", Bytes(text.begin(), text.end()), PictureProblem::NotAPicture, "the file is not a picture"},
        {"empty.jpg", Bytes(), PictureProblem::NotAPicture, "the file is not a picture"},
        {"layers.psd", psd, PictureProblem::UnsupportedFormat, "the picture's format is not supported"},
        {"phone.heic", heic, PictureProblem::UnsupportedFormat, "the picture's format is not supported"},
        {"half.png", Bytes(png.begin(), png.begin() + 40), PictureProblem::Damaged, "the picture is damaged or incomplete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The extension need not match the content, so text named list.png is NotAPicture; both
        // the problem code and its text must match.
        const OpenedPicture opened = OpenPictureFile(Write(c.name, c.bytes));
        EXPECT_EQ(opened.problem, c.problem);
        EXPECT_STREQ(PictureProblemText(opened.problem), c.text);
    }
    // A path that does not exist is CannotOpen, a separate problem from a file that opens but does
    // not read.
    EXPECT_EQ(OpenPictureFile(kData / "no such picture.png").problem, PictureProblem::CannotOpen);
    EXPECT_STREQ(PictureProblemText(PictureProblem::CannotOpen), "the file cannot be opened");
}

TEST_F(PictureFiles, NamesThatAreNotUtf8AreReadAsTheFileSystemHoldsThem)
{
    // Latin-1 bytes, as old drives and shares hold them; é alone is no UTF-8.
    const Bytes bytes = *Pattern(30, 20).Encode(PictureFormat::Png);
    // The single byte 0xE9 goes into the name unchanged, unlike the two-byte UTF-8 spelling used
    // for the second file.
    const std::filesystem::path path = Write("photo_\xe9.png", bytes);
    // A different 5 x 5 picture under the UTF-8 spelling, so a reader that converts the name opens
    // this file and the 30 x 20 comparison fails.
    Write("photo_\xc3\xa9.png", *Pattern(5, 5).Encode(PictureFormat::Png)); // the same name as UTF-8
    const OpenedPicture opened = OpenPictureFile(path);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(SamePixels(opened.picture, Pattern(30, 20)));
    const std::optional<Picture> loaded = Picture::Load(path);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(SamePixels(*loaded, Pattern(30, 20)));
    // Formats that Qt decodes are handed the opened file.
    const std::optional<Picture> bitmap = Picture::Load(Write("\xe9t\xe9.bmp", *Pattern(7, 6).Encode(PictureFormat::Bmp)));
    ASSERT_TRUE(bitmap);
    EXPECT_TRUE(SamePixels(*bitmap, Pattern(7, 6)));
}

namespace {

// Writes the picture as an 8-bit RGB TIFF with libtiff, in strips of the given height or in square
// tiles, stored top row first or bottom row first.
void WriteTiff(const std::filesystem::path& path, const Picture& picture, int stripRows, int tileSide, bool bottomUp)
{
    // TIFFOpen with "w" creates or replaces the file; ASSERT_NE returns from this helper only, not
    // from the calling test.
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    const auto width = static_cast<std::uint32_t>(picture.Width());
    const auto height = static_cast<std::uint32_t>(picture.Height());
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    // Contiguous planar configuration stores each pixel as red, green, blue together, the order
    // put writes.
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, bottomUp ? ORIENTATION_BOTLEFT : ORIENTATION_TOPLEFT);
    // The stored row r: the picture's row r from the bottom when stored bottom up, from the top otherwise.
    const auto pictureRow = [&](std::uint32_t r) { return static_cast<int>(bottomUp ? r : height - 1 - r); };
    // Writes the pixel for stored row r and column x as red, green, blue; positions beyond the
    // last stored row or column, which partial edge tiles cover, get a default PictureColour{}.
    const auto put = [&](std::uint8_t* out, std::uint32_t r, std::uint32_t x) {
        const PictureColour colour = x < width && r < height ? picture.Pixel(static_cast<int>(x), pictureRow(r))
                                                             : PictureColour{};
        out[0] = colour.red;
        out[1] = colour.green;
        out[2] = colour.blue;
    };
    if (tileSide > 0) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tileSide);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, tileSide);
        // One tile buffer is reused and filled in full even at the edges, since neither 1500 nor
        // 1000 is a multiple of 64 or 32.
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileSide) * tileSide * 3);
        for (std::uint32_t top = 0; top < height; top += tileSide)
            for (std::uint32_t left = 0; left < width; left += tileSide) {
                for (int y = 0; y < tileSide; ++y)
                    for (int x = 0; x < tileSide; ++x)
                        put(&tile[3 * (static_cast<std::size_t>(y) * tileSide + x)], top + y, left + x);
                // Each tile goes at its top-left corner in stored coordinates; libtiff returns -1
                // on failure.
                ASSERT_GE(TIFFWriteTile(tiff, tile.data(), left, top, 0, 0), 0);
            }
    } else {
        // A strip height larger than the picture, as in the one-strip case, holds every row in one
        // strip.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, stripRows);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
        for (std::uint32_t r = 0; r < height; ++r) {
            for (std::uint32_t x = 0; x < width; ++x)
                put(&row[3 * x], r, x);
            // TIFFWriteScanline returns 1 on success; rows are written in order from 0 up.
            ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), r, 0), 1);
        }
    }
    TIFFClose(tiff);
}

} // namespace

TEST_F(PictureFiles, TiffStripsTilesAndOrientationsReadAndReduceAlike)
{
    // 1500 x 1000 is 1,500,000 pixels and opens as 1224 x 816, 998,784 pixels; the 70 x 45 picture
    // is small enough to load whole.
    const Picture large = Pattern(1500, 1000);
    const Picture reduced = *large.ResampledNearest(1224, 816);
    const Picture small = Pattern(70, 45);
    const struct {
        const char* what;
        int stripRows;
        int tileSide;
        bool bottomUp;
    } cases[] = {
        {"one row per strip", 1, 0, false},   {"13 rows per strip", 13, 0, false}, {"one strip", 1 << 20, 0, false},
        {"tiles of 64", 0, 64, false},        {"stored bottom up", 7, 0, true},    {"tiles stored bottom up", 0, 32, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Write with no bytes only gives the path an empty file, which WriteTiff replaces; every
        // case and both pictures reuse this path.
        const std::filesystem::path path = Write("large.tif", {});
        WriteTiff(path, large, c.stripRows, c.tileSide, c.bottomUp);
        const OpenedPicture opened = OpenPictureFile(path);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened.fileWidth, 1500);
        EXPECT_TRUE(SamePixels(opened.picture, reduced));

        // Overwriting the same path with the small picture checks whole-picture reading through
        // the same strip or tile layout.
        WriteTiff(path, small, c.stripRows, c.tileSide, c.bottomUp);
        const std::optional<Picture> whole = Picture::Load(path);
        ASSERT_TRUE(whole);
        EXPECT_TRUE(SamePixels(*whole, small));
    }
}

namespace {

// Writes the low 16 bits of value as two bytes, high byte first.
void PutBigEndian16(Bytes& bytes, std::size_t at, int value)
{
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

// Writes the lowest size bytes of value, lowest byte first; size 2 keeps only the low 16 bits.
void PutLittleEndian(Bytes& bytes, std::size_t at, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Files whose headers claim far more pixels than their data holds: a few hundred bytes each.
Bytes PngClaiming(int width, int height)
{
    QByteArray header;
    for (const int value : {width, height})
        for (const int shift : {24, 16, 8, 0})
            header.append(static_cast<char>(value >> shift));
    header.append("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    AppendChunk(png, "IHDR", header);
    // 64 zero bytes compressed, far less than one row of a 100000-pixel-wide RGB picture, so only
    // the header can be judged.
    AppendChunk(png, "IDAT", qCompress(QByteArray(64, '\0')).mid(4));
    AppendChunk(png, "IEND", {});
    return png;
}

// Encodes a 16 x 16 JPEG and overwrites the size in its first baseline or progressive
// start-of-frame segment: after the marker come a 2-byte length and a 1-byte precision, so height
// sits at offset 5 and width at 7, big-endian; 60000 fits these 16-bit fields.
Bytes JpegClaiming(int width, int height)
{
    Bytes jpeg = *Pattern(16, 16).Encode(PictureFormat::Jpeg);
    // Starting at 2 skips the start-of-image marker, and i + 9 < size keeps the width's second
    // byte, at i + 8, inside the buffer.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) { // start of frame
            PutBigEndian16(jpeg, i + 5, height);
            PutBigEndian16(jpeg, i + 7, width);
            return jpeg;
        }
    ADD_FAILURE() << "no start of frame";
    return jpeg;
}

Bytes GifClaiming(int width, int height)
{
    Bytes gif = *Pattern(16, 16).Encode(PictureFormat::Gif);
    // Both the logical screen and the image descriptor get the claimed size, each as 2
    // little-endian bytes, so 60000 fits.
    PutLittleEndian(gif, 6, static_cast<std::uint32_t>(width), 2); // the logical screen
    PutLittleEndian(gif, 8, static_cast<std::uint32_t>(height), 2);
    // The packed byte at offset 10 says whether a global colour table follows and, in its low 3
    // bits n, its size of 3 bytes times 2^(n + 1) entries; n = 7 gives 3 << 8 = 768 bytes.
    const std::size_t colourTable = (gif[10] & 0x80) ? 3u << ((gif[10] & 7) + 1) : 0;
    const std::size_t image = 13 + colourTable;
    // The image descriptor starts with 0x2C, then left and top, so its width lies at +5 and height
    // at +7; an extension block here fails this check instead of being patched.
    EXPECT_EQ(gif[image], 0x2C) << "the image descriptor follows the colour table";
    PutLittleEndian(gif, image + 5, static_cast<std::uint32_t>(width), 2);
    PutLittleEndian(gif, image + 7, static_cast<std::uint32_t>(height), 2);
    return gif;
}

Bytes BmpClaiming(int width, int height)
{
    // Width and height are the 4-byte little-endian fields at offsets 18 and 22.
    Bytes bmp = *Pattern(16, 16).Encode(PictureFormat::Bmp);
    PutLittleEndian(bmp, 18, static_cast<std::uint32_t>(width), 4);
    PutLittleEndian(bmp, 22, static_cast<std::uint32_t>(height), 4);
    return bmp;
}

// One uncompressed strip of a few bytes for the whole claimed picture.
void WriteTiffClaiming(const std::filesystem::path& path, int width, int height)
{
    // No compression is set, so the 48 raw bytes stand for the single strip of the whole claimed
    // picture, a tiny part of 100000 x 100000 x 3 bytes.
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<std::uint8_t> data(48);
    ASSERT_GE(TIFFWriteRawStrip(tiff, 0, data.data(), static_cast<tmsize_t>(data.size())), 0);
    TIFFClose(tiff);
}

} // namespace

TEST(PictureTest, ThePixelLimitIsABillionAndAdmitsTwoHundredMegapixels)
{
    // The sizes are 64-bit and exactly 1,000,000,000 pixels are allowed: 40000 x 25000 passes,
    // while 31623 squared is 1,000,014,129 and 65535 squared is 4,294,836,225, beyond a 32-bit
    // signed int.
    const struct {
        std::int64_t width;
        std::int64_t height;
        bool exceeds;
    } cases[] = {
        {20000, 10000, false},  // 200 megapixels
        {40000, 25000, false},  // exactly a billion
        {40001, 25000, true},   {25000, 40001, true},
        {31623, 31623, true},   // the smallest square above a billion
        {100000, 100000, true}, {1, 1'000'000'001, true}, {65535, 65535, true},
        {0, 100000, false},     // no picture at all: refused as damaged, not for its size
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExceedsPixelLimit(c.width, c.height), c.exceeds) << c.width << " x " << c.height;
    EXPECT_EQ(kMaxPicturePixels, 1'000'000'000);
}

TEST_F(PictureFiles, PicturesOverThePixelLimitAreRefusedFromTheirHeaderBeforeDecoding)
{
    const struct {
        const char* name;
        int width;
        int height;
        Bytes bytes;
    } cases[] = {
        {"bomb.png", 100000, 100000, PngClaiming(100000, 100000)},
        {"bomb.jpg", 60000, 60000, JpegClaiming(60000, 60000)},
        {"bomb.gif", 60000, 60000, GifClaiming(60000, 60000)},
        {"bomb.bmp", 40000, 40000, BmpClaiming(40000, 40000)},
        {"bomb.tif", 100000, 100000, {}},
        // WebP cannot claim more than 16383 x 16383 pixels, under the limit.
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = Write(c.name, c.bytes);
        if (c.bytes.empty())
            WriteTiffClaiming(path, c.width, c.height);
        // The problem comes from the header alone, with the file size taken from it, and no
        // picture is decoded.
        const OpenedPicture opened = OpenPictureFile(path);
        EXPECT_EQ(opened.problem, PictureProblem::TooManyPixels);
        EXPECT_EQ(opened.fileWidth, c.width);
        EXPECT_EQ(opened.fileHeight, c.height);
        EXPECT_TRUE(opened.picture.IsNull());
        // The megapixel count in the message is whole millions by integer division: 60000 x 60000
        // is 3,600,000,000 pixels, 3600 megapixels, and 40000 x 40000 gives 1600.
        EXPECT_EQ(PictureRefusalText(opened),
                  "the picture has " + std::to_string(c.width) + " x " + std::to_string(c.height) + " pixels (" +
                      std::to_string(std::int64_t{c.width} * c.height / 1'000'000) +
                      " megapixels), more than the limit of 1000 megapixels");
        if (!c.bytes.empty()) { // as a project's picture
            // DecodePicture checks bytes held in memory, as a project's picture would be; the TIFF
            // is built on disk by libtiff and has no bytes here.
            EXPECT_EQ(DecodePicture(c.bytes, PictureFormat::Detect).problem, PictureProblem::TooManyPixels);
        }
    }
    // A picture inside the limit still reads.
    EXPECT_TRUE(OpenPictureFile(Write("small.png", *Pattern(30, 20).Encode(PictureFormat::Png))));
}

TEST_F(PictureFiles, ReadingReportsHowMuchOfTheFileIsReadAndStopsWhenAsked)
{
    // 600 x 400 pictures in three formats, each opened once with a callback that records the
    // reported fractions and always continues.
    const Bytes png = *Pattern(600, 400).Encode(PictureFormat::Png);
    const Bytes tiff = *Pattern(600, 400).Encode(PictureFormat::Tiff);
    const Bytes jpeg = *Pattern(600, 400).Encode(PictureFormat::Jpeg);
    for (const auto& [name, bytes] : {std::pair{"p.png", png}, std::pair{"p.tif", tiff}, std::pair{"p.jpg", jpeg}}) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = Write(name, bytes);
        std::vector<double> reported;
        const OpenedPicture whole = OpenPictureFile(path, [&](double fraction) {
            reported.push_back(fraction);
            return true;
        });
        ASSERT_TRUE(whole);
        // Reporting progress must not change the decoded pixels.
        EXPECT_TRUE(SamePixels(whole.picture, OpenPictureFile(path).picture));
        ASSERT_FALSE(reported.empty());
        // is_sorted accepts equal neighbours, so repeated reports of the same fraction are
        // allowed, but never a lower one.
        EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
        EXPECT_GT(reported.back(), 0.95); // a reader may leave the file's closing marks unread
        EXPECT_LE(reported.back(), 1.0);

        int calls = 0;
        // The callback answers true on its first call and false on its second, ++calls < 2 being 1
        // < 2 and then 2 < 2, so reading stops at the second report.
        const OpenedPicture stopped = OpenPictureFile(path, [&](double) { return ++calls < 2; });
        EXPECT_EQ(stopped.problem, PictureProblem::Cancelled);
        EXPECT_TRUE(stopped.picture.IsNull());
        EXPECT_EQ(calls, 2) << "nothing is read after the answer to stop";
    }
}
