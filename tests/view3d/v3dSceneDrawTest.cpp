/*
 * Checks the order and filtering of v3dScene::Draw with logging drawables: two paths and two
 * reliefs are added alternately, each drawn drawable appends its name to the shared log, and the
 * log is compared with the expected walk.
 */
#include "v3dTestDrawable.hpp"
#include "view3d/v3dDrawOptions.hpp"
#include "view3d/v3dGraphicsView.hpp"
#include "view3d/v3dPreviewSettings.hpp"
#include "view3d/v3dScene.hpp"

#include <gtest/gtest.h>

namespace {

const utBox3D kBox({0, 0, -1}, {10, 10, 0});

struct SceneDraw : testing::Test {
    std::vector<std::string> log;
    v3dScene scene;
    v3dPreviewSettings settings;
    v3dDrawOptions options;
    v3dGraphicsView view{scene, settings, options};
    v3dTestDrawable path1{"path1", kBox, false, &log};
    v3dTestDrawable relief1{"relief1", kBox, true, &log};
    v3dTestDrawable path2{"path2", kBox, false, &log};
    v3dTestDrawable relief2{"relief2", kBox, true, &log};

    void SetUp() override
    {
        for (v3dDrawable* drawable : {&path1, &relief1, &path2, &relief2})
            scene.Add(*drawable, false);
    }

    void Draw(bool full)
    {
        scene.Draw(view, full);
    }
};

TEST_F(SceneDraw, FullDrawShowsReliefsFirstThenTheRestInListOrder)
{
    Draw(true);
    EXPECT_EQ(log, (std::vector<std::string>{"relief1", "relief2", "path1", "path2"}));
}

TEST_F(SceneDraw, PartialDrawShowsOnlyWhatIsNotARelief)
{
    Draw(false);
    EXPECT_EQ(log, (std::vector<std::string>{"path1", "path2"}));
}

TEST_F(SceneDraw, HiddenDrawablesAreNotDrawn)
{
    relief1.SetVisible(false, false);
    path2.SetVisible(false, false);
    Draw(true);
    EXPECT_EQ(log, (std::vector<std::string>{"relief2", "path1"}));
}

TEST_F(SceneDraw, FalseFromADrawStopsTheWalk)
{
    relief2.SetDrawResult(false);
    Draw(true);
    // relief2 returns false, so path1 and path2 are never reached.
    EXPECT_EQ(log, (std::vector<std::string>{"relief1", "relief2"}));

    log.clear();
    path1.SetDrawResult(false);
    // A partial draw skips reliefs, so relief2's false has no effect, and path1's false stops the
    // walk before path2.
    Draw(false);
    EXPECT_EQ(log, (std::vector<std::string>{"path1"}));
}

} // namespace
