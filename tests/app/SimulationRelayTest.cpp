#include "app/Job.hpp"
#include "app/SimulationRelay.hpp"
#include "machining/mcProgress.hpp"
#include "relief/rlfHeightField.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The document's thread as a queue the test runs when it likes.
class QueuedContext final : public JobContext {
public:
    std::unique_ptr<mcProgress> OpenProgress(std::string_view) override { return nullptr; }
    void PostToOwner(std::function<void()> update) override { queued.push_back(std::move(update)); }
    void RunQueued()
    {
        std::vector<std::function<void()>> now;
        now.swap(queued);
        for (const auto& update : now)
            update();
    }
    std::vector<std::function<void()>> queued;
};

struct RecordingDisplay final : mcSimulationDisplay {
    void RedrawRegion(const utBox3D& box) override { regions.push_back(box); }
    void RedrawAll() override {}
    void DrawTool(const utVector3D& tip) override { tips.push_back(tip); }
    void EraseTool() override { ++erasures; }
    void ShowMessage(const std::string&) override {}
    std::vector<utBox3D> regions;
    std::vector<utVector3D> tips;
    int erasures = 0;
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

TEST(SimulationRelayTest, ARegionReachesTheShownGridAsTheWorkerCutIt)
{
    QueuedContext context;
    UnitGrid worked(0.0f);
    UnitGrid shown(0.0f);
    RecordingDisplay display;
    SimulationRelay relay(context, worked, shown, display);

    worked.SetCell(4, 5, -2.0f);
    worked.SetCell(20, 20, -3.0f); // outside the region: not sent
    utBox3D region;
    region.Include(3.0, 4.0, -2.0);
    region.Include(6.0, 7.0, 0.0);
    relay.RedrawRegion(region);
    EXPECT_EQ(shown.GetCell(4, 5), 0.0f); // nothing before the window's thread runs the update
    context.RunQueued();
    EXPECT_EQ(shown.GetCell(4, 5), -2.0f);
    EXPECT_EQ(shown.GetCell(20, 20), 0.0f);
    ASSERT_EQ(display.regions.size(), 1u);
}

} // namespace
