#include "SimulationTestSupport.hpp"

#include "machining/mcMaterialBlock.hpp"
#include "machining/mcSimulationPostProcessor.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolpath.hpp"
#include "relief/rlfHeightField.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace {

struct Move {
    std::int32_t kind;
    mcPoint3F to;
};

// 20 x 10 mm of flat material at height 0, 0.1 mm cells.
constexpr int kColumns = 200;
constexpr int kRows = 100;
constexpr float kCell = 0.1f;

std::unique_ptr<rlfHeightField> FlatRelief()
{
    auto relief = std::make_unique<rlfHeightField>(kColumns, kRows, kColumns * kCell, kRows * kCell);
    relief->Fill(0.0f, true);
    return relief;
}

// A toolpath that starts at home (0, 0, 5) and makes the given moves.
std::unique_ptr<mcToolpath> Toolpath(const std::vector<Move>& moves, std::unique_ptr<mcTool> tool,
                                     bool inMM = true, float scale = 1.0f)
{
    mcToolpathPosData position;
    position.inMM = inMM;
    position.homeX = 0.0f;
    position.homeY = 0.0f;
    position.homeZ = 5.0f * scale;
    const auto scaled = [scale](const mcPoint3F& p) { return mcPoint3F{p.x * scale, p.y * scale, p.z * scale}; };

    std::vector<std::uint8_t> block((moves.size() + 2) * mcMoveRecord::kSize);
    mcMoveWriter writer(block);
    mcPoint3F at{position.homeX, position.homeY, position.homeZ};
    writer.Mark(mcMoveRecord::kToolpathStart, at);
    for (const Move& move : moves) {
        writer.Write(move.kind, at, scaled(move.to));
        at = scaled(move.to);
    }
    writer.Mark(mcMoveRecord::kToolpathEnd, {position.homeX, position.homeY, position.homeZ});
    auto toolpath = std::make_unique<mcToolpath>("Test", std::move(tool), position);
    toolpath->SetMoves(*mcMoveList::FromBytes(std::move(block)));
    return toolpath;
}

std::unique_ptr<mcTool> VBit90() { return std::make_unique<mcVBitTool>(90.0, Data(6.0, true)); }

mcMaterialBlock Material()
{
    mcMaterialBlock block;
    block.Set(true, 20.0, 10.0, 5.0, mcXYOrigin::LowerLeft, {0.0, 0.0}, true);
    return block;
}

mcSimulationSetup Quiet()
{
    mcSimulationSetup setup;
    setup.options.animatePreview = false;
    return setup;
}

float Distance2D(float x, float y, const mcPoint3F& p) { return std::hypot(x - p.x, y - p.y); }

// Distance from (x, y) to the segment a-b in the plane.
float DistanceToSegment(float x, float y, const mcPoint3F& a, const mcPoint3F& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(x - (a.x + t * dx), y - (a.y + t * dy));
}

// Compares every cell with the expected surface.
void ExpectSurface(const rlfHeightField& relief, const std::function<float(float, float)>& expected, float tolerance)
{
    int wrong = 0;
    for (int row = 0; row < relief.Ny(); ++row) {
        for (int column = 0; column < relief.Nx(); ++column) {
            const float x = relief.OriginX() + column * relief.CellX();
            const float y = relief.OriginY() + row * relief.CellY();
            const float want = expected(x, y);
            const float got = relief.GetCell(column, row);
            if (std::fabs(got - want) > tolerance && ++wrong <= 5)
                ADD_FAILURE() << "cell (" << column << ", " << row << "): " << got << " instead of " << want;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A 90 degree V-bit rises one unit per unit of radius: the groove of a level move at depth 1 is the
// cone swept along it, 2 mm wide at the surface.
TEST(mcSimulationTest, LevelMoveCutsTheSweptCone)
{
    const mcPoint3F start{5, 5, -1};
    const mcPoint3F end{15, 5, -1};
    const auto toolpath = Toolpath({{mcMoveRecord::kRapid, {5, 5, 5}},
                                    {mcMoveRecord::kPlunge, start},
                                    {mcMoveRecord::kFeed, end},
                                    {mcMoveRecord::kRetract, {15, 5, 5}}},
                                   VBit90());
    const auto relief = FlatRelief();
    ASSERT_TRUE(toolpath->Simulate(*relief, Material(), Quiet()));
    ExpectSurface(*relief,
                  [&](float x, float y) { return std::min(0.0f, -1.0f + DistanceToSegment(x, y, start, end)); },
                  2e-3f);
    EXPECT_FLOAT_EQ(relief->GetCell(100, 50), -1.0f);
    EXPECT_LT(relief->GetCell(100, 59), 0.0f); // 0.9 mm beside the line
    EXPECT_EQ(relief->GetCell(100, 61), 0.0f); // 1.1 mm beside it
}

// A sloped move is cut at one point per cell: never deeper than the cone swept continuously along it,
// and short of it by no more than the step between samples allows.
TEST(mcSimulationTest, SlopedMoveFollowsTheSweptCone)
{
    const mcPoint3F start{5, 5, -0.5f};
    const mcPoint3F end{15, 6, -2};
    const auto toolpath = Toolpath({{mcMoveRecord::kRapid, {5, 5, 5}},
                                    {mcMoveRecord::kPlunge, start},
                                    {mcMoveRecord::kFeed, end}},
                                   VBit90());
    const auto relief = FlatRelief();
    ASSERT_TRUE(toolpath->Simulate(*relief, Material(), Quiet()));

    const auto envelope = [&](float x, float y) {
        float lowest = 0.0f;
        for (int k = 0; k <= 2000; ++k) {
            const float t = k / 2000.0f;
            const mcPoint3F p{start.x + t * (end.x - start.x), start.y + t * (end.y - start.y),
                              start.z + t * (end.z - start.z)};
            lowest = std::min(lowest, p.z + Distance2D(x, y, p));
        }
        return lowest;
    };
    int cut = 0;
    for (int row = 20; row < 90; ++row) {
        for (int column = 20; column < 180; ++column) {
            const float x = column * kCell;
            const float y = row * kCell;
            const float got = relief->GetCell(column, row);
            const float want = envelope(x, y);
            EXPECT_GE(got, want - 2e-3f) << column << ", " << row;
            EXPECT_LE(got, want + 0.08f) << column << ", " << row;
            cut += got < 0.0f;
        }
    }
    EXPECT_GT(cut, 1000);
    EXPECT_NEAR(relief->GetCell(150, 60), -2.0f, 1e-4f);
}

TEST(mcSimulationTest, MovesAboveTheReliefCutNothing)
{
    const auto toolpath = Toolpath({{mcMoveRecord::kRapid, {5, 5, 5}},
                                    {mcMoveRecord::kPlunge, {5, 5, 0.5f}},
                                    {mcMoveRecord::kFeed, {15, 5, 0.5f}},
                                    {mcMoveRecord::kFeed, {15, 8, 0.2f}},
                                    {mcMoveRecord::kRapid, {2, 2, 5}}},
                                   VBit90());
    const auto relief = FlatRelief();
    ASSERT_TRUE(toolpath->Simulate(*relief, Material(), Quiet()));
    ExpectSurface(*relief, [](float, float) { return 0.0f; }, 0.0f);
}

// Driven move by move: a plunge straight down cuts nothing, the feed after it cuts its start. Cuts
// are queued between progress reports, so the relief is looked at after End.
TEST(mcSimulationTest, VerticalPlungeLeavesTheCutToTheNextFeed)
{
    const auto toolpath = Toolpath({{mcMoveRecord::kFeed, {5, 5, -1}}}, VBit90());
    mcToolpathOutputInfo info;
    ASSERT_TRUE(toolpath->FillOutputInfo(info, Material()));
    const auto relief = FlatRelief();
    const auto begin = [&] {
        auto simulation = mcSimulationPostProcessor::Create(*toolpath, *relief, Quiet());
        EXPECT_NE(simulation, nullptr);
        EXPECT_TRUE(simulation && simulation->Begin(info, toolpath.get()));
        return simulation;
    };

    const auto plunged = begin();
    ASSERT_NE(plunged, nullptr);
    EXPECT_TRUE(plunged->Move({mcMoveKind::Rapid, 5, 5, 5}, true));
    EXPECT_TRUE(plunged->Move({mcMoveKind::Plunge, 5, 5, -1}, false));
    EXPECT_TRUE(plunged->End());
    EXPECT_EQ(relief->GetCell(50, 50), 0.0f);
    EXPECT_EQ(plunged->CutLength(), 0.0);

    const auto simulation = begin();
    ASSERT_NE(simulation, nullptr);
    EXPECT_TRUE(simulation->Move({mcMoveKind::Rapid, 5, 5, 5}, true));
    EXPECT_TRUE(simulation->Move({mcMoveKind::Plunge, 5, 5, -1}, false));
    EXPECT_TRUE(simulation->Move({mcMoveKind::Feed, 5.2, 5, -1}, false));
    EXPECT_NEAR(simulation->CutLength(), 0.2, 1e-6);
    EXPECT_FALSE(simulation->Move({mcMoveKind::None, 6, 5, -1}, false));
    EXPECT_EQ(simulation->MoveCount(), 3);
    EXPECT_TRUE(simulation->End());
    EXPECT_NEAR(relief->GetCell(50, 50), -1.0f, 1e-5f);
    EXPECT_NEAR(relief->GetCell(52, 50), -1.0f, 1e-5f);
}

TEST(mcSimulationTest, CancelStopsWithTheReliefPartlyCut)
{
    // Ten level lines 1 mm apart; Cancel is pressed at 30 % of the feed length.
    std::vector<Move> moves;
    for (int line = 0; line < 10; ++line) {
        const float y = 0.5f + line;
        moves.push_back({mcMoveRecord::kRapid, {2, y, 5}});
        moves.push_back({mcMoveRecord::kPlunge, {2, y, -0.3f}});
        moves.push_back({mcMoveRecord::kFeed, {18, y, -0.3f}});
        moves.push_back({mcMoveRecord::kRetract, {18, y, 5}});
    }
    const auto toolpath = Toolpath(moves, VBit90());
    const auto relief = FlatRelief();
    RecordingProgress progress(30);
    mcSimulationSetup setup = Quiet();
    setup.progress = &progress;
    EXPECT_FALSE(toolpath->Simulate(*relief, Material(), setup));

    EXPECT_GE(progress.positions.back(), 30);
    EXPECT_FLOAT_EQ(relief->GetCell(100, 5), -0.3f);  // the first line
    EXPECT_FLOAT_EQ(relief->GetCell(100, 25), -0.3f); // the third
    EXPECT_EQ(relief->GetCell(100, 55), 0.0f);        // the sixth was never reached
    EXPECT_EQ(relief->GetCell(100, 95), 0.0f);
}

TEST(mcSimulationTest, TheDisplayIsRedrawnAsTheOptionsSay)
{
    const std::vector<Move> moves = {{mcMoveRecord::kRapid, {5, 5, 5}},
                                     {mcMoveRecord::kPlunge, {5, 5, -1}},
                                     {mcMoveRecord::kFeed, {15, 5, -1}}};
    struct Case {
        bool animate;
        bool everyRetract;
        bool showTime;
        int fullRedraws;
        bool regions;
    };
    const Case cases[] = {
        {false, true, false, 1, false}, // not animated: one redraw at the end
        {true, false, false, 1, true},
        {true, true, true, 0, true},    // animated: the last cut region is redrawn at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.animate + 2 * c.everyRetract);
        const auto toolpath = Toolpath(moves, VBit90());
        const auto relief = FlatRelief();
        RecordingDisplay display;
        mcSimulationSetup setup;
        setup.display = &display;
        setup.options.animatePreview = c.animate;
        setup.options.updateEveryRetract = c.everyRetract;
        setup.options.displaySimulationTime = c.showTime;
        ASSERT_TRUE(toolpath->Simulate(*relief, Material(), setup));
        EXPECT_EQ(display.started, 1);
        EXPECT_EQ(display.ended, 1);
        EXPECT_EQ(display.fullRedraws, c.fullRedraws);
        EXPECT_EQ(!display.regions.empty(), c.regions);
        EXPECT_EQ(display.erasures, c.animate ? 1 : 0); // the tool drawn last goes
        ASSERT_EQ(display.messages.size(), c.showTime ? 1u : 0u);
        if (c.showTime) {
            EXPECT_EQ(display.messages[0].rfind(" Time taken = ", 0), 0u) << display.messages[0];
        }
    }
}

// An inch toolpath cut with a millimetre tool: the tool is copied into inches first.
TEST(mcSimulationTest, TheToolCutsInTheToolpathsUnits)
{
    const float inch = 1.0f / 25.4f;
    const auto toolpath = Toolpath({{mcMoveRecord::kRapid, {5, 5, 5}},
                                    {mcMoveRecord::kPlunge, {5, 5, -1}},
                                    {mcMoveRecord::kFeed, {15, 5, -1}}},
                                   VBit90(), false, inch);
    auto relief = std::make_unique<rlfHeightField>(kColumns, kRows, kColumns * kCell * inch, kRows * kCell * inch);
    relief->Fill(0.0f, true);
    RecordingDisplay display;
    mcSimulationSetup setup = Quiet();
    setup.display = &display;
    ASSERT_TRUE(toolpath->Simulate(*relief, Material(), setup));
    // The display draws the tool in the toolpath's units too.
    EXPECT_FALSE(display.toolInMM);
    EXPECT_NEAR(display.toolRadius, 3.0f * inch, 1e-6);
    EXPECT_NEAR(relief->GetCell(100, 50), -inch, 1e-6);
    EXPECT_NEAR(relief->GetCell(100, 55), -0.5f * inch, 2e-4);
    EXPECT_EQ(relief->GetCell(100, 61), 0.0f);
}

TEST(mcSimulationTest, NothingIsSimulatedWithoutToolOrCells)
{
    const std::vector<Move> moves = {{mcMoveRecord::kFeed, {5, 5, -1}}};
    const auto relief = FlatRelief();
    EXPECT_FALSE(Toolpath(moves, nullptr)->Simulate(*relief, Material(), Quiet()));
    rlfHeightField empty;
    EXPECT_FALSE(Toolpath(moves, VBit90())->Simulate(empty, Material(), Quiet()));
}

} // namespace

namespace {

// Runs the toolpath through a simulation of its own and answers how many moves it cut.
std::int64_t CutsOf(const mcToolpath& toolpath, rlfHeightField& relief)
{
    auto simulation = mcSimulationPostProcessor::Create(toolpath, relief, Quiet());
    EXPECT_NE(simulation, nullptr);
    if (!simulation)
        return -1;
    EXPECT_TRUE(toolpath.Run(Material(), *simulation));
    simulation->End();
    return simulation->CutCount();
}

} // namespace

// A crafted toolpath going over the same long moves many times cuts each of them once, and carves
// what going over them once carves.
TEST(mcSimulationTest, LongMovesRepeatedAreCutOnce)
{
    const mcPoint3F corner{1, 1, -1};
    const mcPoint3F across{19, 9, -0.5f}; // sloped: cut one point per cell
    const mcPoint3F level{19, 1, -1};     // level: cut as one band
    std::vector<Move> moves{{mcMoveRecord::kRapid, {1, 1, 5}}, {mcMoveRecord::kPlunge, corner}};
    constexpr int kTrips = 2000;
    for (int i = 0; i < kTrips; ++i) {
        moves.push_back({mcMoveRecord::kFeed, across});
        moves.push_back({mcMoveRecord::kFeed, corner});
        moves.push_back({mcMoveRecord::kFeed, level});
        moves.push_back({mcMoveRecord::kFeed, corner});
    }
    const auto many = Toolpath(moves, VBit90());
    const auto once = Toolpath(std::vector<Move>(moves.begin(), moves.begin() + 2 + 4), VBit90());
    const auto manyRelief = FlatRelief();
    const auto onceRelief = FlatRelief();
    EXPECT_LE(CutsOf(*many, *manyRelief), 6);
    EXPECT_EQ(CutsOf(*once, *onceRelief), 4);
    ExpectSurface(*manyRelief, [&](float x, float y) {
        return onceRelief->GetCell(static_cast<int>(std::lround(x / kCell)), static_cast<int>(std::lround(y / kCell)));
    }, 0.0f);
}
