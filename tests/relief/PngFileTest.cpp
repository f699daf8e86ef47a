#include "relief/PngFile.hpp"

#include "EncodeWithQt.hpp"
#include "TestFolder.hpp"
#include "relief/Picture.hpp"

#include <gtest/gtest.h>

#include <QImage>

#include <tbb/global_control.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::filesystem::path kData = LUMORA_TEST_DATA;

// What Qt's own reader, not this program's, decodes from the file, as 8-bit RGB.
QImage DecodedByQt(const Bytes& png)
{
    QImage image;
    image.loadFromData(png.data(), static_cast<int>(png.size()), "png");
    return image.convertToFormat(QImage::Format_RGB888);
}

bool SamePixels(const QImage& image, const Picture& picture)
{
    if (image.width() != picture.Width() || image.height() != picture.Height())
        return false;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const PictureColour colour = picture.Pixel(x, picture.Height() - 1 - y);
            if (row[3 * x] != colour.red || row[3 * x + 1] != colour.green || row[3 * x + 2] != colour.blue)
                return false;
        }
    }
    return true;
}

Picture Noise(int width, int height)
{
    Picture picture = *Picture::Create(width, height, {});
    unsigned state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            picture.SetPixel(x, y, {static_cast<std::uint8_t>(state >> 8), static_cast<std::uint8_t>(state >> 16),
                                    static_cast<std::uint8_t>(state >> 24)});
        }
    return picture;
}

// The names of a PNG file's chunks, in their order.
std::vector<std::string> ChunkNames(const Bytes& png)
{
    std::vector<std::string> names;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16
                                   | std::size_t{png[at + 2]} << 8 | png[at + 3];
        names.emplace_back(reinterpret_cast<const char*>(&png[at + 4]), 4);
        at += 12 + length;
    }
    return names;
}

Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A chunk with its length and checksum.
Bytes Chunk(const char* type, const Bytes& data)
{
    Bytes chunk;
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<std::uint8_t>(data.size() >> shift));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    const uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
    return chunk;
}

// The file with a chunk put in before its IEND.
Bytes WithChunkBeforeEnd(Bytes png, const Bytes& chunk)
{
    png.insert(png.end() - 12, chunk.begin(), chunk.end());
    return png;
}

class PngFiles : public ::testing::Test {
protected:
    std::filesystem::path Write(const std::string& name, const Bytes& bytes) { return m_folder.Write(name, bytes); }

private:
    TestFolder m_folder;
};

} // namespace

TEST(PngFileTest, EncodedPicturesDecodeToTheSamePixelsInAnotherReader)
{
    // The test photographs (the horse's transparency composited over white, the page grey) and
    // pictures whose shapes meet the encoder's bands and rows at their edges.
    std::vector<std::pair<std::string, Picture>> pictures;
    for (const char* name : {"astronaut.png", "chelsea.png", "horse.png", "page.png"})
        pictures.emplace_back(name, *Picture::Load(kData / name));
    for (const auto& [width, height] : {std::pair{1, 1}, {1, 3000}, {3000, 1}, {7, 5}, {1000, 1000}, {333, 777}})
        pictures.emplace_back(std::to_string(width) + " x " + std::to_string(height), Noise(width, height));
    for (const auto& [name, picture] : pictures) {
        SCOPED_TRACE(name);
        const std::optional<Bytes> png = picture.Encode(PictureFormat::Png);
        ASSERT_TRUE(png);
        EXPECT_TRUE(SamePixels(DecodedByQt(*png), picture));
        EXPECT_EQ(ChunkNames(*png).front(), "IHDR");
        EXPECT_EQ(ChunkNames(*png).back(), "IEND");
    }
}

TEST(PngFileTest, ThirtyTwoBitPixelsEncodeAsTheirRedGreenAndBlue)
{
    // As a rendered view holds them: 0xffRRGGBB words.
    const Picture photo = *Picture::Load(kData / "chelsea.png");
    QImage image(photo.Width(), photo.Height(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const PictureColour colour = photo.Pixel(x, photo.Height() - 1 - y);
            image.setPixel(x, y, qRgb(colour.red, colour.green, colour.blue));
        }
    const std::optional<Bytes> png =
        EncodePng({image.constScanLine(0), image.bytesPerLine(), 4, image.width(), image.height()});
    ASSERT_TRUE(png);
    EXPECT_TRUE(SamePixels(DecodedByQt(*png), photo));
}

TEST(PngFileTest, TheFileIsTheSameOnOneCoreAsOnAll)
{
    const Picture picture = Noise(900, 700);
    const std::optional<Bytes> onAll = picture.Encode(PictureFormat::Png);
    std::optional<Bytes> onOne;
    {
        const tbb::global_control oneCore(tbb::global_control::max_allowed_parallelism, 1);
        onOne = picture.Encode(PictureFormat::Png);
    }
    ASSERT_TRUE(onAll);
    ASSERT_TRUE(onOne);
    EXPECT_EQ(*onAll, *onOne);
    EXPECT_GT(ChunkNames(*onAll).size(), 3u) << "a picture of this size is deflated in several bands";
}

TEST(PngFileTest, NothingIsEncodedWithoutPixels)
{
    const std::uint8_t pixel[3] = {1, 2, 3};
    EXPECT_FALSE(EncodePng({pixel, 3, 3, 0, 1}));
    EXPECT_FALSE(EncodePng({pixel, 3, 3, 1, 0}));
    EXPECT_FALSE(EncodePng({nullptr, 3, 3, 1, 1}));
    EXPECT_FALSE(EncodePng({pixel, 3, 2, 1, 1}));
    EXPECT_TRUE(EncodePng({pixel, 3, 3, 1, 1}));
}

TEST(PngFileTest, ImageChunksDropAncillaryChunksAndRefuseDamage)
{
    const Bytes plain = *Noise(20, 10).Encode(PictureFormat::Png);
    const Bytes text = Chunk("tEXt", {'a', 0, 'b'});
    const Bytes withText = WithChunkBeforeEnd(plain, text);
    Bytes badChecksum = withText;
    badChecksum[badChecksum.size() - 12 - 1] ^= 1; // the text chunk's checksum
    Bytes unknownCritical = WithChunkBeforeEnd(plain, Chunk("ABCD", {1}));
    const struct {
        const char* what;
        Bytes file;
        std::optional<Bytes> kept;
    } cases[] = {
        {"only image chunks", plain, plain},
        {"a text chunk", withText, plain},
        {"bytes after the end", [&] { Bytes b = plain; b.push_back(0); return b; }(), plain},
        {"a damaged checksum", badChecksum, std::nullopt},
        {"an unknown critical chunk", unknownCritical, std::nullopt},
        {"cut short", Bytes(plain.begin(), plain.end() - 5), std::nullopt},
        {"not a PNG file", Bytes(plain.begin() + 1, plain.end()), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PngImageChunks(c.file), c.kept);
    }
}

TEST_F(PngFiles, AFileThatIsExactlyThePictureIsKeptAsItsPngForm)
{
    const QImage photo(QString::fromStdString((kData / "chelsea.png").string()));
    QImage palette = photo.convertToFormat(QImage::Format_Indexed8);
    QImage transparentPalette = palette;
    transparentPalette.setColor(0, qRgba(0, 0, 0, 0));
    const Bytes large = *Noise(1100, 1000).Encode(PictureFormat::Png);
    const Bytes withBadText = [&] {
        Bytes file = WithChunkBeforeEnd(EncodeWithQt(photo), Chunk("tEXt", {'a', 0, 'b'}));
        file[file.size() - 12 - 1] ^= 1;
        return file;
    }();
    // A picture over a million pixels is reduced when opened for a relief, not when decoded from a
    // project.
    const struct {
        const char* name;
        Bytes file;
        bool keptWhenOpened;
        bool keptWhenDecoded;
    } cases[] = {
        {"photo.png", ReadFile(kData / "chelsea.png"), true, true}, // with a colour profile and text
        {"grey.png", ReadFile(kData / "page.png"), true, true},
        {"palette.png", EncodeWithQt(palette), true, true},
        {"transparent-palette.png", EncodeWithQt(transparentPalette), false, false},
        {"alpha.png", ReadFile(kData / "horse.png"), false, false},
        {"16-bit.png", EncodeWithQt(photo.convertToFormat(QImage::Format_RGBX64)), false, false},
        {"reduced.png", large, false, true},
        {"damaged-text.png", withBadText, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OpenedPicture opened = OpenPictureFile(Write(c.name, c.file));
        ASSERT_TRUE(opened);
        const OpenedPicture decoded = DecodePicture(c.file, PictureFormat::Png);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(opened.png.has_value(), c.keptWhenOpened);
        EXPECT_EQ(decoded.png.has_value(), c.keptWhenDecoded);
        for (const OpenedPicture* read : {&opened, &decoded}) {
            if (!read->png)
                continue;
            EXPECT_EQ(*read->png, PngImageChunks(c.file));
            EXPECT_TRUE(SamePixels(DecodedByQt(*read->png), read->picture));
            for (const std::string& chunk : ChunkNames(*read->png))
                EXPECT_TRUE(chunk == "IHDR" || chunk == "PLTE" || chunk == "IDAT" || chunk == "IEND") << chunk;
        }
    }
}
