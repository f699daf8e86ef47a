#include "SimulationTestSupport.hpp"

#include "machining/mcSimulationMonitor.hpp"
#include "machining/mcTool.hpp"
#include "relief/rlfHeightField.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Block = std::pair<int, int>; // column and row of a block of cells

// The blocks of the regions, in their order.
std::vector<Block> BlocksOf(const std::vector<mcChangedRegion>& regions)
{
    std::vector<Block> blocks;
    for (const mcChangedRegion& region : regions)
        blocks.emplace_back(region.cells.firstColumn / mcSimulationMonitor::kRegionEdge,
                            region.cells.firstRow / mcSimulationMonitor::kRegionEdge);
    return blocks;
}

class SimulationMonitorTest : public ::testing::Test {
protected:
    SimulationMonitorTest()
    {
        mcToolData data;
        data.diameter = 6.0;
        m_tool = std::make_unique<mcVBitTool>(90.0, data);
    }

    std::unique_ptr<mcSimulationMonitor> Monitor(int interval, bool drawTool, double total = 200.0)
    {
        mcSimulationMonitor::Setup setup;
        setup.tool = m_tool.get();
        setup.relief = &m_relief;
        setup.reliefTop = 0.5f;
        setup.display = &m_display;
        setup.progress = &m_progress;
        setup.refreshInterval = interval;
        setup.drawTool = drawTool;
        setup.totalLength = total;
        setup.clock = [this] { return m_now; };
        return std::make_unique<mcSimulationMonitor>(setup);
    }

    // The footprint of a point cut at p, halfWidth cells about its cell.
    mcReliefCutter::Cut Point(mcPoint3F p, int halfWidth) const
    {
        return {p, p, static_cast<float>(halfWidth),
                mcCellWindow::Around(m_relief, m_relief.ColumnOf(p.x), m_relief.RowOf(p.y), halfWidth), false};
    }
    // The band of a level move, its window the move's box widened by the radius.
    mcReliefCutter::Cut Band(mcPoint3F a, mcPoint3F b, float radius) const
    {
        const mcCellWindow window{m_relief.ColumnOf(std::min(a.x, b.x) - radius),
                                  m_relief.RowOf(std::min(a.y, b.y) - radius),
                                  m_relief.ColumnOf(std::max(a.x, b.x) + radius),
                                  m_relief.RowOf(std::max(a.y, b.y) + radius)};
        return {a, b, radius, window, true};
    }

    // 256 x 200 cells of 1 unit from the origin: 4 x 4 blocks, the last row of them 8 cells high.
    rlfHeightField m_relief{256, 200, 256.0f, 200.0f};
    std::unique_ptr<mcTool> m_tool;
    RecordingDisplay m_display;
    RecordingProgress m_progress{50};
    std::int64_t m_now = 1000;
};

TEST_F(SimulationMonitorTest, ChangedBlocksCollectUntilTheRefreshIsDue)
{
    const auto monitor = Monitor(100, false);
    EXPECT_EQ(m_display.started, 1);

    monitor->CutMade(Point({10, 10, -1}, 2));
    monitor->CutMade(Point({64, 196, -3}, 2)); // across two blocks, clipped to the last row of cells
    monitor->CutMade(Point({12, 11, -2}, 2));  // the first block again, deeper
    m_now = 1099;
    monitor->CutsMade();
    EXPECT_TRUE(m_display.regions.empty());

    const std::vector<mcChangedRegion> changed = monitor->ChangedRegions();
    EXPECT_EQ(BlocksOf(changed), (std::vector<Block>{{0, 0}, {0, 3}, {1, 3}}));
    // Each region's box holds its cells' squares, from its lowest cut to the relief's top.
    const utBox3D& first = changed[0].box;
    EXPECT_EQ(first.minX, -0.5);
    EXPECT_EQ(first.maxX, 63.5);
    EXPECT_EQ(first.minY, -0.5);
    EXPECT_EQ(first.maxY, 63.5);
    EXPECT_EQ(first.minZ, -2.0);
    EXPECT_EQ(first.maxZ, 0.5);
    EXPECT_EQ(changed[1].cells.lastRow, 199);
    EXPECT_EQ(changed[2].box.minX, 63.5);
    EXPECT_EQ(changed[2].box.maxY, 199.5);
    EXPECT_EQ(changed[2].box.minZ, -3.0);

    // Due at 1100: the changed blocks are redrawn once and forgotten.
    m_now = 1100;
    monitor->CutsMade();
    ASSERT_EQ(m_display.regions.size(), 1u);
    EXPECT_EQ(BlocksOf(m_display.regions[0]), BlocksOf(changed));
    EXPECT_TRUE(monitor->ChangedRegions().empty());

    // The next refresh is an interval later, and starts clean.
    m_now = 1150;
    monitor->CutMade(Point({200, 100, -1}, 1));
    monitor->CutsMade();
    EXPECT_EQ(m_display.regions.size(), 1u);
    m_now = 1200;
    monitor->CutsMade();
    ASSERT_EQ(m_display.regions.size(), 2u);
    EXPECT_EQ(BlocksOf(m_display.regions[1]), (std::vector<Block>{{3, 1}}));
    EXPECT_EQ(m_display.regions[1][0].box.minZ, -1.0);
}

// A band at an angle crosses 6 of the 12 blocks of its box: only those are redrawn.
TEST_F(SimulationMonitorTest, ABandMarksTheBlocksItCrosses)
{
    const auto monitor = Monitor(100, false);
    monitor->CutMade(Band({10, 10, -1}, {250, 130, -1}, 2));
    std::vector<Block> blocks = BlocksOf(monitor->ChangedRegions());
    std::sort(blocks.begin(), blocks.end());
    EXPECT_EQ(blocks, (std::vector<Block>{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 1}, {3, 2}}));

    // A band along a row of cells, and one down a column.
    const auto straight = Monitor(100, false);
    straight->CutMade(Band({5, 70, -1}, {100, 70, -1}, 3));
    straight->CutMade(Band({200, 5, -1}, {200, 100, -1}, 3));
    blocks = BlocksOf(straight->ChangedRegions());
    std::sort(blocks.begin(), blocks.end());
    EXPECT_EQ(blocks, (std::vector<Block>{{0, 1}, {1, 1}, {3, 0}, {3, 1}}));
}

TEST_F(SimulationMonitorTest, WithoutAnimationNothingIsDrawnWhileCutting)
{
    const auto monitor = Monitor(0, true);
    m_now = 5000;
    monitor->CutMade(Point({10, 10, -1}, 2));
    monitor->CutMade(Band({10, 10, -1}, {20, 10, -1}, 2));
    monitor->CutsMade();
    EXPECT_TRUE(monitor->ChangedRegions().empty());
    monitor->Flush();
    EXPECT_TRUE(m_display.regions.empty());
    EXPECT_TRUE(m_display.tips.empty());
    EXPECT_EQ(m_display.erasures, 0);
}

TEST_F(SimulationMonitorTest, TheToolIsDrawnWhereTheLastPointWasCutAndErasedByFlush)
{
    const auto monitor = Monitor(100, true);
    EXPECT_EQ(m_display.toolRadius, 3.0f); // the display knows what it draws
    monitor->CutMade(Point({10, 10, -1}, 2));
    monitor->CutMade(Point({11, 10, -1}, 2));
    monitor->CutMade(Point({12, 10, -1.5f}, 2));
    monitor->CutMade(Band({12, 10, -1}, {20, 10, -1}, 2)); // a band draws no tool
    EXPECT_TRUE(m_display.tips.empty()); // not before the cuts made together have all been told
    monitor->CutsMade();
    EXPECT_EQ(m_display.tips, (std::vector<utVector3D>{{12, 10, -1.5}}));
    monitor->CutsMade(); // no new cut, no new drawing
    EXPECT_EQ(m_display.tips.size(), 1u);

    monitor->Flush();
    ASSERT_EQ(m_display.regions.size(), 1u);
    EXPECT_EQ(BlocksOf(m_display.regions[0]), (std::vector<Block>{{0, 0}}));
    EXPECT_EQ(m_display.erasures, 1);
    monitor->Flush(); // nothing left to redraw or erase
    EXPECT_EQ(m_display.regions.size(), 1u);
    EXPECT_EQ(m_display.erasures, 1);
}

TEST_F(SimulationMonitorTest, ProgressIsShownWhenThePercentChangesAndCancelFlushes)
{
    const auto monitor = Monitor(100, true);
    EXPECT_TRUE(monitor->ReportProgress(1.0));   // 0 %
    EXPECT_TRUE(monitor->ReportProgress(1.9));   // still 0 %
    EXPECT_TRUE(monitor->ReportProgress(40.0));  // 20 %
    EXPECT_EQ(m_progress.positions, (std::vector<int>{0, 20}));

    monitor->CutMade(Point({10, 10, -1}, 2));
    monitor->CutsMade();
    EXPECT_FALSE(monitor->ReportProgress(100.0)); // 50 %: Cancel was pressed
    EXPECT_EQ(m_display.regions.size(), 1u);
    EXPECT_EQ(m_display.erasures, 1);
}

TEST_F(SimulationMonitorTest, NoFeedLengthCountsAsOne)
{
    const auto monitor = Monitor(0, false, 0.0);
    EXPECT_TRUE(monitor->ReportProgress(0.25));
    EXPECT_EQ(m_progress.positions, (std::vector<int>{25}));
}

TEST_F(SimulationMonitorTest, TheDisplayHearsTheEnd)
{
    Monitor(0, false).reset();
    EXPECT_EQ(m_display.started, 1);
    EXPECT_EQ(m_display.ended, 1);
}

} // namespace
