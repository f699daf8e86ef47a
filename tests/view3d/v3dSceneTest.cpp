/*
 * Tests how v3dScene keeps its list of drawables and what it asks of its view: adding, removing,
 * moving between scenes, visibility, the joined bounding box and picking the point under the
 * mouse. BoxDrawable has a fixed box and a fixed pick answer, and counts how often it is picked.
 * RecordingView counts redraw requests and keeps each reported point. The Scene fixture attaches
 * the RecordingView before each test, so every scene starts with a view that records.
 */
#include "view3d/v3dDrawable.hpp"
#include "view3d/v3dScene.hpp"
#include "view3d/v3dSceneView.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// An item with a fixed box and a fixed answer to picking.
class BoxDrawable : public v3dDrawable {
public:
    BoxDrawable(const utBox3D& box, bool relief, std::optional<utVector3D> pick = std::nullopt)
        : m_box(box), m_relief(relief), m_pick(pick)
    {
    }

    bool IsRelief() const override { return m_relief; }
    bool Draw(v3dGraphicsView&) override { return true; }
    std::optional<utVector3D> PickPoint(const v3dSceneView&, int, int) const override
    {
        // The count lets tests check which drawables the scene actually asked. It is mutable
        // because PickPoint is const.
        ++picks;
        return m_pick;
    }
    utBox3D BoundingBox() const override { return m_box; }

    mutable int picks = 0;

private:
    utBox3D m_box;
    bool m_relief;
    std::optional<utVector3D> m_pick;
};

// Records what the scene asks of its view.
class RecordingView : public v3dSceneView {
public:
    void RequestRedraw() override { ++redraws; }
    void ReportPointUnderMouse(const std::optional<utVector3D>& point) override { reports.push_back(point); }
    utVector3D PixelToPlanePoint(double, double) const override { return {0, 0, 0}; }
    utVector3D EyePoint() const override { return {0, 0, 100}; }
    utVector3D ViewDirection() const override { return {0, 0, -1}; }

    int redraws = 0;
    std::vector<std::optional<utVector3D>> reports;
};

// Joining kLow and kHigh gives min (-3, 0, -5) and max (10, 30, 8), as the visible-box test
// checks.
const utBox3D kLow({0, 0, -5}, {10, 20, 0});
const utBox3D kHigh({-3, 4, 2}, {6, 30, 8});

struct Scene : testing::Test {
    v3dScene scene;
    RecordingView view;

    void SetUp() override { scene.SetView(&view); }
};

TEST_F(Scene, AddingTwiceChangesNothing)
{
    BoxDrawable a(kLow, false);
    BoxDrawable b(kHigh, true);
    // Only the second Add passes true, so only it asks for a redraw.
    scene.Add(a, false);
    scene.Add(b, true);
    EXPECT_EQ(view.redraws, 1);
    // Adding a drawable that is already in the scene keeps the order and asks for no redraw, even
    // when the flag is true.
    scene.Add(a, true);
    EXPECT_EQ(scene.Drawables(), (std::vector<v3dDrawable*>{&a, &b}));
    EXPECT_EQ(view.redraws, 1);
    EXPECT_EQ(a.Scene(), &scene);
}

TEST_F(Scene, RemoveForgetsTheDrawable)
{
    BoxDrawable a(kLow, false);
    BoxDrawable b(kHigh, true);
    scene.Add(a, false);
    scene.Add(b, false);
    scene.Remove(a, true);
    EXPECT_EQ(scene.Drawables(), (std::vector<v3dDrawable*>{&b}));
    EXPECT_EQ(a.Scene(), nullptr);
    EXPECT_EQ(view.redraws, 1);
    // Removing a drawable that is not in the scene asks for no redraw.
    scene.Remove(a, true);
    EXPECT_EQ(view.redraws, 1);
}

TEST_F(Scene, VisibleBoxJoinsOnlyVisibleDrawables)
{
    // An empty scene gives an empty box.
    EXPECT_TRUE(scene.VisibleBox().IsEmpty());
    BoxDrawable low(kLow, true);
    BoxDrawable high(kHigh, false);
    scene.Add(low, false);
    scene.Add(high, false);

    const utBox3D both = scene.VisibleBox();
    EXPECT_EQ(both.minX, -3);
    EXPECT_EQ(both.minY, 0);
    EXPECT_EQ(both.minZ, -5);
    EXPECT_EQ(both.maxX, 10);
    EXPECT_EQ(both.maxY, 30);
    EXPECT_EQ(both.maxZ, 8);
    // Only low is a relief, so one visible relief is counted.
    EXPECT_EQ(scene.VisibleReliefCount(), 1);

    low.SetVisible(false, false);
    const utBox3D onlyHigh = scene.VisibleBox();
    EXPECT_EQ(onlyHigh.minZ, 2);
    EXPECT_EQ(onlyHigh.maxX, 6);
    EXPECT_EQ(scene.VisibleReliefCount(), 0);

    high.SetVisible(false, false);
    const utBox3D none = scene.VisibleBox();
    // With nothing visible, every field of the box is unset, not zero.
    for (double field : {none.minX, none.minY, none.minZ, none.maxX, none.maxY, none.maxZ})
        EXPECT_TRUE(IsUnset(field));
}

TEST_F(Scene, SetVisibleRedrawsOnlyWhenAsked)
{
    BoxDrawable a(kLow, false);
    a.SetVisible(false, true); // not in a scene: nothing to redraw
    scene.Add(a, false);
    // Passing false asks for no redraw, even though the drawable is now in a scene.
    a.SetVisible(true, false);
    EXPECT_EQ(view.redraws, 0);
    a.SetVisible(false, true);
    EXPECT_FALSE(a.IsVisible());
    EXPECT_EQ(view.redraws, 1);
}

TEST_F(Scene, DestroyedDrawableLeavesTheSceneAndRedraws)
{
    auto a = std::make_unique<BoxDrawable>(kLow, false);
    BoxDrawable b(kHigh, false);
    scene.Add(*a, false);
    scene.Add(b, false);
    // Destroying a drawable that is still in the scene removes it and asks for one redraw,
    // although Add had passed false.
    a.reset();
    EXPECT_EQ(scene.Drawables(), (std::vector<v3dDrawable*>{&b}));
    EXPECT_EQ(view.redraws, 1);
}

TEST_F(Scene, AddingToAnotherSceneMovesTheDrawable)
{
    BoxDrawable a(kLow, false);
    scene.Add(a, false);
    {
        v3dScene other;
        // The drawable moves to the new scene, which has no view, so no redraw is counted.
        other.Add(a, false);
        EXPECT_TRUE(scene.Drawables().empty());
        EXPECT_EQ(a.Scene(), &other);
    }
    // The scene went first; the drawable no longer refers to it.
    EXPECT_EQ(a.Scene(), nullptr);
}

TEST_F(Scene, PointUnderTheMouseComesFromTheFirstVisibleReliefThatHits)
{
    // path is not a relief and hidden is not visible, so neither is asked. miss is asked and
    // answers nothing, so the search goes on. hit answers, so later is never asked.
    BoxDrawable path(kLow, false, utVector3D{9, 9, 9});
    BoxDrawable hidden(kLow, true, utVector3D{8, 8, 8});
    BoxDrawable miss(kLow, true);
    BoxDrawable hit(kLow, true, utVector3D{1, 2, 3});
    BoxDrawable later(kLow, true, utVector3D{4, 5, 6});
    hidden.SetVisible(false, false);
    for (v3dDrawable* d : std::initializer_list<v3dDrawable*>{&path, &hidden, &miss, &hit, &later})
        scene.Add(*d, false);

    scene.ReportPointUnderMouse(5, 7);
    ASSERT_EQ(view.reports.size(), 1u);
    EXPECT_EQ(view.reports[0], (utVector3D{1, 2, 3}));
    EXPECT_EQ(path.picks, 0);
    EXPECT_EQ(hidden.picks, 0);
    EXPECT_EQ(miss.picks, 1);
    EXPECT_EQ(later.picks, 0);

    hit.SetVisible(false, false);
    later.SetVisible(false, false);
    scene.ReportPointUnderMouse(5, 7);
    ASSERT_EQ(view.reports.size(), 2u);
    // When no relief answers, an empty point is still reported.
    EXPECT_FALSE(view.reports[1]);
}

TEST_F(Scene, WithoutAViewNothingIsRequested)
{
    BoxDrawable a(kLow, true, utVector3D{1, 2, 3});
    RecordingView other;
    // Forgetting a view that is not attached leaves the current view in place.
    scene.ForgetView(&other);
    EXPECT_EQ(scene.View(), &view);
    scene.ForgetView(&view);
    EXPECT_EQ(scene.View(), nullptr);
    // With no view, redraws and pick requests go nowhere, and no drawable is picked.
    scene.Add(a, true);
    scene.RequestRedraw();
    scene.ReportPointUnderMouse(1, 1);
    EXPECT_EQ(view.redraws, 0);
    EXPECT_TRUE(view.reports.empty());
    EXPECT_EQ(a.picks, 0);
}

} // namespace
