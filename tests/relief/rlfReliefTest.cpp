/*
 * Tests for rlfRelief: writing it to an archive and reading it back, the stored size of flat
 * tiles, reading schemas 0 to 2, the error texts for unreadable archives, the bounding box and z
 * range, and attaching a picture. The helpers build the relief's archive fields by hand. Stored
 * writes each field in turn and can give a block length that does not match the block, BlockOf
 * encodes a height field's block, and ReadError runs Serialize and returns the text of the error
 * it throws. Cells are compared by bit pattern so that -0.0 and 0.0 count as different values.
 */
#include "relief/rlfRelief.hpp"
#include "PicturePattern.hpp"

#include "relief/rlfRegisterClasses.hpp"
#include "util/utArchive.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Equal bits mean exactly the same float: sin(0) gives -0.0 for every cell at x = 0, which ==
// would accept as 0.0 but these bits keep apart.
std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// 40 x 20 cells: waves in the first tile column, one cell without data, the rest flat.
struct SampleRelief : rlfRelief {
    // The arguments give 40 by 20 cells and 80 by 10 units of size. The BoundingBox test shows
    // that the third and fourth arguments are the extent from the origin.
    SampleRelief()
        : rlfRelief(40, 20, 80.0f, 10.0f)
    {
        Fill(0.0f, true);
        // At x = 0 and at y = 0 the product is 0, so those cells store -0.0 rather than 0.0.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 16; ++x)
                SetCell(x, y, -std::abs(std::sin(0.3f * static_cast<float>(x)) * static_cast<float>(y)));
        // A no-data cell at x = 20, outside the first 16 columns, so a second tile is not flat
        // either.
        SetCell(20, 5, rlfNoData);
    }
};

// The relief's archive fields of a given schema around a block.
Bytes Stored(std::int32_t schema, const Bytes& block, std::int32_t length)
{
    // The order is schema, material colour, texture name, thickness, top, block length and block.
    // The length is its own argument so the tests can store one that does not fit the block.
    utArchive out;
    out.WriteInt32(schema);
    out.WriteUInt32(0x00405060);
    out.WriteText("wood.png");
    out.WriteFloat(1.5f);
    out.WriteFloat(-0.5f);
    out.WriteInt32(length);
    out.WriteBytes(block);
    // Only schema 2 writes shaded, tint and tint colour, so schemas 0 and 1 must supply their own
    // defaults when read.
    if (schema == 2) {
        out.WriteBool(false);
        out.WriteDouble(0.75);
        out.WriteUInt32(0x00102030);
    }
    return out.StoredBytes();
}

Bytes BlockOf(const rlfHeightField& field)
{
    // The first call with nullptr gives the number of bytes needed, and the second call fills a
    // buffer of that size.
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
    relief.SetTextureFileName("wood.png");

    utArchive out;
    out.WriteObject(&relief);
    utArchive in(out.StoredBytes());
    const std::unique_ptr<rlfRelief> read = in.ReadObject<rlfRelief>();
    ASSERT_TRUE(read);
    EXPECT_EQ(in.Remaining(), 0u);

    EXPECT_EQ(read->MaterialColour(), 0x123456u);
    EXPECT_EQ(read->TextureFileName(), "wood.png");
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
    // Whether each tile has its own cell array must also survive the round trip, not only the cell
    // values.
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
    // 100 by 50 cells make 7 tiles across and 4 down. 28 flat tiles of 5 bytes each give 140
    // bytes, plus a 72-byte header, for a block of 212 bytes.
    const std::size_t blockLength = 72 + 7 * 4 * 5;
    // schema, colour, empty name, thickness, top, length, block, shaded, tint, tint colour
    ASSERT_EQ(bytes.size(), 4 + 4 + 1 + 4 + 4 + 4 + blockLength + 1 + 8 + 4);
    std::int32_t length = 0;
    // The length field starts at byte 17: schema 4, colour 4, empty name 1, thickness 4 and top 4.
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
        // Nothing is left over, so schemas 0 and 1 read no trailing fields.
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
    // The length field still matches the shortened block, so only the cut inside the last tile
    // record can make the read fail.
    const Bytes cutInLastRecord(block.begin(), block.end() - 3);
    const Bytes headerPart(block.begin(), block.begin() + 60);
    const std::string wrongVersion = "mcToolpath::rlfDrawableRelief - wrong version";
    // A damaged grid is not reported as a shortage of memory.
    const std::string damaged = "rlfDrawableRelief::Serialize - damaged height grid";

    // A schema above 2 and a negative schema both give the version error.
    EXPECT_EQ(ReadError(Stored(3, block, size)), wrongVersion);
    EXPECT_EQ(ReadError(Stored(-1, block, size)), wrongVersion);
    EXPECT_EQ(ReadError(Stored(2, cutInLastRecord, size - 3)), damaged);
    EXPECT_EQ(ReadError(Stored(2, headerPart, 60)), damaged);
    // A negative length is reported as a damaged grid, not as a read of a negative size.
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
    // x and y run from the origin across the size: 1 to 21 and 2 to 12. z goes from top 0 down by
    // thickness 2, widened by 0.00001 on each side and raised by the z offset of 0.5.
    utBox3D box = relief.BoundingBox();
    EXPECT_DOUBLE_EQ(box.minX, 1.0);
    EXPECT_DOUBLE_EQ(box.minY, 2.0);
    EXPECT_DOUBLE_EQ(box.maxX, 21.0);
    EXPECT_DOUBLE_EQ(box.maxY, 12.0);
    EXPECT_DOUBLE_EQ(box.minZ, -2.0 - 0.00001 + 0.5);
    EXPECT_DOUBLE_EQ(box.maxZ, 0.00001 + 0.5);

    // Without thickness the heights bound it, the bottom never above 0.
    relief.SetThickness(0.0f);
    // The cells are now 7, 2 and 5. The top is the highest cell, 7, and the bottom stays at 0 even
    // though every height is above it.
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

    // With no cell holding data, the box is just 0 widened by the margin and then offset.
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
            // The starting values differ from the expected ones, so each call must overwrite both.
            float min = 0.0f;
            float max = 1.0f;
            ASSERT_TRUE(relief.GetZRange(min, max));
            EXPECT_EQ(min, c.expectedMin) << c.low << ", thickness " << c.thickness;
            EXPECT_EQ(max, 0.0f);
        }
    }
}

TEST(DrawableReliefTest, AnAttachedPictureReplacesTheTextureFileName)
{
    const Picture picture = Pattern(4, 2);
    const Picture none;
    rlfRelief relief(4, 2, 0.0f, 0.0f);
    EXPECT_EQ(relief.AttachedPicture(), nullptr);

    relief.SetTextureFileName("wood.png");
    relief.AttachPicture(&picture);
    EXPECT_EQ(relief.AttachedPicture(), &picture);
    // Attaching a picture clears the texture name that was set before.
    EXPECT_TRUE(relief.TextureFileName().empty());

    relief.SetTextureFileName("oak.png");
    relief.DetachPicture();
    EXPECT_EQ(relief.AttachedPicture(), nullptr);
    // A name set while a picture is attached does not come back after detaching.
    EXPECT_TRUE(relief.TextureFileName().empty());

    // A picture without pixels is no picture to show.
    relief.AttachPicture(&none);
    EXPECT_EQ(relief.AttachedPicture(), nullptr);
}
