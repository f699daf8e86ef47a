#include "view3d/v3dSimulationDisplay.hpp"
#include "machining/mcTool.hpp"
#include "v3dRenderTestSupport.hpp"
#include "view3d/v3dLinePainter.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

struct SimulationDisplay : v3dRenderFixture, testing::Test {
    v3dTestRelief relief = MakeFlatRelief(50, 50, 100.0f);
    std::vector<std::string> messages;
    v3dSimulationDisplay display{view, relief.item, [this](const std::string& text) { messages.push_back(text); }};

    SimulationDisplay()
    {
        relief->SetThickness(5.0f);
        scene.Add(relief.item, false);
        Open(kWidth, kHeight);
        settings.SetInlayRgb(0xC08040);
        view.PaintImage();
    }
    // Cuts a square of cells around the middle down to the bottom of the block.
    std::vector<mcChangedRegion> CutThrough()
    {
        for (int y = 20; y < 30; ++y)
            for (int x = 20; x < 30; ++x)
                relief->LowerCell(x, y, -4.9999f);
        return {{{20, 20, 29, 29}, utBox3D({40, 40, -5}, {60, 60, 0})}};
    }
};

TEST_F(SimulationDisplay, CutRegionIsRenderedAgainOnlyInShadedMode)
{
    const QPoint middle = view.WorldToPixel({50, 50, 0});
    const QPoint corner(1, 1);
    const std::uint32_t before = Pixel(middle);
    const std::uint32_t cornerBefore = Pixel(corner);
    const std::vector<mcChangedRegion> cut = CutThrough();

    view.ToggleShadedMode();
    display.RedrawRegions(cut);
    EXPECT_EQ(Pixel(middle), before);
    view.ToggleShadedMode();

    view.SetBackground(0x000000, 0x000000);
    display.RedrawRegions(cut);
    EXPECT_EQ(Pixel(middle), ExpectedBackground(view, middle.y()));
    EXPECT_EQ(Pixel(corner), cornerBefore); // outside the region the old background stays

    // After a request for a new picture (the view turned), a region drawn before the paint does not
    // pass the rest of the old picture off as new.
    view.PaintImage();
    view.RequestRedraw();
    display.RedrawRegions(cut);
    EXPECT_FALSE(view.IsBufferUpToDate());
}

TEST_F(SimulationDisplay, ToolIsDrawnWhereItCutLastAndMessagesGoToTheHandler)
{
    constexpr QRgb kPen = 0xFF000000 | v3dLinePainter::kToolOutlinePen;
    const utVector3D tip{30, 30, 0};
    // The rim of the cone, where the outline's first cut meets it: along +y at radius 4, height 4.
    const utVector3D rim{30, 34, 4};
    display.DrawTool(tip); // before the simulation starts there is no tool to draw
    EXPECT_NE(view.PaintImage().pixel(view.WorldToPixel(tip)), kPen);

    mcToolData data;
    data.diameter = 8.0;
    const mcVBitTool vbit(90.0, data);
    display.SimulationStarted(vbit);
    display.DrawTool(tip);
    QImage window = view.PaintImage();
    EXPECT_EQ(window.pixel(view.WorldToPixel(tip)), kPen);
    EXPECT_EQ(window.pixel(view.WorldToPixel(rim)), kPen);
    display.EraseTool();
    window = view.PaintImage();
    EXPECT_NE(window.pixel(view.WorldToPixel(tip)), kPen);
    EXPECT_NE(window.pixel(view.WorldToPixel(rim)), kPen);

    display.ShowMessage("done");
    EXPECT_EQ(messages, std::vector<std::string>{"done"});
}

// While the simulation cuts, the view renders at half resolution, each ray filling 2 x 2 pixels; its
// end has the whole view rendered again, as a render at full resolution leaves it.
TEST_F(SimulationDisplay, WhileTheCutRunsTheViewIsRenderedRoughlyAndInFullAtItsEnd)
{
    mcToolData data;
    data.diameter = 8.0;
    const mcVBitTool vbit(90.0, data);
    display.SimulationStarted(vbit);
    const std::vector<mcChangedRegion> cut = CutThrough();
    display.RedrawRegions(cut);
    const QRect area =
        view.PixelRectOfBox(cut[0].box)->adjusted(-1, -1, 1, 1).intersected(QRect(0, 0, kWidth, kHeight));
    const QImage rough = view.PixelBuffer()->Image().copy();
    for (int y = area.top(); y < area.bottom(); y += 2)
        for (int x = area.left(); x < area.right(); x += 2)
            ASSERT_TRUE(Pixel(x + 1, y) == Pixel(x, y) && Pixel(x, y + 1) == Pixel(x, y) &&
                        Pixel(x + 1, y + 1) == Pixel(x, y))
                << x << " " << y;

    display.SimulationEnded();
    EXPECT_FALSE(view.IsBufferUpToDate());
    view.PaintImage();
    EXPECT_TRUE(view.IsBufferUpToDate());
    const QImage sharp = view.PixelBuffer()->Image().copy();
    EXPECT_NE(sharp, rough); // the edges of the cut show at full resolution
    view.RenderReliefWindow(relief.item);
    EXPECT_EQ(view.PixelBuffer()->Image(), sharp);
}

// With an event loop the window is rendered a band of rows at a time, each turn of the loop taking
// its share, and ends as one render at once would leave it.
TEST_F(SimulationDisplay, WithAnEventLoopTheViewIsRenderedABandAtATime)
{
    int argc = 1;
    char name[] = "view3d_tests";
    char* argv[] = {name, nullptr};
    const QCoreApplication application(argc, argv);
    CutThrough();
    view.SetBackground(0x000000, 0x000000);
    const QPoint top(kWidth / 2, 1);
    const QPoint middle = view.WorldToPixel({50, 50, 0});
    const std::uint32_t topBefore = Pixel(top);
    const std::uint32_t middleBefore = Pixel(middle);

    display.RedrawAll();
    EXPECT_EQ(view.PendingRender().boundingRect(), QRect(0, 0, kWidth, kHeight));
    EXPECT_EQ(Pixel(top), topBefore); // not yet
    EXPECT_TRUE(view.RenderPending(std::chrono::milliseconds(0))); // one band, the top rows first
    EXPECT_EQ(Pixel(top), ExpectedBackground(view, top.y()));
    EXPECT_EQ(Pixel(middle), middleBefore);
    for (int turn = 0; turn < 20 && !view.PendingRender().isEmpty(); ++turn)
        QCoreApplication::processEvents();
    EXPECT_TRUE(view.PendingRender().isEmpty());
    EXPECT_EQ(Pixel(middle), ExpectedBackground(view, middle.y()));
    const QImage spread = view.PixelBuffer()->Image().copy();
    view.RenderReliefWindow(relief.item);
    EXPECT_EQ(view.PixelBuffer()->Image(), spread);

    // A relief that has left the scene is not rendered.
    display.RedrawRegions(CutThrough());
    scene.Remove(relief.item, false);
    EXPECT_FALSE(view.RenderPending());
    EXPECT_TRUE(view.PendingRender().isEmpty());
}

} // namespace
