// The preview simulation's cutting against an independent model of it: the straightforward
// cell-by-cell algorithm the preview was first written with, kept here as the reference the fast
// tile-walking, vectorised and parallel cutting must match bit for bit.

#include "SimulationTestSupport.hpp"

#include "geometry/MakeRasterLines.hpp"
#include "machining/mcContourGroupToolpath.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcReliefCutter.hpp"
#include "machining/mcReliefProjector.hpp"
#include "machining/mcSimulationPostProcessor.hpp"
#include "machining/mcTool.hpp"
#include "relief/ConvertPictureToRelief.hpp"
#include "relief/Picture.hpp"
#include "relief/rlfRelief.hpp"
#include "util/utFastSqrt.hpp"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Segment {
    mcPoint3F a;
    mcPoint3F b;
    bool startCut;
};

// The reference: every cell of the window asked through GetCell and lowered through LowerCell.
class ReferenceCutter {
public:
    ReferenceCutter(const mcTool& tool, rlfHeightField& relief)
        : m_tool(tool), m_relief(relief), m_cellSize(relief.MeanCellSize()),
          m_fiveCellsSquared((5.0f * m_cellSize) * (5.0f * m_cellSize))
    {
        // A V-bit cuts with its exact cone.
        m_isVBit = tool.Kind() == mcToolKind::VBit;
        m_slope = m_isVBit ? static_cast<const mcVBitTool&>(tool).Slope() : 0.0f;
    }

    void CutAlongSegment(const mcPoint3F& a, const mcPoint3F& b, bool startCut, float reliefTop)
    {
        const float dx = b.x - a.x;
        const float dy = b.y - a.y;
        const float dz = b.z - a.z;
        const float horizontalSquared = dx * dx + dy * dy;
        const float levelTolerance = m_tool.InMM() ? 0.001f : 0.0000393700787f;
        if (horizontalSquared <= m_fiveCellsSquared || std::fabs(dz) > levelTolerance) {
            const int steps = std::max(1, static_cast<int>(std::sqrt(horizontalSquared) / m_cellSize + 0.5f));
            const float stepX = dx / static_cast<float>(steps);
            const float stepY = dy / static_cast<float>(steps);
            const float stepZ = dz / static_cast<float>(steps);
            if (startCut && a.z < reliefTop)
                CutAtPoint(a, reliefTop);
            for (int k = 1; k < steps; ++k) {
                const auto t = static_cast<float>(k);
                CutAtPoint({a.x + t * stepX, a.y + t * stepY, a.z + t * stepZ}, reliefTop);
            }
            CutAtPoint(b, reliefTop);
            return;
        }
        if (startCut)
            CutAtPoint(a, reliefTop);
        const float radius = CutAtPoint(b, reliefTop);
        if (radius <= 0.0f)
            return;
        const float length = std::sqrt(horizontalSquared);
        const float offsetX = -dy / length * radius;
        const float offsetY = dx / length * radius;
        const int firstColumn = std::max(m_relief.ColumnOf(std::min(a.x, b.x) - std::fabs(offsetX)), 0);
        const int lastColumn = std::min(m_relief.ColumnOf(std::max(a.x, b.x) + std::fabs(offsetX)), m_relief.Nx() - 1);
        const int firstRow = std::max(m_relief.RowOf(std::min(a.y, b.y) - std::fabs(offsetY)), 0);
        const int lastRow = std::min(m_relief.RowOf(std::max(a.y, b.y) + std::fabs(offsetY)), m_relief.Ny() - 1);
        const float radiusSquared = radius * radius;
        for (int row = firstRow; row <= lastRow; ++row) {
            const float cy = m_relief.OriginY() + static_cast<float>(row) * m_relief.CellY() - a.y;
            for (int column = firstColumn; column <= lastColumn; ++column) {
                const float cx = m_relief.OriginX() + static_cast<float>(column) * m_relief.CellX() - a.x;
                const float along = cx * dx + cy * dy;
                if (along <= 0.0f || along >= horizontalSquared)
                    continue;
                const float across = cx * dy - cy * dx;
                const float distanceSquared = across * across / horizontalSquared;
                if (distanceSquared > radiusSquared)
                    continue;
                Lower(column, row, a.z + static_cast<float>(m_tool.HeightTable()->ValueAt(utFastSqrt(distanceSquared))));
            }
        }
    }

private:
    float CutAtPoint(const mcPoint3F& p, float reliefTop)
    {
        if (p.z > reliefTop)
            return 0.0f;
        const float radius = std::min(static_cast<float>(m_tool.RadiusTable()->ValueAt(reliefTop - p.z)), m_tool.Radius());
        const int halfWidth = static_cast<int>(radius / m_cellSize + 0.5f);
        const mcCellWindow window =
            mcCellWindow::Around(m_relief, m_relief.ColumnOf(p.x), m_relief.RowOf(p.y), halfWidth);
        const float radiusSquared = radius * radius;
        for (int row = window.firstRow; row <= window.lastRow; ++row) {
            const float dy = m_relief.OriginY() + static_cast<float>(row) * m_relief.CellY() - p.y;
            const float dySquared = dy * dy;
            if (dySquared > radiusSquared)
                continue;
            for (int column = window.firstColumn; column <= window.lastColumn; ++column) {
                const float dx = m_relief.OriginX() + static_cast<float>(column) * m_relief.CellX() - p.x;
                const float distanceSquared = dx * dx + dySquared;
                if (distanceSquared > radiusSquared)
                    continue;
                const float d = utFastSqrt(distanceSquared);
                Lower(column, row, p.z + (m_isVBit ? d * m_slope : static_cast<float>(m_tool.HeightTable()->ValueAt(d))));
            }
        }
        return radius;
    }

    void Lower(int column, int row, float z)
    {
        if (m_relief.GetCell(column, row) >= z)
            m_relief.LowerCell(column, row, z);
    }

    const mcTool& m_tool;
    rlfHeightField& m_relief;
    float m_cellSize;
    float m_fiveCellsSquared;
    float m_slope = 0.0f;
    bool m_isVBit = false;
};

std::unique_ptr<rlfRelief> FlatBlock(int columns, int rows, float width, float height)
{
    auto relief = std::make_unique<rlfRelief>(columns, rows, width, height);
    relief->Fill(0.0f, true);
    return relief;
}

// Cells without data: a disc around (cx, cy), in cells.
void PunchHole(rlfHeightField& relief, int cx, int cy, int radius)
{
    for (int y = std::max(cy - radius, 0); y <= std::min(cy + radius, relief.Ny() - 1); ++y)
        for (int x = std::max(cx - radius, 0); x <= std::min(cx + radius, relief.Nx() - 1); ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
                relief.SetCell(x, y, rlfNoData);
}

std::unique_ptr<rlfRelief> CopyOf(const rlfHeightField& relief)
{
    auto copy = std::make_unique<rlfRelief>(relief.Nx(), relief.Ny(), relief.SizeX(), relief.SizeY());
    copy->SetOrigin(relief.OriginX(), relief.OriginY());
    for (int y = 0; y < relief.Ny(); ++y)
        for (int x = 0; x < relief.Nx(); ++x)
            copy->SetCell(x, y, relief.GetCell(x, y));
    return copy;
}

// The segments the simulation cuts for the moves of a toolpath: rapids only below the top,
// plunges only when they move sideways, retracts only when not straight after a feed, and each
// feed continuing the feed before it.
std::vector<Segment> SimulatedSegments(const mcToolpath& toolpath, float reliefTop)
{
    std::vector<Segment> segments;
    const mcToolpathPosData& home = toolpath.PositionData();
    mcPoint3F from{home.homeX, home.homeY, home.homeZ};
    std::int32_t previous = mcMoveRecord::kToolpathStart;
    for (const mcMoveRecord& record : toolpath.Moves()) {
        const mcPoint3F& to = record.end;
        switch (record.kind) {
        case mcMoveRecord::kRapid:
            if (to.z < reliefTop || from.z < reliefTop)
                segments.push_back({from, to, true});
            break;
        case mcMoveRecord::kFeed:
            segments.push_back({from, to, previous != mcMoveRecord::kFeed});
            break;
        case mcMoveRecord::kPlunge:
            if (std::fabs(to.x - from.x) >= 0.0001f || std::fabs(to.y - from.y) >= 0.0001f)
                segments.push_back({from, to, true});
            break;
        case mcMoveRecord::kRetract:
            if (previous != mcMoveRecord::kFeed)
                segments.push_back({from, to, true});
            break;
        default:
            continue;
        }
        previous = record.kind;
        from = to;
    }
    return segments;
}

int CountDifferentCells(const rlfHeightField& got, const rlfHeightField& want)
{
    int wrong = 0;
    for (int y = 0; y < want.Ny(); ++y)
        for (int x = 0; x < want.Nx(); ++x)
            if (std::bit_cast<std::uint32_t>(got.GetCell(x, y)) != std::bit_cast<std::uint32_t>(want.GetCell(x, y)) &&
                ++wrong <= 5)
                ADD_FAILURE() << "cell (" << x << ", " << y << "): " << got.GetCell(x, y) << " instead of "
                              << want.GetCell(x, y);
    return wrong;
}

float TopOf(const rlfHeightField& relief)
{
    float bottom = 0.0f;
    float top = 0.0f;
    EXPECT_TRUE(relief.GetZRange(bottom, top));
    return top;
}

std::unique_ptr<rlfRelief> ReferenceCut(const mcTool& tool, const rlfHeightField& start,
                                                const std::vector<Segment>& segments)
{
    const float top = TopOf(start);
    auto expected = CopyOf(start);
    ReferenceCutter reference(tool, *expected);
    for (const Segment& s : segments)
        reference.CutAlongSegment(s.a, s.b, s.startCut, top);
    int lowered = 0;
    for (int y = 0; y < start.Ny(); ++y)
        for (int x = 0; x < start.Nx(); ++x)
            lowered += expected->GetCell(x, y) != start.GetCell(x, y);
    EXPECT_GT(lowered, 0) << "the case cuts nothing";
    return expected;
}

// Cuts the segments into copies of the relief with the tool, each segment at once and all of them
// queued and made together, on one thread and on two; every result must equal the reference's
// bit for bit.
void ExpectSameAsReference(const mcTool& tool, const rlfHeightField& start, const std::vector<Segment>& segments)
{
    const float top = TopOf(start);
    const auto expected = ReferenceCut(tool, start, segments);
    for (const bool queued : {false, true}) {
        for (const std::size_t threads : {1, 2}) {
            SCOPED_TRACE((queued ? "queued, " : "each at once, ") + std::to_string(threads) + " thread(s)");
            const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
            auto relief = CopyOf(start);
            mcReliefCutter cutter(tool, *relief);
            for (const Segment& s : segments) {
                cutter.CutAlongSegment(s.a, s.b, s.startCut, top);
                if (!queued)
                    cutter.FlushCuts();
            }
            cutter.FlushCuts();
            EXPECT_EQ(CountDifferentCells(*relief, *expected), 0);
        }
    }
}

// The carving toolpath of a photograph as the program makes it (depths, raster, projection), cut
// into a flat preview of twice the picture's resolution with holes without data.
TEST(mcReliefCutterTest, PhotographsCutAsTheReferenceDoes)
{
    struct Case {
        const char* file;
        double angle;
        double depth;
        double spacingFactor;
        bool crossHatch;
    };
    const Case cases[] = {
        {"astronaut.png", 60.0, 3.0, 1.0, true},
        {"chelsea.png", 90.0, 0.35, 0.5, false},
        {"horse.png", 30.0, 1.0, 1.0, false},
    };
    constexpr int kSide = 120;
    constexpr float kSize = 30.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::optional<Picture> loaded = Picture::Load(std::filesystem::path(LUMORA_TEST_DATA) / c.file);
        ASSERT_TRUE(loaded);
        const std::optional<Picture> picture = loaded->ResampledNearest(kSide, kSide);
        ASSERT_TRUE(picture);
        rlfRelief depths(kSide, kSide, kSize, kSize);
        depths.Fill(0.0f, true);
        ASSERT_TRUE(ConvertPictureToRelief(&*picture, &depths, c.depth, false, 0, 10.0));

        const mcVBitTool vbit(c.angle, Data(6.35, true));
        const double spacing = 2.0 * vbit.RadiusAtHeight(c.depth, true) * c.spacingFactor;
        const auto lines = MakeCarvingRaster(utBox2D({0.0, 0.0}, {kSize, kSize}), spacing, 30.0, c.crossHatch);
        mcReliefProjector projector;
        ASSERT_TRUE(lines && projector.Init(&vbit, &depths, true, nullptr));
        const auto carved = projector.ProjectLines(lines.get(), 0.02, 5.0f, 1.0);
        ASSERT_TRUE(carved);
        mcMaterialBlock material;
        material.Set(true, kSize, kSize, 10.0, mcXYOrigin::LowerLeft, {0.0, 0.0}, true);
        mcToolpathPosData position;
        position.safeZGap = 5.0;
        position.startZGap = 5.0;
        position.homeZ = 5.0f;
        const mcContourGroupToolpath toolpath("Photo", vbit.CopyInUnits(true), mcToolpathDepths({0.0}), true, position,
                                              carved.get(), material);

        auto preview = FlatBlock(2 * kSide, 2 * kSide, kSize, kSize);
        preview->SetThickness(10.0f);
        PunchHole(*preview, 60, 170, 25);
        PunchHole(*preview, 0, 0, 9);
        const std::vector<Segment> segments = SimulatedSegments(toolpath, TopOf(*preview));
        ExpectSameAsReference(*toolpath.Tool(), *preview, segments);

        // The whole simulation, its cuts queued between progress reports.
        const auto expected = ReferenceCut(*toolpath.Tool(), *preview, segments);
        for (const std::size_t threads : {1, 2}) {
            SCOPED_TRACE("simulated on " + std::to_string(threads) + " thread(s)");
            const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
            auto simulated = CopyOf(*preview);
            simulated->SetThickness(10.0f);
            RecordingProgress progress;
            mcSimulationSetup setup;
            setup.progress = &progress;
            setup.options.animatePreview = false;
            ASSERT_TRUE(toolpath.Simulate(*simulated, material, setup));
            EXPECT_EQ(CountDifferentCells(*simulated, *expected), 0);
            EXPECT_EQ(progress.positions.back(), 100);
        }
    }
}

// Hand-made moves where the fast paths have their edges: a tool wider than the block, cuts across
// and beyond its borders, tile boundaries, level bands, holes without data, curved tools through
// the height table, inch units, and a relief placed away from the origin.
TEST(mcReliefCutterTest, AdversarialCutsAsTheReferenceDoes)
{
    const std::vector<Segment> crossings = {
        {{-3, -3, -2}, {23, 13, -2}, true},     // level, corner to corner, beyond both ends
        {{10, -4, -1}, {10, 14, -1}, true},     // level, across the block's height
        {{-2, 5, -0.5f}, {22, 5.05f, -0.5f}, true},
        {{0, 0, 1}, {20, 10, -3}, true},        // sloped from above the top
        {{15.9f, 0, -0.7f}, {16.1f, 9.99f, -0.7f}, false},
        {{3.2f, 3.2f, -0.3f}, {3.4f, 3.3f, -0.3f}, true}, // short: sampled
        {{19.95f, 9.95f, -4}, {19.95f, 9.95f, -0.1f}, true}, // vertical at the far corner
        {{-0.05f, 4, -1.2f}, {-0.05f, 8, -0.2f}, true},       // along the left edge
        {{1.6f, 1.6f, -0.05f}, {18.4f, 1.6f, -0.05f}, true},  // level along a tile row boundary
    };
    struct Case {
        std::string name;
        std::unique_ptr<mcTool> tool;
        int columns;
        int rows;
        float width;
        float height;
        float scale; // of the moves and the block: 1/25.4 for an inch job
        bool holes;
    };
    std::vector<Case> cases;
    cases.push_back({"V-bit", std::make_unique<mcVBitTool>(90.0, Data(6.0, true)), 200, 100, 20, 10, 1, true});
    cases.push_back({"V-bit wider than the block", std::make_unique<mcVBitTool>(150.0, Data(60.0, true)), 37, 19, 20,
                     10, 1, false});
    cases.push_back({"ball nose", std::make_unique<mcBallNoseTool>(Data(3.0, true)), 161, 83, 20, 10, 1, true});
    cases.push_back({"end mill", std::make_unique<mcEndMillTool>(Data(2.0, true)), 200, 100, 20, 10, 1, false});
    cases.push_back({"engraving", std::make_unique<mcEngravingTool>(60.0, 0.5, Data(4.0, true)), 133, 67, 20, 10, 1,
                     true});
    cases.push_back({"inch V-bit", mcVBitTool(60.0, Data(6.0, true)).CopyInUnits(false), 200, 100, 20, 10,
                     1.0f / 25.4f, true});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.tool);
        auto block = FlatBlock(c.columns, c.rows, c.width * c.scale, c.height * c.scale);
        if (c.holes) {
            PunchHole(*block, c.columns / 2, c.rows / 2, 7);
            PunchHole(*block, c.columns - 1, 0, 12);
        }
        std::vector<Segment> segments = crossings;
        for (Segment& s : segments)
            for (mcPoint3F* p : {&s.a, &s.b})
                *p = {p->x * c.scale, p->y * c.scale, p->z * c.scale};
        ExpectSameAsReference(*c.tool, *block, segments);
    }

    // A relief placed away from the origin, with a sloping surface.
    const mcVBitTool vbit(60.0, Data(6.0, true));
    auto placed = FlatBlock(150, 90, 15, 9);
    placed->SetOrigin(-4.3f, 2.7f);
    for (int y = 0; y < placed->Ny(); ++y)
        for (int x = 0; x < placed->Nx(); ++x)
            placed->SetCell(x, y, -0.01f * static_cast<float>(x + y));
    std::vector<Segment> moved = crossings;
    for (Segment& s : moved)
        for (mcPoint3F* p : {&s.a, &s.b})
            *p = {p->x - 4.3f, p->y + 2.7f, p->z};
    ExpectSameAsReference(vbit, *placed, moved);
}

// Who watches the cutting hears of every cut that lowered a cell, in order and once the relief has
// dropped its cached range; cuts above the top or into cells without data are not told, and cuts
// discarded are never made.
TEST(mcReliefCutterTest, TheHandlerHearsOfTheCutsThatLoweredCells)
{
    const auto relief = FlatBlock(200, 100, 20, 10);
    PunchHole(*relief, 150, 70, 15);
    const float top = TopOf(*relief);
    const mcVBitTool vbit(90.0, Data(6.0, true));
    std::vector<mcReliefCutter::Cut> heard;
    std::vector<float> lowestWhenHeard;
    mcReliefCutter cutter(vbit, *relief, [&](const mcReliefCutter::Cut& cut) {
        heard.push_back(cut);
        float lowest = 0.0f;
        float highest = 0.0f;
        EXPECT_TRUE(relief->GetZRange(lowest, highest));
        lowestWhenHeard.push_back(lowest);
    });

    cutter.CutAlongSegment({2, 8, 0.5f}, {3, 8, 0.5f}, true, top); // above the top
    EXPECT_EQ(cutter.QueuedCells(), 0);
    cutter.CutAlongSegment({5, 5, -1}, {15, 5, -1}, true, top); // level: both ends and a band
    cutter.CutAlongSegment({15, 7, -0.2f}, {15, 7, -0.1f}, false, top); // inside the hole
    EXPECT_GT(cutter.QueuedCells(), 0);
    cutter.FlushCuts();
    EXPECT_EQ(cutter.QueuedCells(), 0);

    ASSERT_EQ(heard.size(), 3u);
    const mcPoint3F start{5, 5, -1};
    const mcPoint3F end{15, 5, -1};
    EXPECT_FALSE(heard[0].band);
    EXPECT_EQ(heard[0].a, start);
    EXPECT_FALSE(heard[1].band);
    EXPECT_EQ(heard[1].a, end);
    EXPECT_TRUE(heard[2].band);
    EXPECT_EQ(heard[2].a, start);
    EXPECT_EQ(heard[2].b, end);
    for (const mcReliefCutter::Cut& cut : heard)
        EXPECT_NEAR(cut.radius, 1.0f, 1e-4f); // a 90 degree cone 1 mm deep
    EXPECT_EQ(lowestWhenHeard, std::vector<float>(3, -1.0f));

    // Cuts queued and then discarded leave the relief as it was.
    const auto before = CopyOf(*relief);
    cutter.CutAlongSegment({2, 2, -2}, {18, 3, -0.5f}, true, top);
    EXPECT_GT(cutter.QueuedCells(), 0);
    cutter.DiscardCuts();
    EXPECT_EQ(cutter.QueuedCells(), 0);
    cutter.FlushCuts();
    EXPECT_EQ(heard.size(), 3u);
    EXPECT_EQ(CountDifferentCells(*relief, *before), 0);
}

} // namespace
