#include "relief/rlfHeightField.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// A grid of one unit per cell whose cells all hold one height.
struct FilledField : rlfHeightField {
    FilledField(int nx, int ny, float height)
        : rlfHeightField(nx, ny, 0.0f, 0.0f)
    {
        Fill(height, true);
    }
};

} // namespace

TEST(HeightFieldTest, TileCountsAlwaysAddOneSpareTile)
{
    const struct {
        int nx, ny, across, down;
    } cases[] = {{15, 15, 1, 1}, {16, 16, 2, 2}, {17, 17, 2, 2}, {256, 1, 17, 1}, {1, 256, 1, 17}, {32, 48, 3, 4}};
    for (const auto& c : cases) {
        const rlfHeightField field(c.nx, c.ny, 0.0f, 0.0f);
        ASSERT_TRUE(field.HasTiles());
        EXPECT_EQ(field.TilesAcross(), c.across) << c.nx << "x" << c.ny;
        EXPECT_EQ(field.TilesDown(), c.down) << c.nx << "x" << c.ny;
    }
}

TEST(HeightFieldTest, InitMakesAGridWithoutData)
{
    rlfHeightField field;
    EXPECT_FALSE(field.HasTiles());
    ASSERT_TRUE(field.Init(20, 10, 40.0f, 5.0f));
    EXPECT_EQ(field.Nx(), 20);
    EXPECT_EQ(field.Ny(), 10);
    EXPECT_FLOAT_EQ(field.CellX(), 2.0f);
    EXPECT_FLOAT_EQ(field.CellY(), 0.5f);
    EXPECT_FLOAT_EQ(field.MeanCellSize(), 1.25f);
    EXPECT_EQ(field.OriginX(), 0.0f);
    EXPECT_EQ(field.ZOffset(), 0.0f);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(Bits(field.GetCell(x, y)), Bits(rlfNoData));
    float min = 0.0f;
    float max = 0.0f;
    EXPECT_FALSE(field.GetZRange(min, max));

    // A size of 0 or less becomes one unit per cell.
    ASSERT_TRUE(field.Init(4, 2, 0.0f, -1.0f));
    EXPECT_FLOAT_EQ(field.SizeX(), 4.0f);
    EXPECT_FLOAT_EQ(field.SizeY(), 2.0f);
    EXPECT_FLOAT_EQ(field.CellX(), 1.0f);

    // SetSize keeps the cells and changes the pitch.
    field.SetCell(3, 1, 7.0f);
    field.SetSize(8.0f, 1.0f);
    EXPECT_FLOAT_EQ(field.CellX(), 2.0f);
    EXPECT_FLOAT_EQ(field.CellY(), 0.5f);
    EXPECT_EQ(field.GetCell(3, 1), 7.0f);

    // A new Init starts afresh.
    ASSERT_TRUE(field.Init(4, 2, 0.0f, 0.0f));
    EXPECT_EQ(Bits(field.GetCell(3, 1)), Bits(rlfNoData));
}

TEST(HeightFieldTest, InitRefusesGridsThatCannotBe)
{
    const struct {
        int nx, ny;
    } cases[] = {{0, 5}, {5, 0}, {-3, 5}, {40000, 40000}};
    for (const auto& c : cases) {
        rlfHeightField field;
        EXPECT_FALSE(field.Init(c.nx, c.ny, 1.0f, 1.0f)) << c.nx << "x" << c.ny;
        EXPECT_FALSE(field.HasTiles());
        EXPECT_EQ(field.Nx(), 0);
    }
}

TEST(HeightFieldTest, TilesStayConstantUntilADifferentHeightIsWritten)
{
    FilledField field(40, 20, 3.0f);
    field.SetCell(1, 1, 3.0f);
    EXPECT_FALSE(field.Tile(0, 0).cells) << "writing the constant keeps the tile constant";

    field.SetCell(1, 1, 4.0f);
    ASSERT_TRUE(field.Tile(0, 0).cells);
    EXPECT_EQ(field.GetCell(1, 1), 4.0f);
    EXPECT_EQ(field.GetCell(15, 15), 3.0f);
    EXPECT_FALSE(field.Tile(1, 0).cells);
    EXPECT_EQ(field.GetCell(16, 0), 3.0f);

    field.Fill(5.0f, false);
    EXPECT_TRUE(field.Tile(0, 0).cells) << "filling without release keeps the arrays";
    EXPECT_EQ(field.GetCell(1, 1), 5.0f);
    EXPECT_EQ(field.GetCell(30, 19), 5.0f);

    field.Fill(6.0f, true);
    EXPECT_FALSE(field.Tile(0, 0).cells);
    EXPECT_EQ(field.GetCell(1, 1), 6.0f);
}

TEST(HeightFieldTest, SetRowWritesTileByTileAndKeepsUnchangedTilesConstant)
{
    FilledField field(40, 20, 3.0f);
    std::vector<float> row(40, 3.0f);
    row[20] = -1.0f;
    row[39] = rlfNoData;
    field.SetRow(17, row);
    EXPECT_FALSE(field.Tile(0, 1).cells) << "a tile whose cells keep its height stays constant";
    ASSERT_TRUE(field.Tile(1, 1).cells);
    ASSERT_TRUE(field.Tile(2, 1).cells);
    for (int x = 0; x < 40; ++x) {
        EXPECT_EQ(Bits(field.GetCell(x, 17)), Bits(row[x])) << x;
        EXPECT_EQ(field.GetCell(x, 16), 3.0f) << "other rows of the tile keep the constant " << x;
    }

    // A short row leaves the rest of the grid's row; a longer one stops at the grid's edge.
    field.SetRow(17, std::vector<float>(18, 7.0f));
    EXPECT_EQ(field.GetCell(17, 17), 7.0f);
    EXPECT_EQ(field.GetCell(18, 17), 3.0f);
    EXPECT_EQ(field.GetCell(20, 17), -1.0f);
    field.SetRow(0, std::vector<float>(64, 2.0f));
    EXPECT_EQ(field.GetCell(39, 0), 2.0f);
    EXPECT_EQ(field.Tile(2, 0).Cell(8), 3.0f) << "the spare cells beyond the grid stay";
}

// A part of a row from a column inside a tile: the cells before and after it keep their heights,
// a tile it leaves as it was stays constant, and the grid's edge stops it.
TEST(HeightFieldTest, SetRowFromAColumnWritesOnlyItsCells)
{
    FilledField field(40, 20, 3.0f);
    std::vector<float> part(20, 3.0f);
    part[0] = -1.0f;  // column 13
    part[3] = -2.0f;  // column 16, the next tile
    field.SetRow(5, part, 13);
    for (int x = 0; x < 40; ++x) {
        const float expected = x == 13 ? -1.0f : x == 16 ? -2.0f : 3.0f;
        EXPECT_EQ(field.GetCell(x, 5), expected) << x;
    }
    EXPECT_FALSE(field.Tile(2, 0).cells) << "columns 32 and on keep their height: no array";

    field.SetRow(6, std::vector<float>(10, 9.0f), 35);
    EXPECT_EQ(field.GetCell(34, 6), 3.0f);
    EXPECT_EQ(field.GetCell(39, 6), 9.0f);
    EXPECT_EQ(field.Tile(2, 0).Cell(6 * rlfHeightField::kTileEdge + 8), 3.0f) << "the spare cells beyond the grid stay";
}

// Parts of rows read back what the cells hold, over constant tiles and arrays alike, from any column
// to the grid's edge; cells past the edge are left as they were.
TEST(HeightFieldTest, GetRowReadsWhatTheCellsHold)
{
    FilledField field(40, 20, 3.0f);
    field.SetCell(13, 5, -1.0f);
    field.SetCell(16, 5, rlfNoData);
    field.SetCell(39, 5, -2.0f);
    struct Case {
        int firstColumn;
        std::size_t length;
    };
    for (const Case& c : {Case{0, 40}, Case{13, 20}, Case{15, 2}, Case{17, 5}, Case{35, 10}}) {
        std::vector<float> heights(c.length, 42.0f);
        field.GetRow(5, heights, c.firstColumn);
        for (std::size_t i = 0; i < c.length; ++i) {
            const int x = c.firstColumn + static_cast<int>(i);
            EXPECT_EQ(Bits(heights[i]), Bits(x < 40 ? field.GetCell(x, 5) : 42.0f)) << c.firstColumn << " " << x;
        }
    }
}

TEST(HeightFieldTest, TilesOfOneGridTakeTheirArraysFromManyThreadsAtOnce)
{
    // Every tile row written by its own thread: each tile gets an array of its own and nothing is lost.
    FilledField field(64, 128, 0.0f);
    std::vector<std::thread> writers;
    for (int tileY = 0; tileY < field.TilesDown(); ++tileY) {
        writers.emplace_back([&field, tileY] {
            for (int tileX = 0; tileX < field.TilesAcross(); ++tileX)
                field.WritableCells(field.Tile(tileX, tileY))[tileX] = static_cast<float>(tileY * 100 + tileX);
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    for (int tileY = 0; tileY < field.TilesDown(); ++tileY) {
        for (int tileX = 0; tileX < field.TilesAcross(); ++tileX) {
            const rlfTile& tile = field.Tile(tileX, tileY);
            for (int i = 0; i < rlfTile::kCellCount; ++i)
                ASSERT_EQ(tile.Cell(i), i == tileX ? static_cast<float>(tileY * 100 + tileX) : 0.0f)
                    << tileX << " " << tileY << " " << i;
        }
    }
}

TEST(HeightFieldTest, ArithmeticLeavesNoDataExactlyAlone)
{
    FilledField field(40, 20, 2.0f);
    field.SetCell(0, 0, rlfNoData);
    field.SetCell(17, 17, 4.0f);
    rlfHeightField sparse(40, 20, 0.0f, 0.0f); // no data but one cell
    sparse.SetCell(0, 0, 1.0f);

    for (rlfHeightField* f : {static_cast<rlfHeightField*>(&field), &sparse}) {
        f->OffsetHeights(1.5f);
        f->ScaleHeights(-2.0f);
    }
    EXPECT_EQ(Bits(field.GetCell(0, 0)), Bits(rlfNoData));
    EXPECT_EQ(field.GetCell(1, 1), -7.0f);
    EXPECT_EQ(field.GetCell(17, 17), -11.0f);
    EXPECT_EQ(field.GetCell(20, 3), -7.0f); // a constant tile
    EXPECT_EQ(sparse.GetCell(0, 0), -5.0f);
    EXPECT_EQ(Bits(sparse.GetCell(5, 5)), Bits(rlfNoData));   // same tile, array
    EXPECT_EQ(Bits(sparse.GetCell(30, 10)), Bits(rlfNoData)); // constant tile
}

TEST(HeightFieldTest, RangeOfTheDataWithTheMinimumNeverAboveZero)
{
    const float none = rlfNoData;
    const struct {
        std::vector<float> heights;
        bool found;
        float min, max;
    } cases[] = {
        {{2.0f, 5.0f, 3.0f}, true, 0.0f, 5.0f},
        {{-3.0f, -1.0f, -2.0f}, true, -3.0f, -1.0f},
        {{-3.0f, none, 4.0f}, true, -3.0f, 4.0f},
        {{none, none}, false, 0.0f, 0.0f},
        {{}, false, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        rlfHeightField field(20, 20, 0.0f, 0.0f);
        for (std::size_t i = 0; i < c.heights.size(); ++i)
            field.SetCell(static_cast<int>(i) * 7, static_cast<int>(i) * 3, c.heights[i]);
        float min = 99.0f;
        float max = 99.0f;
        ASSERT_EQ(field.GetZRange(min, max), c.found) << ::testing::PrintToString(c.heights);
        if (c.found) {
            EXPECT_EQ(min, c.min);
            EXPECT_EQ(max, c.max);
        }
    }
}

TEST(HeightFieldTest, RangeFollowsEveryChange)
{
    FilledField field(17, 17, -1.0f);
    float min = 0.0f;
    float max = 0.0f;
    ASSERT_TRUE(field.GetZRange(min, max));
    EXPECT_EQ(min, -1.0f);

    field.SetCell(16, 16, -4.0f);
    ASSERT_TRUE(field.GetZRange(min, max));
    EXPECT_EQ(min, -4.0f);
    EXPECT_TRUE(field.LowerCell(3, 3, -6.0f));
    ASSERT_TRUE(field.GetZRange(min, max));
    EXPECT_EQ(min, -6.0f);
    field.OffsetHeights(10.0f);
    ASSERT_TRUE(field.GetZRange(min, max));
    EXPECT_EQ(min, 0.0f);
    EXPECT_EQ(max, 9.0f);

    // The spare tiles past the grid hold the filled value but no cells.
    field.Fill(-7.0f, true);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 17; ++x)
            field.SetCell(x, y, -2.0f);
    ASSERT_TRUE(field.GetZRange(min, max));
    EXPECT_EQ(min, -2.0f);
    EXPECT_EQ(max, -2.0f);
}

TEST(HeightFieldTest, LowerCellOnlyCuts)
{
    const struct {
        float cell, z;
        bool lowered;
        float after;
    } cases[] = {
        {5.0f, 6.0f, false, 5.0f},
        {5.0f, 5.0f, true, 5.0f},
        {5.0f, 3.0f, true, 3.0f},
        {rlfNoData, -100.0f, false, rlfNoData},
    };
    for (const auto& c : cases) {
        FilledField field(20, 20, c.cell);
        EXPECT_EQ(field.LowerCell(4, 4, c.z), c.lowered) << c.cell << " to " << c.z;
        EXPECT_EQ(Bits(field.GetCell(4, 4)), Bits(c.after));
        EXPECT_EQ(field.GetCell(5, 4), c.cell);
    }
}

TEST(HeightFieldTest, SampleAtBlendsTowardsTheNeighboursOnTheSideOfThePoint)
{
    // Cells 2 units wide and 1 deep from (10, 20); height x + 10 y; cell (3, 1) without data.
    rlfHeightField field(4, 3, 8.0f, 3.0f);
    field.SetOrigin(10.0f, 20.0f);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            field.SetCell(x, y, static_cast<float>(x + 10 * y));
    field.SetCell(3, 1, rlfNoData);

    const struct {
        double u, v; // in cells from the origin
        float expected;
    } cases[] = {
        {1.0, 1.0, 11.0f},
        {1.25, 1.0, (11.25f + 11.0f) / 2},  // along x only
        {1.0, 1.5, (21.0f + 16.0f) / 2},    // rounds to row 2, blends back towards row 1
        {0.75, 0.75, (10.75f + 8.5f) / 2},  // both fractions negative
        {3.4, 2.0, 23.0f},                  // last column and row: nothing to blend with
        {2.25, 1.0, 12.0f},                 // the x neighbour has no data: y alone
        {2.0, 1.0, 12.0f},                  // even with a fraction of 0
        {3.0, 1.0, rlfNoData},              // the cell itself has no data
        {4.0, 0.0, rlfNoData},              // outside
        {-2.0, 1.0, rlfNoData},
        {0.0, 3.0, rlfNoData},
    };
    for (const auto& c : cases) {
        const float sample = field.SampleAt(10.0 + 2.0 * c.u, 20.0 + c.v);
        EXPECT_EQ(Bits(sample), Bits(c.expected)) << "at " << c.u << ", " << c.v << ": " << sample;
    }
}

TEST(HeightFieldTest, CellNormals)
{
    utVector3D normal(0.0, 0.0, 0.0);
    FilledField flat(5, 5, 1.0f);
    for (const auto& [x, y] : {std::pair{0, 2}, {4, 2}, {2, 0}, {2, 4}})
        EXPECT_FALSE(flat.CellNormal(x, y, true, normal)) << x << "," << y;
    ASSERT_TRUE(flat.CellNormal(2, 2, false, normal));
    EXPECT_EQ(normal, utVector3D(0.0, 0.0, 1.0));
    flat.SetCell(2, 2, rlfNoData);
    EXPECT_FALSE(flat.CellNormal(2, 2, true, normal));

    // Rising 0.5 per cell of 2 units along x: tangents (4, 0, 1) and (0, 1, 0).
    rlfHeightField slopeX(5, 5, 10.0f, 5.0f);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            slopeX.SetCell(x, y, 0.5f * static_cast<float>(x));
    ASSERT_TRUE(slopeX.CellNormal(2, 2, false, normal));
    EXPECT_EQ(normal, utVector3D(-1.0, 0.0, 4.0));
    ASSERT_TRUE(slopeX.CellNormal(2, 2, true, normal));
    EXPECT_NEAR(normal.x, -1.0 / std::sqrt(17.0), 1e-12);
    EXPECT_NEAR(normal.z, 4.0 / std::sqrt(17.0), 1e-12);

    // Rising 1 per cell along y: tangents (1, 0, 0) and (0, 2, 2).
    rlfHeightField slopeY(5, 5, 0.0f, 0.0f);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            slopeY.SetCell(x, y, static_cast<float>(y));
    ASSERT_TRUE(slopeY.CellNormal(2, 2, false, normal));
    EXPECT_EQ(normal, utVector3D(0.0, -2.0, 2.0));
}

TEST(HeightFieldTest, CellNormalNextToNoData)
{
    // Height x; the right neighbour of cell (2, 2) has no data.
    rlfHeightField field(5, 5, 0.0f, 0.0f);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            field.SetCell(x, y, static_cast<float>(x));
    field.SetCell(3, 2, rlfNoData);
    utVector3D normal(0.0, 0.0, 0.0);

    // Without a cached range the centre stands in and the span shrinks: tangent (1, 0, 1).
    ASSERT_TRUE(field.CellNormal(2, 2, false, normal));
    EXPECT_EQ(normal, utVector3D(-1.0, 0.0, 1.0));

    // With a cached range the minimum (0) stands in: tangent (2, 0, -1).
    float min = 0.0f;
    float max = 0.0f;
    ASSERT_TRUE(field.GetZRange(min, max));
    ASSERT_TRUE(field.CellNormal(2, 2, false, normal));
    EXPECT_EQ(normal, utVector3D(1.0, 0.0, 2.0));
}

TEST(HeightFieldTest, MarchLineFindsTheFirstCellReachingTheRay)
{
    // Floor at 0 with a wall of height 8 in column 6.
    FilledField field(10, 5, 0.0f);
    for (int y = 0; y < 5; ++y)
        field.SetCell(6, y, 8.0f);

    const struct {
        const char* what;
        int x0, y0;
        float z0;
        int x1, y1;
        float z1;
        float height;
        int hitX, hitY;
    } cases[] = {
        {"descending onto the wall", 0, 2, 10.0f, 9, 2, 1.0f, 8.0f, 6, 2},
        {"the other way", 9, 2, 10.0f, 0, 2, 1.0f, 8.0f, 6, 2},
        {"over everything", 0, 2, 20.0f, 9, 2, 11.0f, rlfNoData, -1, -1},
        {"from outside the grid", -3, 2, 10.0f, 9, 2, -2.0f, 8.0f, 6, 2},
        {"slanting", 0, 0, 10.0f, 9, 4, 1.0f, 8.0f, 6, 3},
        {"down to the floor", 0, 0, 3.0f, 5, 0, -2.0f, 0.0f, 3, 0},
        {"a single cell, whatever its height", 4, 2, 100.0f, 4, 2, 100.0f, 0.0f, 4, 2},
        {"a single cell outside", 20, 2, 0.0f, 20, 2, 0.0f, rlfNoData, -1, -1},
    };
    for (const auto& c : cases) {
        int hitX = -1;
        int hitY = -1;
        const float height = field.MarchLine(c.x0, c.y0, c.z0, c.x1, c.y1, c.z1, hitX, hitY);
        EXPECT_EQ(Bits(height), Bits(c.height)) << c.what;
        EXPECT_EQ(hitX, c.hitX) << c.what;
        EXPECT_EQ(hitY, c.hitY) << c.what;
    }

    // Cells without data are passed through.
    field.SetCell(3, 0, rlfNoData);
    int hitX = -1;
    int hitY = -1;
    EXPECT_EQ(field.MarchLine(0, 0, 3.0f, 5, 0, -2.0f, hitX, hitY), 0.0f);
    EXPECT_EQ(hitX, 4);
}

TEST(HeightFieldTest, RemoveWasteTakesOnlyPiecesCutFree)
{
    // 'M' material that stays, 'w' material cut free that goes, '.' cut through, 'x' without data.
    // Pieces are 4-connected: cells touching at a corner only are apart.
    struct Case {
        const char* name;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"a photo carving whose grooves nowhere cut a piece free keeps everything",
         {"MMMMMMMMMM",
          "M..M..MM.M",
          "MM.M.MM..M",
          "M..MMMM.MM",
          "MMMMxxMMMM",
          "MMMMMMMMMM"}},
        {"islands cut free inside the carving go, also one touching the carving at a corner only",
         {"MMMMMMMMMMMM",
          "M....MMMMMMM",
          "M.ww.MMM...M",
          "M.ww.MMM.w.M",
          "M....MM...MM",
          "MMMMMM.w.MMM",
          "MMMMMMM.MMMM"}},
        {"pieces split by a cut through but still held by the edge of the block stay",
         {"MMMM.MMMMM",
          "MMMM.MMMMM",
          "MM...M...M",
          "MM.w.M.x.M",
          "MM...M...M",
          "MMMM.MMMMM"}},
        {"a carving cut free from the edge all round is the largest piece and stays",
         {"..........",
          ".MMMMMMMM.",
          ".MM...MMM.",
          ".MM.w.MMM.",
          ".MM...MMM.",
          ".MMMMMMMM.",
          ".........."}},
        {"a carving cut out of a thinner frame stays with the frame",
         {"MMMMMMMMMMMMMM",
          "M............M",
          "M.MMMMMMMMMM.M",
          "M.MMMMMMMMMM.M",
          "M.MMMMMM..MM.M",
          "M.MMMMM.w.MM.M",
          "M.MMMMMM..MM.M",
          "M.MMMMMMMMMM.M",
          "M.MMMMMMMMMM.M",
          "M.MMMMMMMMMM.M",
          "M............M",
          "MMMMMMMMMMMMMM"}},
    };
    for (const Case& c : cases) {
        const int ny = static_cast<int>(c.rows.size());
        const int nx = static_cast<int>(c.rows[0].size());
        rlfHeightField field(nx, ny, 0.0f, 0.0f);
        const auto heightOf = [](char cell) { return cell == 'x' ? rlfNoData : cell == '.' ? 0.5f : 5.0f; };
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                field.SetCell(x, y, heightOf(c.rows[y][x]));

        ASSERT_TRUE(field.RemoveWaste(1.0f, -99.0f)) << c.name;
        for (int y = 0; y < ny; ++y) {
            for (int x = 0; x < nx; ++x) {
                const char cell = c.rows[y][x];
                EXPECT_EQ(Bits(field.GetCell(x, y)), Bits(cell == 'w' ? -99.0f : heightOf(cell)))
                    << c.name << ": " << x << "," << y << " '" << cell << "'";
            }
        }
    }
}

TEST(HeightFieldTest, RemoveWasteFollowsLongWindingPieces)
{
    // A serpentine of raised rows joined at alternate ends winds from one cell on the border through
    // the whole grid and stays, down to its far end; single raised cells below it are cut free.
    const int n = 1000;
    const int lastRow = n - 4;
    FilledField field(n, n, 0.0f);
    for (int y = 0; y <= lastRow; y += 2) {
        for (int x = 1; x < n - 1; ++x)
            field.SetCell(x, y, 5.0f);
        if (y < lastRow)
            field.SetCell((y / 2) % 2 == 0 ? n - 2 : 1, y + 1, 5.0f);
    }
    field.SetCell(0, 0, 5.0f); // the one link to the border
    const std::pair<int, int> loose[] = {{n / 2, n - 2}, {n / 3, n - 2}};
    for (const auto& [x, y] : loose)
        field.SetCell(x, y, 5.0f);

    ASSERT_TRUE(field.RemoveWaste(1.0f, rlfNoData));
    for (const int x : {1, n / 2, n - 2}) {
        EXPECT_EQ(field.GetCell(x, lastRow), 5.0f) << x;
        EXPECT_EQ(field.GetCell(x, n / 2), 5.0f) << x;
    }
    EXPECT_EQ(field.GetCell(n / 2, n / 2 + 1), 0.0f);
    for (const auto& [x, y] : loose)
        EXPECT_EQ(Bits(field.GetCell(x, y)), Bits(rlfNoData)) << x << "," << y;
}

TEST(HeightFieldTest, SwapCellsExchangesTheHeightsOfGridsOfTheSameCounts)
{
    FilledField cut(40, 24, 5.0f);
    cut.SetCell(3, 4, -2.0f);
    cut.SetCell(39, 23, -1.0f);
    FilledField shown(40, 24, 5.0f);
    float low = 0.0f;
    float high = 0.0f;
    ASSERT_TRUE(shown.GetZRange(low, high));
    EXPECT_EQ(low, 0.0f); // the minimum is never above 0

    ASSERT_TRUE(shown.SwapCells(cut));
    EXPECT_EQ(shown.GetCell(3, 4), -2.0f);
    EXPECT_EQ(shown.GetCell(39, 23), -1.0f);
    EXPECT_EQ(shown.GetCell(20, 10), 5.0f);
    EXPECT_EQ(cut.GetCell(3, 4), 5.0f);
    // The cached range was dropped with the old heights.
    ASSERT_TRUE(shown.GetZRange(low, high));
    EXPECT_EQ(low, -2.0f);
    // Both keep working as grids: a write lands in the cells now held.
    shown.SetCell(0, 0, -3.0f);
    cut.SetCell(0, 0, 1.0f);
    EXPECT_EQ(shown.GetCell(0, 0), -3.0f);
    EXPECT_EQ(cut.GetCell(0, 0), 1.0f);

    FilledField other(40, 25, 5.0f);
    EXPECT_FALSE(shown.SwapCells(other));
    EXPECT_EQ(shown.GetCell(3, 4), -2.0f);
    EXPECT_EQ(other.GetCell(3, 4), 5.0f);
}
