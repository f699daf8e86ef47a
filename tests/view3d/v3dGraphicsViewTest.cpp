/*
 * Tests v3dGraphicsView, which joins a scene, preview settings and draw options to a camera, a
 * trackball, pan offsets and a window size, and maps between world points and window pixels in
 * both directions. Most tests resize the view, set a trackball orientation or offsets, and then
 * call RecomputeTransforms before they read any mapping. The helpers measure errors in world units
 * scaled by a pixel's width at the point's depth, so one tolerance holds near and far. The
 * remaining tests cover fitting boxes, the rotation centre, ground picking and registration with
 * the scene.
 */
#include "view3d/v3dDrawOptions.hpp"
#include "view3d/v3dGraphicsView.hpp"
#include "view3d/v3dPreviewSettings.hpp"

#include "v3dTestDrawable.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Tangent of half of pi/4, the camera's default vertical field of view, used to turn a visible
// half-height into a distance.
const double kHalfFovTangent = std::tan(0.785398163 / 2);

// Degrees are turned into radians before the turn about the X axis.
v3dQuaternion Tilted(float degrees) { return v3dQuaternion::FromAxisAngle(degrees * 0.01745329251994f, {1, 0, 0}); }

struct Orientation {
    const char* name;
    v3dQuaternion q;
};

// The trackball's two preset views plus an arbitrary turn about an unnormalised axis, so that
// mappings are not only checked along the axes.
const Orientation kOrientations[] = {
    {"plan", v3dTrackball::PlanView()},
    {"isometric", v3dTrackball::IsometricView()},
    {"oblique", v3dQuaternion::FromAxisAngle(2.2f, {0.3f, -1.0f, 0.6f})},
};

// The width in the world of one pixel at the depth of `point`.
double PixelFootprint(const v3dGraphicsView& view, const utVector3D& point)
{
    // By similar triangles, the world step between neighbouring pixels on the pixel plane is
    // scaled by the point's depth over the plane's depth along the view direction; a point twice
    // as deep as the plane gets twice the footprint.
    const utVector3D eye = view.EyePoint();
    const utVector3D planeCentre = view.PixelToPlanePoint(view.Width() / 2, view.Height() / 2);
    const double planeDepth = Dot(planeCentre - eye, view.ViewDirection());
    return view.PixelPlane().stepX.Length() * Dot(point - eye, view.ViewDirection()) / planeDepth;
}

double DistanceFromLine(const utVector3D& point, const utVector3D& from, const utVector3D& through)
{
    // The two points must differ; once the direction is normalised, the cross product's length is
    // the perpendicular distance to the infinite line.
    utVector3D direction = through - from;
    direction.Normalize();
    return Cross(point - from, direction).Length();
}

// The bounding rectangle of the box's corners in window pixels, not clipped to the window.
QRect ProjectedRect(const v3dGraphicsView& view, const utBox3D& box)
{
    // A default QRect is null, and uniting with a null rect gives the other rect, so the first
    // corner seeds the result.
    QRect rect;
    for (const utVector3D& corner : box.Corners())
        rect |= QRect(view.WorldToPixel(corner), QSize(1, 1));
    return rect;
}

bool InsideWindow(const v3dGraphicsView& view, const utBox3D& box)
{
    return QRect(0, 0, view.Width(), view.Height()).contains(ProjectedRect(view, box));
}

// The view is declared last, so it is built after the scene, settings and options it takes and
// destroyed before them; the unique_ptr lets a test destroy it early.
struct GraphicsView : testing::Test {
    v3dScene scene;
    v3dPreviewSettings settings;
    v3dDrawOptions options;
    std::unique_ptr<v3dGraphicsView> view = std::make_unique<v3dGraphicsView>(scene, settings, options);

    void Orient(const v3dQuaternion& q)
    {
        view->Trackball().SetOrientation(q);
        view->RecomputeTransforms(false);
    }
};

TEST_F(GraphicsView, StartsWithTheCameraAtSixHundred)
{
    // Before the first Resize the size is -1 by -1.
    EXPECT_EQ(view->Width(), -1);
    EXPECT_EQ(view->Height(), -1);
    // The default camera stands at 600 on Z, further out than its far clip distance of 500.
    EXPECT_EQ(view->Camera().Position(), (v3dVector3F{0, 0, 600}));
    EXPECT_EQ(view->Camera().FarClipDistance(), 500.0f);
    EXPECT_EQ(view->RotationCentre(), (utVector3D{0, 0, 0}));
    EXPECT_EQ(view->ViewDirection(), (utVector3D{0, 0, -1}));
    EXPECT_EQ(view->EyePoint(), (utVector3D{0, 0, 600}));
}

TEST_F(GraphicsView, EmptySceneFitsTheHundredUnitCube)
{
    view->Resize(800, 600);
    // Evaluates to about 303.5 (105 / 0.4142 + 50); the factor 1.05 is the margin that the span
    // check below also divides by.
    const double distance = 1.05 * 100 / kHalfFovTangent + 50;
    EXPECT_NEAR(view->Camera().Position().z, distance, 1e-3);
    EXPECT_NEAR(view->Camera().AspectRatio(), 800.0 / 600.0, 1e-6);
    // The origin lands on the window's centre pixel, (400, 300) for 800 by 600.
    EXPECT_EQ(view->WorldToPixel({0, 0, 0}), QPoint(400, 300));
    // The cube's top face, nearest to the camera, spans the window's height less the margin.
    const int top = view->WorldToPixel({0, 50, 50}).y();
    const int bottom = view->WorldToPixel({0, -50, 50}).y();
    // Pixel rows grow downwards, so the bottom minus the top is positive: about 571 pixels, within
    // one.
    EXPECT_NEAR(bottom - top, 600 / 1.05, 1.0);
    EXPECT_TRUE(InsideWindow(*view, utBox3D({-50, -50, -50}, {50, 50, 50})));
}

TEST_F(GraphicsView, PixelToPlaneToPixelRoundTrips)
{
    struct Size {
        int width;
        int height;
        QPoint offsets;
    };
    // Odd sizes and non-zero offsets make sure that half-pixel rounding and panning survive the
    // round trip too.
    const Size sizes[] = {{800, 600, {0, 0}}, {801, 599, {37, -21}}, {640, 960, {-150, 90}}};
    for (const Size& size : sizes)
        for (const Orientation& orientation : kOrientations) {
            // A fresh view for each case, so no orientation or offset carries over from the case
            // before.
            v3dGraphicsView v(scene, settings, options);
            v.Resize(size.width, size.height);
            v.Trackball().SetOrientation(orientation.q);
            v.SetOffsets(size.offsets.x(), size.offsets.y());
            v.RecomputeTransforms(false);
            // The window's edge pixels 0 and width - 1 are included as well as inner ones.
            for (int x : {0, 1, size.width / 2, size.width - 2, size.width - 1})
                for (int y : {0, 1, size.height / 3, size.height - 1})
                    EXPECT_EQ(v.WorldToPixel(v.PixelToPlanePoint(x, y)), QPoint(x, y))
                        << orientation.name << " " << size.width << "x" << size.height;
        }
}

TEST_F(GraphicsView, WorldToPixelToPlaneFindsTheRayThroughThePoint)
{
    view->Resize(900, 700);
    const utVector3D points[] = {{0, 0, 0}, {40, -30, 10}, {-45, 45, -45}, {49, 49, 49}};
    for (const Orientation& orientation : kOrientations) {
        Orient(orientation.q);
        for (const utVector3D& p : points) {
            // WorldToPixel rounds to a whole pixel, so the ray back through that pixel can pass
            // beside p by up to this tolerance.
            const QPoint pixel = view->WorldToPixel(p);
            const utVector3D plane = view->PixelToPlanePoint(pixel.x(), pixel.y());
            // Within half the pixel's diagonal.
            EXPECT_LE(DistanceFromLine(p, view->EyePoint(), plane), 0.71 * PixelFootprint(*view, p))
                << orientation.name;
        }
    }
}

TEST_F(GraphicsView, PlanViewCentresOverTheReliefAndRotatesAboutItsMiddle)
{
    v3dTestDrawable relief("relief", utBox3D({20, 10, -6}, {220, 110, 0}), true);
    scene.Add(relief, false);
    view->Resize(800, 600);

    // The ray through the centre pixel meets the box centre; the rotation centre lies on the view
    // direction through that pixel's plane point, in the middle of the box's depth.
    const utVector3D boxCentre{120, 60, -3};
    const utVector3D centrePoint = view->PixelToPlanePoint(400, 300);
    EXPECT_LE(DistanceFromLine(boxCentre, view->EyePoint(), centrePoint), PixelFootprint(*view, boxCentre));
    EXPECT_NEAR(view->RotationCentre().x, centrePoint.x, 1e-9);
    EXPECT_NEAR(view->RotationCentre().y, centrePoint.y, 1e-9);
    // -3 is the middle of the box's depth, which runs from -6 to 0.
    EXPECT_NEAR(view->RotationCentre().z, -3, 1e-9);
}

TEST_F(GraphicsView, RotationCentreIsThePlanePointWhenTheRayMissesTheScene)
{
    view->Resize(800, 600);
    // The box lies far outside the view, so the ray through the centre pixel finds nothing in the
    // scene.
    v3dTestDrawable aside("aside", utBox3D({5000, 5000, 0}, {5010, 5010, 1}), false);
    scene.Add(aside, false);
    view->FindRotationCentre();
    EXPECT_EQ(view->RotationCentre(), view->PixelToPlanePoint(400, 300));
}

TEST_F(GraphicsView, ModelTurnsAboutTheRotationCentre)
{
    v3dTestDrawable relief("relief", utBox3D({20, 10, -6}, {220, 110, 0}), true);
    scene.Add(relief, false);
    view->Resize(800, 600);
    const utVector3D centre = view->RotationCentre();
    const QPoint before = view->WorldToPixel(centre);
    Orient(v3dTrackball::IsometricView());
    // The model matrix leaves the rotation centre in place; the tolerance of 1e-3 allows for float
    // precision at coordinates of about 100.
    const v3dVector3F fixed = view->ModelMatrix().TransformPoint(v3dVector3F(centre));
    EXPECT_NEAR(fixed.x, centre.x, 1e-3);
    EXPECT_NEAR(fixed.y, centre.y, 1e-3);
    EXPECT_NEAR(fixed.z, centre.z, 1e-3);
    EXPECT_EQ(view->WorldToPixel(centre), before);
}

TEST_F(GraphicsView, DraggingRightMovesTheNearSideRight)
{
    view->Resize(800, 600);
    const utVector3D centre = view->RotationCentre();
    // The default camera looks down -Z, so a point 40 above the centre lands in the same pixel
    // column, and a drag of 50 pixels to the right then has to move it more than 10 pixels right
    // of the centre.
    const utVector3D nearSide = centre + utVector3D{0, 0, 40};
    EXPECT_EQ(view->WorldToPixel(nearSide).x(), view->WorldToPixel(centre).x());
    view->Trackball().BeginDrag(400, 300, v3dTrackball::ConstraintSet::None);
    view->Trackball().Drag(450, 300);
    view->RecomputeTransforms(false);
    EXPECT_GT(view->WorldToPixel(nearSide).x(), view->WorldToPixel(centre).x() + 10);
}

TEST_F(GraphicsView, EyeLooksAlongTheViewDirectionThroughTheAxisPixel)
{
    view->Resize(800, 600);
    view->SetOffsets(0, 0);
    for (const Orientation& orientation : kOrientations) {
        Orient(orientation.q);
        const utVector3D direction = view->ViewDirection();
        EXPECT_NEAR(direction.Length(), 1.0, 1e-6);
        // InverseRotation takes view-space +Z back into the world, and the view direction points
        // the opposite way.
        const v3dVector3F z = view->InverseRotation().TransformPoint({0, 0, 1});
        EXPECT_NEAR(Dot(direction, z.ToDouble()), -1.0, 1e-5) << orientation.name;
        for (double t : {200.0, 500.0})
            EXPECT_EQ(view->WorldToPixel(view->EyePoint() + t * direction), QPoint(400, 299)) << orientation.name;
    }
}

TEST_F(GraphicsView, FitKeepsTheWholeBoxInTheWindow)
{
    // A cube, a thin slab off the centre, and a tall narrow box.
    const utBox3D boxes[] = {utBox3D({-50, -50, -50}, {50, 50, 50}), utBox3D({0, 0, -3}, {300, 120, 0}),
                             utBox3D({-20, -80, -10}, {20, 80, 10})};
    const QSize sizes[] = {{800, 600}, {400, 900}};
    for (const QSize& size : sizes)
        for (const Orientation& orientation : kOrientations)
            for (const utBox3D& box : boxes) {
                v3dGraphicsView v(scene, settings, options);
                v.Resize(size.width(), size.height());
                v.Trackball().SetOrientation(orientation.q);
                v.RecomputeTransforms(false);
                // ASSERT rather than EXPECT, because a failed fit would leave nothing to check.
                ASSERT_TRUE(v.FitToBox(box));
                EXPECT_TRUE(InsideWindow(v, box)) << orientation.name << " " << size.width() << "x" << size.height();
            }
}

TEST_F(GraphicsView, FitFillsTheWindowWithABoxSeenFaceOn)
{
    // A flat box standing off the rotation centre, seen face-on from either side.
    const utBox3D face({-60, 50, -80}, {60, 50.001, 80});
    for (const float tilt : {90.0f, -90.0f})
        for (const QSize& size : {QSize(800, 600), QSize(450, 900)}) {
            v3dGraphicsView v(scene, settings, options);
            v.Resize(size.width(), size.height());
            v.Trackball().SetOrientation(Tilted(tilt));
            v.RecomputeTransforms(false);
            ASSERT_TRUE(v.FitToBox(face));
            // The limiting side fills the window less the margin.
            const QRect rect = ProjectedRect(v, face);
            // Subtracting one turns each inclusive pixel count into the span between the extreme
            // corner pixels; the larger ratio should be 1 / 1.05, about 0.952, within three pixels
            // of the height.
            const double limiting = std::max(double(rect.width() - 1) / size.width(),
                                             double(rect.height() - 1) / size.height());
            EXPECT_NEAR(limiting, 1 / 1.05, 3.0 / size.height()) << tilt << " " << size.width();
        }
}

TEST_F(GraphicsView, FitOfAnEmptyBoxFails)
{
    view->Resize(800, 600);
    const v3dVector3F position = view->Camera().Position();
    // A default box is empty; the fit reports failure and leaves the camera where it was.
    EXPECT_FALSE(view->FitToBox(utBox3D()));
    EXPECT_EQ(view->Camera().Position(), position);
}

TEST_F(GraphicsView, ResizeRefitsOnlyWhenSmallerThanTheMainWindow)
{
    const QSize mainWindow(1200, 900);
    // The first resize fits the still-empty scene.
    view->Resize(800, 600, mainWindow);
    const float fitted = view->Camera().Position().z;

    v3dTestDrawable large("large", utBox3D({-400, -400, 0}, {400, 400, 1}), false);
    scene.Add(large, false);
    // 1200 by 850 matches the main window's width, and the camera stays put here even though the
    // new 800-unit item would not fit.
    view->Resize(1200, 850, mainWindow);
    EXPECT_EQ(view->Width(), 1200);
    EXPECT_EQ(view->Camera().Position().z, fitted);

    // A zero size also leaves the camera alone.
    view->Resize(0, 0, mainWindow);
    EXPECT_EQ(view->Camera().Position().z, fitted);

    view->Resize(1000, 800, mainWindow);
    // Smaller than the main window in both directions, so the view refits and backs off far enough
    // to show the large item.
    EXPECT_GT(view->Camera().Position().z, 3 * fitted);
    EXPECT_TRUE(InsideWindow(*view, large.BoundingBox()));
}

TEST_F(GraphicsView, PixelRectangleOfABox)
{
    view->Resize(800, 600);
    const utBox3D inside({-10, -10, 0}, {10, 20, 0});
    const std::optional<QRect> rect = view->PixelRectOfBox(inside);
    ASSERT_TRUE(rect);
    // The box lies in the z = 0 plane; its top-left pixel comes from the corner with the highest
    // Y, because pixel rows grow downwards.
    EXPECT_EQ(rect->topLeft(), view->WorldToPixel({-10, 20, 0}));
    EXPECT_EQ(rect->bottomRight(), view->WorldToPixel({10, -10, 0}));

    const std::optional<QRect> clipped = view->PixelRectOfBox(utBox3D({0, -1000, 0}, {1000, 0, 0}));
    ASSERT_TRUE(clipped);
    // The second box runs beyond the window, so its rectangle is clamped to the last column and
    // row, 799 and 599.
    EXPECT_EQ(clipped->right(), 799);
    EXPECT_EQ(clipped->bottom(), 599);
    EXPECT_EQ(clipped->topLeft(), view->WorldToPixel({0, 0, 0}));

    // A box wholly outside the window gives no rectangle, and so does an empty box.
    EXPECT_FALSE(view->PixelRectOfBox(utBox3D({1000, 0, 0}, {1100, 10, 0})));
    EXPECT_FALSE(view->PixelRectOfBox(utBox3D()));
}

TEST_F(GraphicsView, GroundPointUnderAPixel)
{
    view->Resize(800, 600);
    const utVector3D grounds[] = {{0, 0, 0}, {30, -20, 0}, {-45, 40, 0}};
    for (const float tilt : {0.0f, 50.0f, -30.0f}) {
        Orient(Tilted(tilt));
        for (const utVector3D& g : grounds) {
            const QPoint pixel = view->WorldToPixel(g);
            const std::optional<utVector3D> found = view->GroundPointUnderPixel(pixel.x(), pixel.y());
            ASSERT_TRUE(found);
            // The found point lies exactly on z = 0 and projects back to the same pixel.
            EXPECT_EQ(found->z, 0.0);
            EXPECT_EQ(view->WorldToPixel(*found), pixel) << tilt;
        }
    }
    // Looking along the ground, the upper pixels look over the horizon.
    Orient(Tilted(89.0f));
    EXPECT_TRUE(view->GroundPointUnderPixel(400, 599));
    EXPECT_FALSE(view->GroundPointUnderPixel(400, 0));
}

TEST_F(GraphicsView, ModelToViewUndoesTheModelTurn)
{
    v3dTestDrawable relief("relief", utBox3D({20, 10, -6}, {220, 110, 0}), true);
    scene.Add(relief, false);
    view->Resize(800, 600);
    for (const Orientation& orientation : kOrientations) {
        Orient(orientation.q);
        // The point straight towards the viewer from the rotation centre lies against the view direction.
        const utVector3D c = view->RotationCentre();
        const utVector3D towardsViewer = view->ModelToView(c + utVector3D{0, 0, 100});
        // Straight towards the viewer means against the view direction, so the point is expected
        // 100 units from the centre towards the eye.
        const utVector3D expected = c - 100.0 * view->ViewDirection();
        EXPECT_NEAR(towardsViewer.x, expected.x, 1e-3) << orientation.name;
        EXPECT_NEAR(towardsViewer.y, expected.y, 1e-3) << orientation.name;
        EXPECT_NEAR(towardsViewer.z, expected.z, 1e-3) << orientation.name;
    }
}

TEST_F(GraphicsView, RegistersWithTheSceneAndLeavesItWhenDestroyed)
{
    int repaints = 0;
    // The value starts non-empty, so the EXPECT_FALSE below shows that the handler ran and
    // reported no point.
    std::optional<utVector3D> reported{utVector3D{1, 2, 3}};
    view->SetRepaintHandler([&] { ++repaints; });
    view->SetPointReportHandler([&](const std::optional<utVector3D>& point) { reported = point; });
    scene.RequestRedraw();
    // Before OnInitialUpdate the view is not registered, so the scene's redraw request does not
    // reach its handler.
    EXPECT_EQ(repaints, 0);

    view->OnInitialUpdate();
    EXPECT_EQ(scene.View(), view.get());
    scene.RequestRedraw();
    EXPECT_EQ(repaints, 1);
    // The view has no size yet, and the point report comes back empty.
    scene.ReportPointUnderMouse(10, 10);
    EXPECT_FALSE(reported);

    view.reset();
    EXPECT_EQ(scene.View(), nullptr);
    // With the view gone, the scene has none registered, and this request must reach no handler.
    scene.RequestRedraw();
}

} // namespace
