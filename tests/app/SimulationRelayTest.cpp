#include "app/Job.hpp"
#include "app/SimulationRelay.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcMoveList.hpp"
#include "machining/mcProgress.hpp"
#include "machining/mcSimulationMonitor.hpp"
#include "machining/mcSimulationPostProcessor.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolData.hpp"
#include "machining/mcToolpath.hpp"
#include "relief/rlfHeightField.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The document's thread as a queue the test runs when it likes.
class QueuedContext final : public JobContext {
public:
    std::unique_ptr<mcProgress> OpenProgress(std::string_view) override { return nullptr; }
    void PostToOwner(std::function<void()> update) override
    {
        if (atOnce)
            update();
        else
            queued.push_back(std::move(update));
    }
    void RunQueued()
    {
        std::vector<std::function<void()>> now;
        now.swap(queued);
        for (const auto& update : now)
            update();
    }
    std::vector<std::function<void()>> queued;
    bool atOnce = false; // as when the job runs on the document's thread
};

struct RecordingDisplay final : mcSimulationDisplay {
    void RedrawRegions(const std::vector<mcChangedRegion>& changed) override
    {
        regions.push_back(changed);
        if (redrawn)
            redrawn();
    }
    void RedrawAll() override {}
    void DrawTool(const utVector3D& tip) override { tips.push_back(tip); }
    void EraseTool() override { ++erasures; }
    void ShowMessage(const std::string&) override {}
    std::vector<std::vector<mcChangedRegion>> regions;
    std::vector<utVector3D> tips;
    int erasures = 0;
    std::function<void()> redrawn;
};

struct UnitGrid : rlfHeightField {
    UnitGrid(float height) : rlfHeightField(32, 32, 0.0f, 0.0f) { Fill(height, true); }
};

TEST(SimulationRelayTest, TheToolIsDrawnAtItsLatestTipOnceTheWindowGetsToIt)
{
    QueuedContext context;
    UnitGrid worked(0.0f);
    UnitGrid shown(0.0f);
    RecordingDisplay display;
    SimulationRelay relay(context, worked, shown, display);

    // The cut moves the tool far more often than the window draws: one drawing waits, with the
    // newest tip.
    for (int x = 0; x < 100; ++x)
        relay.DrawTool({double(x), 1.0, -1.0});
    ASSERT_EQ(context.queued.size(), 1u);
    context.RunQueued();
    ASSERT_EQ(display.tips.size(), 1u);
    EXPECT_EQ(display.tips[0].x, 99.0);

    // Once drawn, the next tip goes on its way again; an erasure keeps its place after it.
    relay.DrawTool({5.0, 6.0, -2.0});
    relay.EraseTool();
    ASSERT_EQ(context.queued.size(), 2u);
    context.RunQueued();
    ASSERT_EQ(display.tips.size(), 2u);
    EXPECT_EQ(display.tips[1].y, 6.0);
    EXPECT_EQ(display.erasures, 1);
}

TEST(SimulationRelayTest, RegionsReachTheShownGridAsTheWorkerCutThem)
{
    QueuedContext context;
    UnitGrid worked(0.0f);
    UnitGrid shown(0.0f);
    RecordingDisplay display;
    SimulationRelay relay(context, worked, shown, display);

    worked.SetCell(4, 5, -2.0f);
    worked.SetCell(17, 30, -1.0f);
    worked.SetCell(20, 20, -3.0f); // outside the regions: not sent
    const std::vector<mcChangedRegion> regions = {{{3, 4, 6, 7}, utBox3D({2.5, 3.5, -2}, {6.5, 7.5, 0})},
                                                  {{16, 24, 31, 31}, utBox3D({15.5, 23.5, -1}, {31.5, 31.5, 0})}};
    relay.RedrawRegions(regions);
    EXPECT_EQ(shown.GetCell(4, 5), 0.0f); // nothing before the window's thread runs the update
    context.RunQueued();
    EXPECT_EQ(shown.GetCell(4, 5), -2.0f);
    EXPECT_EQ(shown.GetCell(17, 30), -1.0f);
    EXPECT_EQ(shown.GetCell(20, 20), 0.0f);
    ASSERT_EQ(display.regions.size(), 1u); // one redraw for the refresh
    EXPECT_EQ(display.regions[0].size(), 2u);
}

// The simulation cuts raster lines at an angle, with a redraw at every retract, into a grid of 4 x 4
// blocks: at every redraw the shown grid equals the one the worker cut, cell for cell, and so it does
// at the end. Only the blocks whose cells changed are sent.
TEST(SimulationRelayTest, TheShownGridFollowsTheCutCellForCell)
{
    constexpr int kCells = 256;
    constexpr float kCell = 0.1f;
    rlfHeightField worked(kCells, kCells, kCells * kCell, kCells * kCell);
    worked.Fill(0.0f, true);
    rlfHeightField shown(kCells, kCells, kCells * kCell, kCells * kCell);
    shown.Fill(0.0f, true);

    // Five lines at 30 degrees, 4 mm apart, each cut as one level band between plunge and retract.
    mcToolpathPosData position;
    position.inMM = true;
    position.homeZ = 5.0f;
    std::vector<std::uint8_t> block(24 * mcMoveRecord::kSize);
    mcMoveWriter writer(block);
    mcPoint3F at{0.0f, 0.0f, 5.0f};
    writer.Mark(mcMoveRecord::kToolpathStart, at);
    const auto move = [&](std::int32_t kind, mcPoint3F to) {
        writer.Write(kind, at, to);
        at = to;
    };
    const float slope = std::tan(30.0f * 3.14159265f / 180.0f);
    for (int line = 0; line < 5; ++line) {
        const float y = 1.0f + 4.0f * static_cast<float>(line);
        move(mcMoveRecord::kRapid, {1.0f, y, 5.0f});
        move(mcMoveRecord::kPlunge, {1.0f, y, -0.4f});
        move(mcMoveRecord::kFeed, {24.0f, y + 23.0f * slope, -0.4f});
        move(mcMoveRecord::kRetract, {24.0f, y + 23.0f * slope, 5.0f});
    }
    writer.Mark(mcMoveRecord::kToolpathEnd, {0.0f, 0.0f, 5.0f});
    block.resize(writer.ByteCount());
    mcToolData data;
    data.diameter = 6.0;
    mcToolpath toolpath("Lines", std::make_unique<mcVBitTool>(90.0, data), position);
    toolpath.SetMoves(*mcMoveList::FromBytes(std::move(block)));
    mcMaterialBlock material;
    material.Set(true, kCells * kCell, kCells * kCell, 5.0, mcXYOrigin::LowerLeft, {0.0, 0.0}, true);

    QueuedContext context;
    context.atOnce = true;
    RecordingDisplay display;
    SimulationRelay relay(context, worked, shown, display);
    const auto differing = [&] {
        int count = 0;
        for (int y = 0; y < kCells; ++y)
            for (int x = 0; x < kCells; ++x)
                count += shown.GetCell(x, y) != worked.GetCell(x, y);
        return count;
    };
    const auto cut = [](const rlfHeightField& grid) {
        int count = 0;
        for (int y = 0; y < grid.Ny(); ++y)
            for (int x = 0; x < grid.Nx(); ++x)
                count += grid.GetCell(x, y) < 0.0f;
        return count;
    };
    // The blocks whose cells changed since the last redraw, and those the redraw was sent.
    using Blocks = std::set<std::pair<int, int>>;
    std::vector<float> before(static_cast<std::size_t>(kCells) * kCells, 0.0f);
    std::vector<Blocks> changedAtRedraws;
    std::vector<Blocks> sentAtRedraws;
    std::vector<int> differingAtRedraws;
    std::vector<int> cutAtRedraws;
    display.redrawn = [&] {
        Blocks changed;
        for (int y = 0; y < kCells; ++y)
            for (int x = 0; x < kCells; ++x) {
                float& old = before[static_cast<std::size_t>(y) * kCells + static_cast<std::size_t>(x)];
                if (worked.GetCell(x, y) != old)
                    changed.emplace(x / mcSimulationMonitor::kRegionEdge, y / mcSimulationMonitor::kRegionEdge);
                old = worked.GetCell(x, y);
            }
        changedAtRedraws.push_back(changed);
        Blocks sent;
        for (const mcChangedRegion& region : display.regions.back())
            sent.emplace(region.cells.firstColumn / mcSimulationMonitor::kRegionEdge,
                         region.cells.firstRow / mcSimulationMonitor::kRegionEdge);
        sentAtRedraws.push_back(sent);
        differingAtRedraws.push_back(differing());
        cutAtRedraws.push_back(cut(worked));
    };
    mcSimulationSetup setup;
    setup.display = &relay;
    setup.options.animatePreview = true;
    setup.options.updateEveryRetract = true;
    ASSERT_TRUE(toolpath.Simulate(worked, material, setup));

    ASSERT_GE(cutAtRedraws.size(), 5u);
    EXPECT_EQ(differingAtRedraws, std::vector<int>(differingAtRedraws.size(), 0));
    EXPECT_GT(cutAtRedraws.front(), 0);
    EXPECT_LT(cutAtRedraws.front(), cut(worked)); // a redraw in the middle of the cut
    EXPECT_EQ(differing(), 0);
    // Each redraw sends the blocks whose cells changed since the last; the square window of a point
    // or the margin of a band may reach a block next to them that the cut just missed, but the box of
    // a line's cuts (12 blocks) is never sent whole.
    for (std::size_t i = 0; i < sentAtRedraws.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(std::includes(sentAtRedraws[i].begin(), sentAtRedraws[i].end(), changedAtRedraws[i].begin(),
                                  changedAtRedraws[i].end()));
        EXPECT_LE(sentAtRedraws[i].size(), changedAtRedraws[i].size() + 1);
    }
}

} // namespace
