/*
 * Tests the view's mouse, wheel and key handling on a flat relief: buttons and modifiers choose
 * the mode, zooming keeps the ground point under the pixel while scaling the camera distance by
 * 0.9 or 1.1, a right drag zooms in single steps, pans shift the offsets, and left drags turn the
 * trackball. The fixture installs its counting handlers before opening the view and turning it
 * isometric, then zeroes the repaint count, so each test counts only its own repaints. Mouse
 * handlers, keys and view commands are covered last.
 */
#include "v3dRenderTestSupport.hpp"
#include "view3d/v3dDrawOptions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;

using Mode = v3dGraphicsView::MouseMode;

struct Navigation : v3dRenderFixture, testing::Test {
    v3dTestRelief relief = MakeFlatRelief(20, 20, 100.0f);
    int repaints = 0;
    int reports = 0;

    Navigation()
    {
        relief->SetOrigin(-50.0f, -50.0f);
        scene.Add(relief.item, false);
        view.SetRepaintHandler([this] { ++repaints; });
        view.SetPointReportHandler([this](const std::optional<utVector3D>&) { ++reports; });
        Open(kWidth, kHeight);
        view.ViewIsometric();
        // Setup repaints are discarded.
        repaints = 0;
    }
    // The camera's Z position stands for its distance, because its view matrix is only a
    // translation.
    float Distance() const { return view.Camera().Position().z; }
};

TEST_F(Navigation, ButtonsAndModifiersChooseTheMode)
{
    struct Case {
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        Mode mode;
    };
    // Both buttons, the middle button, or Ctrl with either button pan; Shift picks zoom with the
    // right button and rotate with the left; no button means no mode.
    const Case cases[] = {
        {Qt::LeftButton | Qt::RightButton, Qt::NoModifier, Mode::Pan},
        {Qt::LeftButton, Qt::ControlModifier, Mode::Pan},
        {Qt::RightButton, Qt::ControlModifier, Mode::Pan},
        {Qt::MiddleButton, Qt::NoModifier, Mode::Pan},
        {Qt::RightButton, Qt::ShiftModifier, Mode::Zoom},
        {Qt::LeftButton, Qt::ShiftModifier, Mode::Rotate},
        {Qt::NoButton, Qt::ControlModifier, Mode::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(v3dGraphicsView::ModeOf(c.buttons, c.modifiers), c.mode) << int(c.buttons) << " " << int(c.modifiers);
}

TEST_F(Navigation, ZoomKeepsTheGroundPointUnderThePixel)
{
    const QPoint pixels[] = {{100, 80}, {kWidth / 2, kHeight / 2}, {330, 250}};
    for (const QPoint& pixel : pixels)
        for (bool inwards : {true, false}) {
            const std::optional<utVector3D> ground = view.GroundPointUnderPixel(pixel.x(), pixel.y());
            ASSERT_TRUE(ground);
            const float before = Distance();
            view.ZoomAtPixel(pixel, inwards);
            // An inward step scales the distance by 0.9 and an outward one by 1.1, and the far
            // clip follows at 0.9 times the new distance: 400 becomes 360, with the far clip at
            // 324.
            EXPECT_FLOAT_EQ(Distance(), before * (inwards ? 0.9f : 1.1f));
            EXPECT_FLOAT_EQ(view.Camera().FarClipDistance(), 0.9f * Distance());
            const QPoint moved = view.WorldToPixel(*ground);
            EXPECT_LE(std::abs(moved.x() - pixel.x()), 1);
            EXPECT_LE(std::abs(moved.y() - pixel.y()), 1);
        }
    // Three pixels, two directions each: six zooms, one repaint each.
    EXPECT_EQ(repaints, 6);
}

TEST_F(Navigation, WheelZoomsInForPositiveOrZeroDelta)
{
    // A zero delta counts as inwards.
    for (const auto& [delta, factor] : {std::pair{120, 0.9f}, {0, 0.9f}, {-120, 1.1f}}) {
        const float before = Distance();
        view.MouseWheel(delta, {200, 100});
        EXPECT_FLOAT_EQ(Distance(), before * factor) << delta;
    }
}

TEST_F(Navigation, RightDragZoomsOneStepOncePastFivePixels)
{
    view.MousePress(Qt::RightButton, Qt::NoModifier, {200, 150});
    const float start = Distance();
    // Slow moves do not zoom and do not move the last point, so they add up.
    view.MouseMove(Qt::RightButton, Qt::NoModifier, {200, 147});
    view.MouseMove(Qt::RightButton, Qt::NoModifier, {200, 145});
    EXPECT_EQ(Distance(), start);
    // From row 150 to 144 is 6 pixels, past the threshold of 5, and the upward move zooms in.
    view.MouseMove(Qt::RightButton, Qt::NoModifier, {200, 144});
    EXPECT_FLOAT_EQ(Distance(), start * 0.9f);
    // A long move downwards is still a single step, outwards.
    view.MouseMove(Qt::RightButton, Qt::NoModifier, {200, 290});
    EXPECT_FLOAT_EQ(Distance(), start * 0.9f * 1.1f);
    view.MouseRelease(Qt::RightButton, {200, 290});
    EXPECT_FALSE(view.IsDragging());
}

TEST_F(Navigation, EveryPanDragRedrawsAsItMovesAndAtFullQualityWhenReleased)
{
    struct Case {
        const char* name;
        std::vector<Qt::MouseButton> pressed;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"middle", {Qt::MiddleButton}, Qt::NoModifier},
        {"left and right", {Qt::LeftButton, Qt::RightButton}, Qt::NoModifier},
        {"right with ctrl", {Qt::RightButton}, Qt::ControlModifier},
    };
    for (const Case& c : cases) {
        Qt::MouseButtons held;
        for (Qt::MouseButton button : c.pressed) {
            held |= button;
            view.MousePress(button, c.modifiers, {100, 100});
        }
        const int offsetX = view.OffsetX();
        const int offsetY = view.OffsetY();
        repaints = reports = 0;
        // The two moves add up to 40 right and 5 up; OffsetY grows by 5 as the mouse rises, so the
        // vertical offset runs against pixel rows.
        view.MouseMove(held, c.modifiers, {130, 90});
        view.MouseMove(held, c.modifiers, {140, 95});
        EXPECT_EQ(view.OffsetX(), offsetX + 40) << c.name;
        EXPECT_EQ(view.OffsetY(), offsetY + 5) << c.name;
        // One repaint per move, and no point reports during the drag.
        EXPECT_EQ(repaints, 2) << c.name;
        EXPECT_EQ(reports, 0) << c.name;
        EXPECT_TRUE(view.IsDragging()) << c.name; // the coarse quality of a drag
        for (Qt::MouseButton button : c.pressed)
            view.MouseRelease(button, {140, 95});
        EXPECT_FALSE(view.IsDragging()) << c.name;
        // Releasing adds at least one more repaint.
        EXPECT_GE(repaints, 3) << c.name;
    }
}

TEST_F(Navigation, PanStartsWhereTheButtonWentDown)
{
    // A zoom drag ends far from where the pans below begin.
    view.MousePress(Qt::RightButton, Qt::NoModifier, {300, 250});
    view.MouseRelease(Qt::RightButton, {300, 250});
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton}) {
        const int offsetX = view.OffsetX();
        const int offsetY = view.OffsetY();
        // The pan is measured from this press at (50, 60), so the move to (58, 55) gives exactly
        // +8 and +5.
        view.MousePress(button, Qt::ControlModifier, {50, 60});
        view.MouseMove(button, Qt::ControlModifier, {58, 55});
        EXPECT_EQ(view.OffsetX(), offsetX + 8) << button;
        EXPECT_EQ(view.OffsetY(), offsetY + 5) << button;
        view.MouseRelease(button, {58, 55});
    }
}

TEST_F(Navigation, LeftDragTurnsTheModelAndAClickBackWhereItStartedDoesNot)
{
    const v3dQuaternion start = view.Trackball().Orientation();
    view.MousePress(Qt::LeftButton, Qt::NoModifier, {200, 150});
    EXPECT_TRUE(view.IsDragging());
    // A move to the press point and a release there leave the orientation as it was.
    view.MouseMove(Qt::LeftButton, Qt::NoModifier, {200, 150});
    view.MouseRelease(Qt::LeftButton, {200, 150});
    EXPECT_EQ(view.Trackball().Orientation(), start);

    view.MousePress(Qt::LeftButton, Qt::NoModifier, {200, 150});
    view.MouseMove(Qt::LeftButton, Qt::NoModifier, {260, 150});
    EXPECT_NE(view.Trackball().Orientation(), start);
    // Escape during a drag is handled, and restores the orientation from the drag's start; the
    // release afterwards still ends the drag.
    EXPECT_TRUE(view.KeyPress(Qt::Key_Escape, false));
    EXPECT_EQ(view.Trackball().Orientation(), start);
    view.MouseRelease(Qt::LeftButton, {260, 150});
    EXPECT_FALSE(view.IsDragging());
}

TEST_F(Navigation, MouseHandlerTakesTheClickUntilRemoved)
{
    std::vector<QPoint> clicks;
    // A handler that returns true takes the click, so no drag starts; after removal by its id, a
    // left press starts dragging again.
    const int id = view.AddMouseHandler([&](v3dGraphicsView&, Qt::MouseButtons, QPoint pixel) {
        clicks.push_back(pixel);
        return true;
    });
    view.MousePress(Qt::LeftButton, Qt::NoModifier, {10, 20});
    EXPECT_EQ(clicks, std::vector<QPoint>{QPoint(10, 20)});
    EXPECT_FALSE(view.IsDragging());
    view.RemoveMouseHandler(id);
    view.MousePress(Qt::LeftButton, Qt::NoModifier, {30, 40});
    EXPECT_EQ(clicks.size(), 1u);
    EXPECT_TRUE(view.IsDragging());
}

TEST_F(Navigation, KeysTurnTheModelAndSpaceSwitchesTheBallMode)
{
    // Space reports the key as not handled, yet the trackball is in arcball mode afterwards, with
    // no repaint.
    EXPECT_FALSE(view.KeyPress(Qt::Key_Space, false));
    EXPECT_TRUE(view.Trackball().IsArcballMode());
    EXPECT_EQ(repaints, 0);
    const v3dQuaternion before = view.Trackball().Orientation();
    EXPECT_TRUE(view.KeyPress(Qt::Key_Left, false));
    EXPECT_NE(view.Trackball().Orientation(), before);
    EXPECT_EQ(repaints, 1);
    // Delete resets the orientation to the identity quaternion; a key with no binding is not
    // handled.
    EXPECT_TRUE(view.KeyPress(Qt::Key_Delete, false));
    EXPECT_EQ(view.Trackball().Orientation(), v3dQuaternion());
    EXPECT_FALSE(view.KeyPress(Qt::Key_A, false));
}

TEST_F(Navigation, ViewCommands)
{
    view.ViewDownZ();
    EXPECT_EQ(view.Trackball().Orientation(), v3dTrackball::PlanView());
    // Looking down Z, the origin falls on the window's centre pixel, (200, 150).
    EXPECT_EQ(view.WorldToPixel({0, 0, 0}), QPoint(kWidth / 2, kHeight / 2));

    EXPECT_TRUE(view.HasGradientBackground());
    view.ToggleGradientBackground();
    EXPECT_EQ(view.TopBackground(), v3dGraphicsView::kDefaultTopBackground);
    // With the gradient off, both background colours become the top default; switching it back on
    // restores the bottom one.
    EXPECT_EQ(view.BottomBackground(), v3dGraphicsView::kDefaultTopBackground);
    view.ToggleGradientBackground();
    EXPECT_EQ(view.BottomBackground(), v3dGraphicsView::kDefaultBottomBackground);

    // The light toggle writes into the shared preview settings; shading is on by default and the
    // toggle turns it off.
    view.ToggleLightFollowsViewer();
    EXPECT_TRUE(settings.lightFollowsViewer);
    EXPECT_TRUE(view.IsShaded());
    view.ToggleShadedMode();
    EXPECT_FALSE(view.IsShaded());
}

} // namespace
