#include "view3d/v3dSimulationDisplay.hpp"
#include "v3dRenderTestSupport.hpp"
#include "view3d/v3dLinePainter.hpp"

#include <gtest/gtest.h>

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

struct SimulationDisplay : v3dRenderFixture, testing::Test {
    std::unique_ptr<rlfRelief> relief = MakeFlatRelief(50, 50, 100.0f);
    std::vector<std::string> messages;
    v3dSimulationDisplay display{view, *relief, [this](const std::string& text) { messages.push_back(text); },
                                 [] { return std::vector<utVector3D>{{-2, 0, 4}, {0, 0, 0}, {2, 0, 4}}; }};

    SimulationDisplay()
    {
        relief->SetThickness(5.0f);
        scene.Add(*relief, false);
        Open(kWidth, kHeight);
        settings.SetInlayRgb(0xC08040);
        view.PaintImage();
    }
    // Cuts a square of cells around the middle down to the bottom of the block.
    utBox3D CutThrough()
    {
        for (int y = 20; y < 30; ++y)
            for (int x = 20; x < 30; ++x)
                relief->LowerCell(x, y, -4.9999f);
        return utBox3D({40, 40, -5}, {60, 60, 0});
    }
};

TEST_F(SimulationDisplay, CutRegionIsRenderedAgainOnlyInShadedMode)
{
    const QPoint middle = view.WorldToPixel({50, 50, 0});
    const QPoint corner(1, 1);
    const std::uint32_t before = Pixel(middle);
    const std::uint32_t cornerBefore = Pixel(corner);
    const utBox3D cut = CutThrough();

    view.ToggleShadedMode();
    display.RedrawRegion(cut);
    EXPECT_EQ(Pixel(middle), before);
    view.ToggleShadedMode();

    view.SetBackground(0x000000, 0x000000);
    display.RedrawRegion(cut);
    EXPECT_EQ(Pixel(middle), ExpectedBackground(view, middle.y()));
    EXPECT_EQ(Pixel(corner), cornerBefore); // outside the region the old background stays
}

TEST_F(SimulationDisplay, ToolIsDrawnWhereItCutLastAndMessagesGoToTheHandler)
{
    display.DrawTool({30, 30, 0});
    QImage window = view.PaintImage();
    EXPECT_EQ(window.pixel(view.WorldToPixel({30, 30, 0})), 0xFF000000 | v3dLinePainter::kToolOutlinePen);
    display.EraseTool();
    window = view.PaintImage();
    EXPECT_NE(window.pixel(view.WorldToPixel({30, 30, 0})), 0xFF000000 | v3dLinePainter::kToolOutlinePen);

    display.ShowMessage("done");
    EXPECT_EQ(messages, std::vector<std::string>{"done"});
}

} // namespace
