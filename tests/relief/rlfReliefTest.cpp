#include "relief/rlfRelief.hpp"

#include "relief/rlfRegisterClasses.hpp"
#include "util/utArchive.hpp"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// 40 x 20 cells: waves in the first tile column, one cell without data, the rest flat.
struct SampleRelief : rlfRelief {
    SampleRelief()
        : rlfRelief(40, 20, 80.0f, 10.0f)
    {
        Fill(0.0f, true);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 16; ++x)
                SetCell(x, y, -std::abs(std::sin(0.3f * static_cast<float>(x)) * static_cast<float>(y)));
        SetCell(20, 5, rlfNoData);
    }
};

PictureColour PatternAt(int x, int y)
{
    return {static_cast<std::uint8_t>(10 * x + y), static_cast<std::uint8_t>(100 + y), static_cast<std::uint8_t>(200 - x)};
}

Picture Pattern(int width, int height)
{
    Picture picture = *Picture::Create(width, height, {});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.SetPixel(x, y, PatternAt(x, y));
    return picture;
}

std::uint32_t Packed(PictureColour c) { return (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue; }

// The relief's archive fields of a given schema around a block.
Bytes Stored(std::int32_t schema, const Bytes& block, std::int32_t length)
{
    utArchive out;
    out.WriteInt32(schema);
    out.WriteUInt32(0x00405060);
    out.WriteText("wood.png");
    out.WriteFloat(1.5f);
    out.WriteFloat(-0.5f);
    out.WriteInt32(length);
    out.WriteBytes(block);
    if (schema == 2) {
        out.WriteBool(false);
        out.WriteDouble(0.75);
        out.WriteUInt32(0x00102030);
    }
    return out.StoredBytes();
}

Bytes BlockOf(const rlfHeightField& field)
{
    Bytes block(field.EncodeBlock(nullptr));
    field.EncodeBlock(block.data());
    return block;
}

std::string ReadError(const Bytes& bytes)
{
    utArchive in(bytes);
    rlfRelief relief;
    try {
        relief.Serialize(in);
    } catch (const utArchiveError& error) {
        return error.what();
    }
    return "no error";
}

} // namespace

TEST(DrawableReliefTest, ArchiveRoundTripKeepsFieldsAndCells)
{
    RegisterReliefClasses();
    RegisterReliefClasses(); // a second call changes nothing

    SampleRelief relief;
    relief.SetOrigin(3.0f, 4.0f);
    relief.SetZOffset(-0.25f);
    relief.SetMaterialColour(0x123456);
    relief.SetThickness(2.5f);
    relief.SetTop(-0.5f);
    relief.SetShaded(false);
    relief.SetTint(0.35);
    relief.SetTintColour(0xABCDEF);
    const std::filesystem::path texture = std::filesystem::path(LUMORA_TEST_DATA) / "page.png";
    ASSERT_TRUE(relief.LoadTextureFile(texture));

    utArchive out;
    out.WriteObject(&relief);
    utArchive in(out.StoredBytes());
    const std::unique_ptr<rlfRelief> read = in.ReadObject<rlfRelief>();
    ASSERT_TRUE(read);
    EXPECT_EQ(in.Remaining(), 0u);

    EXPECT_EQ(read->MaterialColour(), 0x123456u);
    EXPECT_EQ(read->TextureFileName(), relief.TextureFileName());
    EXPECT_FALSE(read->HasTexture()) << "the texture itself is not stored";
    EXPECT_EQ(read->Thickness(), 2.5f);
    EXPECT_EQ(read->Top(), -0.5f);
    EXPECT_FALSE(read->IsShaded());
    EXPECT_EQ(read->Tint(), 0.35);
    EXPECT_EQ(read->TintColour(), 0xABCDEFu);
    EXPECT_EQ(read->OriginX(), 3.0f);
    EXPECT_EQ(read->ZOffset(), -0.25f);
    ASSERT_EQ(read->Nx(), 40);
    ASSERT_EQ(read->Ny(), 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(Bits(read->GetCell(x, y)), Bits(relief.GetCell(x, y))) << x << "," << y;
    for (int tileY = 0; tileY < relief.TilesDown(); ++tileY)
        for (int tileX = 0; tileX < relief.TilesAcross(); ++tileX)
            EXPECT_EQ(read->Tile(tileX, tileY).cells != nullptr, relief.Tile(tileX, tileY).cells != nullptr)
                << "tile " << tileX << "," << tileY;
}

TEST(DrawableReliefTest, AFlatReliefIsStoredInFiveBytesPerTile)
{
    rlfRelief relief(100, 50, 0.0f, 0.0f);
    relief.Fill(0.0f, true);
    utArchive out;
    relief.Serialize(out);
    const Bytes& bytes = out.StoredBytes();
    const std::size_t blockLength = 72 + 7 * 4 * 5;
    // schema, colour, empty name, thickness, top, length, block, shaded, tint, tint colour
    ASSERT_EQ(bytes.size(), 4 + 4 + 1 + 4 + 4 + 4 + blockLength + 1 + 8 + 4);
    std::int32_t length = 0;
    std::memcpy(&length, bytes.data() + 17, sizeof length);
    EXPECT_EQ(static_cast<std::size_t>(length), blockLength);
}

TEST(DrawableReliefTest, OlderSchemasReadWithTheirDefaults)
{
    const Bytes block = BlockOf(SampleRelief());
    const struct {
        std::int32_t schema;
        bool shaded;
        double tint;
        std::uint32_t tintColour;
    } cases[] = {{0, true, 0.0, 0xFFFFFF}, {1, false, 0.2, 0xFFFFFF}, {2, false, 0.75, 0x102030}};
    for (const auto& c : cases) {
        utArchive in(Stored(c.schema, block, static_cast<std::int32_t>(block.size())));
        rlfRelief relief;
        relief.Serialize(in);
        EXPECT_EQ(in.Remaining(), 0u) << "schema " << c.schema;
        EXPECT_EQ(relief.IsShaded(), c.shaded) << "schema " << c.schema;
        EXPECT_EQ(relief.Tint(), c.tint) << "schema " << c.schema;
        EXPECT_EQ(relief.TintColour(), c.tintColour) << "schema " << c.schema;
        EXPECT_EQ(relief.MaterialColour(), 0x00405060u);
        EXPECT_EQ(relief.TextureFileName(), "wood.png");
        EXPECT_EQ(relief.Thickness(), 1.5f);
        EXPECT_EQ(relief.Top(), -0.5f);
        EXPECT_EQ(relief.Nx(), 40);
    }
}

TEST(DrawableReliefTest, UnreadableArchivesThrowTheirTexts)
{
    const Bytes block = BlockOf(SampleRelief());
    const auto size = static_cast<std::int32_t>(block.size());
    const Bytes cutInLastRecord(block.begin(), block.end() - 3);
    const Bytes headerPart(block.begin(), block.begin() + 60);
    const std::string wrongVersion = "mcToolpath::rlfDrawableRelief - wrong version";
    // A damaged grid is not reported as a shortage of memory.
    const std::string damaged = "rlfDrawableRelief::Serialize - damaged height grid";

    EXPECT_EQ(ReadError(Stored(3, block, size)), wrongVersion);
    EXPECT_EQ(ReadError(Stored(-1, block, size)), wrongVersion);
    EXPECT_EQ(ReadError(Stored(2, cutInLastRecord, size - 3)), damaged);
    EXPECT_EQ(ReadError(Stored(2, headerPart, 60)), damaged);
    EXPECT_EQ(ReadError(Stored(2, block, -5)), damaged);
    // A length past the end of the stream fails like any read past the end.
    const std::string pastTheEnd = ReadError(Stored(0, block, size + 1000));
    EXPECT_NE(pastTheEnd, "no error");
    EXPECT_NE(pastTheEnd, damaged);
}

TEST(DrawableReliefTest, BoundingBoxOfSurfaceOrBlock)
{
    rlfRelief relief(10, 5, 20.0f, 10.0f);
    relief.Fill(7.0f, true);
    relief.SetOrigin(1.0f, 2.0f);
    relief.SetZOffset(0.5f);

    relief.SetThickness(2.0f);
    relief.SetTop(0.0f);
    utBox3D box = relief.BoundingBox();
    EXPECT_DOUBLE_EQ(box.minX, 1.0);
    EXPECT_DOUBLE_EQ(box.minY, 2.0);
    EXPECT_DOUBLE_EQ(box.maxX, 21.0);
    EXPECT_DOUBLE_EQ(box.maxY, 12.0);
    EXPECT_DOUBLE_EQ(box.minZ, -2.0 - 0.00001 + 0.5);
    EXPECT_DOUBLE_EQ(box.maxZ, 0.00001 + 0.5);

    // Without thickness the heights bound it, the bottom never above 0.
    relief.SetThickness(0.0f);
    relief.SetCell(3, 3, 2.0f);
    relief.SetCell(4, 3, 5.0f);
    box = relief.BoundingBox();
    EXPECT_DOUBLE_EQ(box.minZ, -0.00001 + 0.5);
    EXPECT_DOUBLE_EQ(box.maxZ, 7.0 + 0.00001 + 0.5);

    // Every change of cells, size or placement is seen.
    relief.SetCell(0, 0, 9.0f);
    EXPECT_DOUBLE_EQ(relief.BoundingBox().maxZ, 9.0 + 0.00001 + 0.5);
    relief.SetSize(40.0f, 10.0f);
    EXPECT_DOUBLE_EQ(relief.BoundingBox().maxX, 41.0);
    relief.SetOrigin(0.0f, 0.0f);
    EXPECT_DOUBLE_EQ(relief.BoundingBox().minX, 0.0);

    relief.Fill(rlfNoData, true);
    box = relief.BoundingBox();
    EXPECT_DOUBLE_EQ(box.minZ, -0.00001 + 0.5);
    EXPECT_DOUBLE_EQ(box.maxZ, 0.00001 + 0.5);
}

TEST(DrawableReliefTest, BlockFormReachesDownByItsThickness)
{
    const struct {
        float low, thickness, expectedMin;
    } cases[] = {{-1.0f, 3.0f, -3.0f}, {-5.0f, 3.0f, -5.0f}, {-1.0f, 0.0f, -1.0f}};
    for (const auto& c : cases) {
        rlfRelief relief(4, 4, 0.0f, 0.0f);
        relief.Fill(0.0f, true);
        relief.SetCell(1, 1, c.low);
        relief.SetThickness(c.thickness);
        for (int call = 0; call < 2; ++call) { // computed, then cached
            float min = 0.0f;
            float max = 1.0f;
            ASSERT_TRUE(relief.GetZRange(min, max));
            EXPECT_EQ(min, c.expectedMin) << c.low << ", thickness " << c.thickness;
            EXPECT_EQ(max, 0.0f);
        }
    }
}

TEST(DrawableReliefTest, TextureColourOfACell)
{
    rlfRelief relief(8, 4, 0.0f, 0.0f);
    relief.SetMaterialColour(0x00112233);
    EXPECT_EQ(relief.TextureColour(3, 1), 0x00112233u);

    // A relief of twice the picture's resolution samples every pixel twice.
    const Picture picture = Pattern(4, 2);
    relief.AttachPicture(&picture);
    EXPECT_FLOAT_EQ(relief.TextureScale(), 0.5f);
    EXPECT_EQ(relief.TextureColour(3, 1), Packed(PatternAt(1, 0)));
    EXPECT_EQ(relief.TextureColour(7, 3), Packed(PatternAt(3, 1)));
    EXPECT_EQ(relief.TextureColour(0, 0), Packed(PatternAt(0, 0)));

    // The smaller of the two scales applies.
    rlfRelief square(2, 2, 0.0f, 0.0f);
    square.AttachPicture(&picture);
    EXPECT_FLOAT_EQ(square.TextureScale(), 1.0f);
    EXPECT_EQ(square.TextureColour(1, 1), Packed(PatternAt(1, 1)));

    relief.ClearTexture();
    EXPECT_EQ(relief.TextureColour(3, 1), 0x00112233u);
}

TEST(DrawableReliefTest, TextureOwnership)
{
    QTemporaryDir folder;
    const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "wood.png";
    {
        const std::vector<std::uint8_t> png = *Pattern(6, 3).Encode(PictureFormat::Png);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                    static_cast<std::streamsize>(png.size()));
    }
    const Picture picture = Pattern(2, 2);
    rlfRelief relief(6, 3, 0.0f, 0.0f);
    EXPECT_TRUE(relief.OwnsTexture());

    // A texture from a file, kept for the same path in any case.
    ASSERT_TRUE(relief.LoadTextureFile(file));
    EXPECT_EQ(relief.TextureFileName(), file.string());
    EXPECT_EQ(relief.TextureColour(5, 2), Packed(PatternAt(5, 2)));
    std::filesystem::remove(file);
    std::string upper = file.filename().string();
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    EXPECT_TRUE(relief.LoadTextureFile(file.parent_path() / upper));
    EXPECT_EQ(relief.TextureColour(5, 2), Packed(PatternAt(5, 2)));
    EXPECT_FALSE(relief.LoadTextureFile(file.parent_path() / "other.png"));
    EXPECT_FALSE(relief.HasTexture());

    // A picture of the document replaces it and is not replaced by files.
    relief.AttachPicture(&picture);
    EXPECT_FALSE(relief.OwnsTexture());
    EXPECT_TRUE(relief.TextureFileName().empty());
    EXPECT_TRUE(relief.LoadTextureFile(std::filesystem::path(LUMORA_TEST_DATA) / "page.png"));
    EXPECT_EQ(relief.TextureColour(0, 0), Packed(PatternAt(0, 0)));
    relief.ClearTexture();
    EXPECT_TRUE(relief.LoadTextureFile(std::filesystem::path(LUMORA_TEST_DATA) / "page.png"));
    EXPECT_FALSE(relief.HasTexture()) << "the plain clear keeps the relief from owning a texture";

    // Marked as owner, it loads files again; an empty path clears.
    relief.ClearTexture(true);
    EXPECT_TRUE(relief.LoadTextureFile(std::filesystem::path(LUMORA_TEST_DATA) / "page.png"));
    EXPECT_TRUE(relief.HasTexture());
    EXPECT_TRUE(relief.LoadTextureFile({}));
    EXPECT_FALSE(relief.HasTexture());
    EXPECT_EQ(relief.TextureColour(0, 0), relief.MaterialColour());
}

TEST(DrawableReliefTest, TextureFilesWhoseNamesAreNotUtf8)
{
    QTemporaryDir folder;
    const std::filesystem::path place(folder.path().toStdString());
    const std::vector<std::uint8_t> png = *Pattern(6, 3).Encode(PictureFormat::Png);
    const std::filesystem::path file = place / "bois_\xe9.png"; // Latin-1
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                static_cast<std::streamsize>(png.size()));
    rlfRelief relief(6, 3, 0.0f, 0.0f);
    ASSERT_TRUE(relief.LoadTextureFile(file));
    EXPECT_EQ(relief.TextureFileName(), file.string());
    EXPECT_EQ(relief.TextureColour(5, 2), Packed(PatternAt(5, 2)));
    std::filesystem::remove(file);
    EXPECT_TRUE(relief.LoadTextureFile(file)) << "the same name keeps the texture";
    // Another byte that is no UTF-8 either names another file.
    EXPECT_FALSE(relief.LoadTextureFile(place / "bois_\xe8.png"));
}

TEST(DrawableReliefTest, IsAVisibleRelief)
{
    rlfRelief relief(2, 2, 0.0f, 0.0f);
    const v3dDrawable& drawable = relief;
    EXPECT_TRUE(drawable.IsRelief());
    EXPECT_TRUE(drawable.IsVisible());
}
