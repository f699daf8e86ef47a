/*
 * Tests the trackball that turns a view orientation quaternion from mouse drags and keys. A drag
 * runs BeginDrag, Drag and EndDrag after SetWindowSize has given the window a size. Pixels map
 * onto a ball of the clamped radius, or in trackball mode onto a hyperbolic sheet beyond it. The
 * turn is measured from the press, so Escape and Tab can return to the orientation held at the
 * press. Constraint sets limit the turn to one camera or body axis, and Tab picks that axis.
 * Arrow, page and keypad keys turn in five-degree steps. SetOrientation resets the mode, the axis
 * index, the body axes and the drag.
 */
#include "view3d/v3dTrackball.hpp"

#include <QtCore/qnamespace.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Turns a count of degrees into radians for FromAxisAngle; for example, 5 * kDegrees ≈ 0.0873.
constexpr float kDegrees = 0.01745329251994f;

// Compares rotation matrices rather than components, since q and -q give the same rotation. Only
// the upper 3×3 is checked.
void ExpectSameRotation(const v3dQuaternion& actual, const v3dQuaternion& expected, float tolerance = 1e-5f)
{
    const v3dMatrix4F a = actual.RotationMatrix();
    const v3dMatrix4F e = expected.RotationMatrix();
    for (std::size_t row = 0; row < 3; ++row)
        for (std::size_t column = 0; column < 3; ++column)
            EXPECT_NEAR(a.At(row, column), e.At(row, column), tolerance) << row << "," << column;
}

// The trackball starts in trackball mode, so one toggle gives arcball mode.
v3dTrackball SizedTrackball(bool arcball)
{
    v3dTrackball trackball;
    trackball.SetWindowSize(800, 600);
    if (arcball)
        trackball.ToggleArcballMode();
    return trackball;
}

TEST(Trackball, RadiusIsClamped)
{
    // The default radius is 0.8. A value below 0.1 is raised to 0.1, and a value above 1 is
    // lowered to 1.
    EXPECT_EQ(v3dTrackball().Radius(), 0.8f);
    EXPECT_EQ(v3dTrackball(0.01f).Radius(), 0.1f);
    EXPECT_EQ(v3dTrackball(3.0f).Radius(), 1.0f);
}

TEST(Trackball, DragThatEndsWhereItStartedLeavesTheOrientation)
{
    const v3dQuaternion start = v3dQuaternion::FromAxisAngle(0.4f, {1, -2, 0.5f});
    // The window centre, two near-corners and a point right of centre.
    const float pixels[][2] = {{400, 300}, {10, 590}, {790, 20}, {620, 300}};
    for (const bool arcball : {false, true})
        for (const auto& pixel : pixels) {
            v3dTrackball trackball = SizedTrackball(arcball);
            trackball.SetOrientation(start);
            // SetOrientation drops arcball mode, so it is toggled back on here.
            if (arcball)
                trackball.ToggleArcballMode();
            // Pressing and dragging at the same pixel gives no turn, so the start orientation must
            // survive within 1e-6 in both modes.
            trackball.BeginDrag(pixel[0], pixel[1], v3dTrackball::ConstraintSet::None);
            trackball.Drag(pixel[0], pixel[1]);
            trackball.EndDrag();
            const v3dQuaternion q = trackball.Orientation();
            EXPECT_NEAR(q.w, start.w, 1e-6f);
            EXPECT_NEAR(q.x, start.x, 1e-6f);
            EXPECT_NEAR(q.y, start.y, 1e-6f);
            EXPECT_NEAR(q.z, start.z, 1e-6f);
        }
}

TEST(Trackball, ArcballPullsPointsOutsideTheBallInsideTheRim)
{
    v3dTrackball trackball = SizedTrackball(true);
    const float r = trackball.Radius();
    // (0.9, 0.6) lies about 1.08 from the centre, beyond r = 0.8. It lands on z = 0 at r - 0.05 =
    // 0.75, keeping its direction.
    const v3dVector3F outside = trackball.MapToSphere(0.9f, 0.6f);
    EXPECT_EQ(outside.z, 0.0f);
    EXPECT_NEAR(outside.Length(), r - 0.05f, 1e-6f);
    EXPECT_NEAR(outside.y / outside.x, 0.6f / 0.9f, 1e-6f);

    // (0.3, -0.2) lies about 0.36 from the centre, inside the ball, so it rises onto the sphere
    // with positive z.
    const v3dVector3F inside = trackball.MapToSphere(0.3f, -0.2f);
    EXPECT_NEAR(inside.Length(), r, 1e-6f);
    EXPECT_GT(inside.z, 0.0f);
}

TEST(Trackball, TrackballModeFollowsTheBallThenTheHyperbolicSheet)
{
    v3dTrackball trackball = SizedTrackball(false);
    const float r2 = trackball.Radius() * trackball.Radius();
    // The ball inside s = r²/2, the sheet z = r²/(2√s) beyond, meeting without a step.
    const v3dVector3F inner = trackball.MapToSphere(0.2f, 0.1f);
    EXPECT_NEAR(inner.Length(), trackball.Radius(), 1e-6f);
    const v3dVector3F far = trackball.MapToSphere(1.5f, 0.0f);
    // At 1.5 the sheet gives z = 0.64 / 3 ≈ 0.213.
    EXPECT_NEAR(far.z, r2 / (2.0f * 1.5f), 1e-6f);
    // At edge ≈ 0.566 the ball gives z = √(0.64 - 0.32) ≈ 0.566, and the sheet gives 0.64 / (2 ·
    // 0.566) ≈ 0.566, so the two surfaces agree.
    const float edge = std::sqrt(r2 / 2.0f);
    EXPECT_NEAR(trackball.MapToSphere(edge * 0.9999f, 0).z, trackball.MapToSphere(edge, 0).z, 1e-4f);
}

TEST(Trackball, DraggingRightTurnsAboutTheVerticalAxis)
{
    for (const bool arcball : {false, true}) {
        v3dTrackball trackball = SizedTrackball(arcball);
        trackball.BeginDrag(400, 300, v3dTrackball::ConstraintSet::None);
        // A purely horizontal drag of 100 pixels from the centre must give a turn whose only axis
        // part is y, with a negative sign.
        trackball.Drag(500, 300);
        const v3dQuaternion q = trackball.Orientation();
        EXPECT_NEAR(q.x, 0.0f, 1e-6f);
        EXPECT_NEAR(q.z, 0.0f, 1e-6f);
        EXPECT_LT(q.y, -0.05f) << "arcball " << arcball;
    }
}

TEST(Trackball, ConstrainedDragTurnsOnlyAboutTheAxis)
{
    v3dTrackball trackball = SizedTrackball(false);
    trackball.BeginDrag(600, 100, v3dTrackball::ConstraintSet::CameraAxes);
    // Tab steps to the third axis, Z.
    EXPECT_TRUE(trackball.Key(Qt::Key_Tab, false));
    EXPECT_TRUE(trackball.Key(Qt::Key_Tab, false));
    EXPECT_EQ(trackball.ConstraintAxisIndex(), 2);
    // A diagonal drag under the Z constraint must still turn only about Z.
    trackball.Drag(300, 450);
    const v3dQuaternion q = trackball.Orientation();
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(q.y, 0.0f, 1e-6f);
    EXPECT_GT(std::fabs(q.z), 0.1f);
}

TEST(Trackball, TabDuringAConstrainedDragRestartsFromThePress)
{
    v3dTrackball trackball = SizedTrackball(false);
    trackball.BeginDrag(400, 300, v3dTrackball::ConstraintSet::BodyAxes);
    trackball.Drag(450, 250);
    EXPECT_NE(trackball.Orientation(), v3dQuaternion::Identity());
    EXPECT_TRUE(trackball.Key(Qt::Key_Tab, false));
    EXPECT_EQ(trackball.ConstraintAxisIndex(), 1);
    // Changing axis mid-drag drops the turn made so far, leaving the press orientation, which here
    // is identity.
    EXPECT_EQ(trackball.Orientation(), v3dQuaternion::Identity());
}

TEST(Trackball, EscapeDuringADragReturnsToTheOrientationAtThePress)
{
    v3dTrackball trackball = SizedTrackball(false);
    const v3dQuaternion start = v3dQuaternion::FromAxisAngle(1.0f, {0, 1, 1});
    trackball.SetOrientation(start);
    trackball.BeginDrag(100, 100, v3dTrackball::ConstraintSet::None);
    trackball.Drag(300, 200);
    trackball.Drag(500, 400);
    EXPECT_NE(trackball.Orientation(), start);
    // Escape returns to the orientation held at the press and ends the drag.
    EXPECT_TRUE(trackball.Key(Qt::Key_Escape, false));
    EXPECT_EQ(trackball.Orientation(), start);
    EXPECT_FALSE(trackball.IsDragging());
}

TEST(Trackball, KeysTurnByFiveDegrees)
{
    // Each case pairs a key and keypad flag with the signed step and the axis that step is
    // expected to turn about.
    struct Case {
        int key;
        bool keypad;
        float degrees;
        v3dVector3F axis;
    };
    // Each keypad digit acts like the navigation key it sits on: 9 as PageUp, 7 as Home, 4 as
    // Left, 8 as Up, 6 as Right and 2 as Down.
    const Case cases[] = {
        {Qt::Key_PageUp, false, 5, {0, 0, 1}}, {Qt::Key_9, true, 5, {0, 0, 1}},
        {Qt::Key_Home, false, -5, {0, 0, 1}},  {Qt::Key_7, true, -5, {0, 0, 1}},
        {Qt::Key_Left, false, -5, {0, 1, 0}},  {Qt::Key_4, true, -5, {0, 1, 0}},
        {Qt::Key_Up, false, 5, {1, 0, 0}},     {Qt::Key_8, true, 5, {1, 0, 0}},
        {Qt::Key_Right, false, 5, {0, 1, 0}},  {Qt::Key_6, true, 5, {0, 1, 0}},
        {Qt::Key_Down, false, -5, {1, 0, 0}},  {Qt::Key_2, true, -5, {1, 0, 0}},
    };
    const v3dQuaternion start = v3dQuaternion::FromAxisAngle(0.5f, {1, 1, 0});
    for (const Case& c : cases) {
        v3dTrackball trackball;
        trackball.SetOrientation(start);
        EXPECT_TRUE(trackball.Key(c.key, c.keypad)) << c.key;
        // The step is composed on the right of the current orientation.
        ExpectSameRotation(trackball.Orientation(), start * v3dQuaternion::FromAxisAngle(c.degrees * kDegrees, c.axis));
    }
}

TEST(Trackball, DeleteAndKeypadFiveResetAndOtherKeysAreNotHandled)
{
    // Delete and keypad 5 both return the orientation to identity.
    for (const auto& [key, keypad] : {std::pair{int(Qt::Key_Delete), false}, std::pair{int(Qt::Key_5), true}}) {
        v3dTrackball trackball;
        trackball.SetOrientation(v3dTrackball::IsometricView());
        EXPECT_TRUE(trackball.Key(key, keypad));
        EXPECT_EQ(trackball.Orientation(), v3dQuaternion::Identity());
    }
    v3dTrackball trackball;
    trackball.SetOrientation(v3dTrackball::IsometricView());
    // Without the keypad flag, digits are not handled, and neither is an unrelated letter. The
    // orientation is left unchanged.
    for (const auto& [key, keypad] :
         {std::pair{int(Qt::Key_5), false}, std::pair{int(Qt::Key_9), false}, std::pair{int(Qt::Key_A), false}})
        EXPECT_FALSE(trackball.Key(key, keypad));
    EXPECT_EQ(trackball.Orientation(), v3dTrackball::IsometricView());
}

TEST(Trackball, SeventyTwoStepsMakeAFullTurn)
{
    v3dTrackball trackball;
    // 72 × 5° = 360°. The looser 1e-4 tolerance allows for rounding gathered over 72 products.
    for (int i = 0; i < 72; ++i)
        trackball.Key(Qt::Key_Up, false);
    ExpectSameRotation(trackball.Orientation(), v3dQuaternion::Identity(), 1e-4f);
}

TEST(Trackball, EndOfDragTakesTheBodyAxesFromTheOrientation)
{
    v3dTrackball trackball = SizedTrackball(false);
    trackball.BeginDrag(400, 300, v3dTrackball::ConstraintSet::None);
    trackball.Drag(520, 180);
    trackball.EndDrag();
    const v3dMatrix4F rotation = trackball.Orientation().RotationMatrix();
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(trackball.BodyAxes()[i], rotation.Row3(i));
    EXPECT_FALSE(trackball.IsDragging());
}

TEST(Trackball, SetOrientationResetsModeAxesAndDrag)
{
    v3dTrackball trackball = SizedTrackball(true);
    trackball.BeginDrag(400, 300, v3dTrackball::ConstraintSet::CameraAxes);
    trackball.Key(Qt::Key_Tab, false);
    trackball.Drag(600, 100);
    trackball.EndDrag();
    trackball.SetOrientation(v3dTrackball::PlanView());
    EXPECT_FALSE(trackball.IsArcballMode());
    EXPECT_FALSE(trackball.IsDragging());
    EXPECT_EQ(trackball.ConstraintAxisIndex(), 0);
    EXPECT_EQ(trackball.BodyAxes()[0], (v3dVector3F{1, 0, 0}));
    EXPECT_EQ(trackball.BodyAxes()[2], (v3dVector3F{0, 0, 1}));
    // PlanView is the identity orientation.
    EXPECT_EQ(trackball.Orientation(), v3dQuaternion::Identity());
}

TEST(Trackball, IsometricViewTiltsAndTurns)
{
    const v3dQuaternion iso = v3dTrackball::IsometricView();
    EXPECT_NEAR(iso.Length(), 1.0f, 1e-6f);
    // Isometric view is 45° about X, then -10° about Y, then -10° about Z, and it stays unit
    // length.
    ExpectSameRotation(iso, v3dQuaternion::FromAxisAngle(45 * kDegrees, {1, 0, 0}) *
                                v3dQuaternion::FromAxisAngle(-10 * kDegrees, {0, 1, 0}) *
                                v3dQuaternion::FromAxisAngle(-10 * kDegrees, {0, 0, 1}));
}

TEST(Trackball, DragBeforeTheWindowHasASizeDoesNotTurn)
{
    v3dTrackball trackball;
    trackball.BeginDrag(10, 10, v3dTrackball::ConstraintSet::None);
    // With no window size set, the drag must leave the orientation at identity.
    trackball.Drag(300, 40);
    EXPECT_EQ(trackball.Orientation(), v3dQuaternion::Identity());
}

TEST(Trackball, ConstraintAlongMinusZStaysFinite)
{
    // Turned half a turn about X, the third body axis is exactly −Z, parallel to the ball point
    // under the window centre.
    v3dTrackball trackball = SizedTrackball(false);
    trackball.SetOrientation({0, 1, 0, 0});
    // SetOrientation resets the body axes to the unit axes, so EndDrag is what loads -Z as the
    // third body axis.
    trackball.EndDrag();
    trackball.BeginDrag(400, 300, v3dTrackball::ConstraintSet::BodyAxes);
    trackball.Key(Qt::Key_Tab, false);
    trackball.Key(Qt::Key_Tab, false);
    trackball.Drag(500, 350);
    const v3dQuaternion q = trackball.Orientation();
    EXPECT_TRUE(std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
    // Even with the axis parallel to the ball point, the result must be finite and of unit length.
    EXPECT_NEAR(q.Length(), 1.0f, 1e-5f);
}

} // namespace
