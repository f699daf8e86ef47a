#include "SimulationTestSupport.hpp"

#include "machining/mcSimulationMonitor.hpp"
#include "machining/mcTool.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

void ExpectBox(const utBox3D& box, utVector3D low, utVector3D high)
{
    EXPECT_FLOAT_EQ(box.minX, low.x);
    EXPECT_FLOAT_EQ(box.minY, low.y);
    EXPECT_FLOAT_EQ(box.minZ, low.z);
    EXPECT_FLOAT_EQ(box.maxX, high.x);
    EXPECT_FLOAT_EQ(box.maxY, high.y);
    EXPECT_FLOAT_EQ(box.maxZ, high.z);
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
        setup.reliefTop = 0.5f;
        setup.display = &m_display;
        setup.progress = &m_progress;
        setup.refreshInterval = interval;
        setup.drawTool = drawTool;
        setup.totalLength = total;
        setup.clock = [this] { return m_now; };
        return std::make_unique<mcSimulationMonitor>(setup);
    }

    std::unique_ptr<mcTool> m_tool;
    RecordingDisplay m_display;
    RecordingProgress m_progress{50};
    std::int64_t m_now = 1000;
};

TEST_F(SimulationMonitorTest, ChangesCollectUntilTheRefreshIsDue)
{
    const auto monitor = Monitor(100, false);
    EXPECT_EQ(m_display.started, 1);

    monitor->PointChanged({10, 10, -1}, 2);
    ExpectBox(monitor->DirtyBox(), {8, 8, -1}, {12, 12, 0.5});
    m_now = 1099;
    monitor->SegmentChanged({20, 5, -3}, {30, 6, -2}, 1);
    ExpectBox(monitor->DirtyBox(), {8, 4, -3}, {31, 12, 0.5});
    EXPECT_TRUE(m_display.regions.empty());

    // Due at 1100: the whole changed region is redrawn once and forgotten.
    m_now = 1100;
    monitor->PointChanged({0, 0, 0}, 1);
    ASSERT_EQ(m_display.regions.size(), 1u);
    ExpectBox(m_display.regions[0], {-1, -1, -3}, {31, 12, 0.5});
    EXPECT_TRUE(monitor->DirtyBox().IsEmpty());

    // The next refresh is an interval later.
    m_now = 1150;
    monitor->PointChanged({40, 40, -1}, 1);
    EXPECT_EQ(m_display.regions.size(), 1u);
    m_now = 1200;
    monitor->PointChanged({41, 40, -1}, 1);
    ASSERT_EQ(m_display.regions.size(), 2u);
    ExpectBox(m_display.regions[1], {39, 39, -1}, {42, 41, 0.5});
}

TEST_F(SimulationMonitorTest, WithoutAnimationNothingIsDrawnWhileCutting)
{
    const auto monitor = Monitor(0, true);
    m_now = 5000;
    monitor->PointChanged({10, 10, -1}, 2);
    monitor->SegmentChanged({10, 10, -1}, {20, 10, -1}, 2);
    EXPECT_TRUE(monitor->DirtyBox().IsEmpty());
    monitor->Flush();
    EXPECT_TRUE(m_display.regions.empty());
    EXPECT_TRUE(m_display.tips.empty());
    EXPECT_EQ(m_display.erasures, 0);
}

TEST_F(SimulationMonitorTest, TheToolIsDrawnAtEachCutPointAndErasedByFlush)
{
    const auto monitor = Monitor(100, true);
    EXPECT_EQ(m_display.toolRadius, 3.0f); // the display knows what it draws
    monitor->PointChanged({10, 10, -1}, 2);
    monitor->PointChanged({11, 10, -1}, 2);
    monitor->PointChanged({12, 10, -1.5f}, 2);
    monitor->SegmentChanged({12, 10, -1}, {20, 10, -1}, 2); // a band draws no tool
    EXPECT_EQ(m_display.tips, (std::vector<utVector3D>{{10, 10, -1}, {11, 10, -1}, {12, 10, -1.5}}));

    monitor->Flush();
    ASSERT_EQ(m_display.regions.size(), 1u);
    ExpectBox(m_display.regions[0], {8, 8, -1.5}, {22, 12, 0.5});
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

    monitor->PointChanged({10, 10, -1}, 2);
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
