/*
 * Checks MaterialSetup, which holds a material block and the sizes typed for it. Width and height
 * entries keep the aspect of the block it was opened with. A unit switch converts every length
 * when the setup is built with true and only relabels them when built with false, and UnitsToggled
 * tells whether the units now differ from the opening ones. Read refuses fields that cannot make a
 * block, and Applied clears the toggle.
 */
#include "app/MaterialSetup.hpp"

#include "util/utUnits.hpp"

#include <gtest/gtest.h>

namespace {

// A 10 x 5 inch job, 0.5 thick, its lower-left corner at (1, 2).
mcMaterialBlock InchJob()
{
    mcMaterialBlock block;
    // With false as the first argument the job is in inches, and the 10 by 5 size gives the 2 to 1
    // aspect the tests rely on.
    block.Set(false, 10.0, 5.0, 0.5, mcXYOrigin::LowerLeft, {1.0, 2.0}, true);
    return block;
}

MaterialSetup::Fields FieldsOf(const mcMaterialBlock& block)
{
    return {block.InMM(), block.Thickness(), block.XYOrigin(), block.OriginPoint(), block.ZOriginOnSurface()};
}

} // namespace

TEST(MaterialSetupTest, TheSizeKeepsTheAspectOfOpening)
{
    MaterialSetup setup(InchJob(), true);
    // 100 wide at 2 to 1 gives 50 high, and the result reports that the other side was moved.
    EXPECT_TRUE(setup.SetWidth(100.0));
    EXPECT_DOUBLE_EQ(setup.Height(), 50.0);
    EXPECT_TRUE(setup.SetHeight(30.0));
    EXPECT_DOUBLE_EQ(setup.Width(), 60.0);

    // An empty block has no aspect: each side is its own.
    MaterialSetup empty(mcMaterialBlock(), true);
    EXPECT_FALSE(empty.SetWidth(100.0));
    EXPECT_FALSE(empty.SetHeight(40.0));
    EXPECT_DOUBLE_EQ(empty.Width(), 100.0);
    EXPECT_DOUBLE_EQ(empty.Height(), 40.0);
    EXPECT_DOUBLE_EQ(empty.Origin().x, 0.0);
}

TEST(MaterialSetupTest, SwitchingUnitsConvertsOrRelabelsAndCountsTheSwitches)
{
    const mcMaterialBlock job = InchJob();
    MaterialSetup converting(job, true);
    MaterialSetup::Fields fields = FieldsOf(job);
    EXPECT_FALSE(converting.SwitchUnits(fields)); // already in inches
    EXPECT_FALSE(converting.UnitsToggled());

    fields.inMM = true;
    ASSERT_TRUE(converting.SwitchUnits(fields));
    EXPECT_TRUE(converting.UnitsToggled());
    EXPECT_TRUE(converting.Block().InMM());
    // 10 inches times 25.4 is 254 mm, 0.5 becomes 12.7 and the x origin of 1 becomes 25.4.
    EXPECT_NEAR(converting.Width(), 254.0, 1e-9);
    EXPECT_NEAR(converting.Block().Thickness(), 12.7, 1e-9);
    EXPECT_NEAR(converting.Origin().x, 25.4, 1e-9);
    fields = FieldsOf(converting.Block());
    fields.inMM = false;
    // Switching back returns to the opening units, so the toggle clears: two switches cancel
    // rather than add up.
    ASSERT_TRUE(converting.SwitchUnits(fields));
    EXPECT_FALSE(converting.UnitsToggled());
    EXPECT_NEAR(converting.Width(), 10.0, 1e-9);

    MaterialSetup relabelling(job, false);
    fields = FieldsOf(job);
    fields.inMM = true;
    ASSERT_TRUE(relabelling.SwitchUnits(fields));
    EXPECT_TRUE(relabelling.Block().InMM());
    EXPECT_DOUBLE_EQ(relabelling.Width(), 10.0);
    EXPECT_DOUBLE_EQ(relabelling.Block().Thickness(), 0.5);
}

TEST(MaterialSetupTest, FieldsThatCannotMakeABlockLeaveItButNotTheSwitchOfUnits)
{
    const mcMaterialBlock job = InchJob();
    MaterialSetup setup(job, true);
    setup.SetWidth(20.0);
    MaterialSetup::Fields fields = FieldsOf(job);
    fields.thickness = 0.0;
    fields.zOriginOnSurface = false;
    // Zero thickness cannot make a block, so Read returns false and neither the typed width of 20
    // nor the cleared Z origin reaches the block.
    EXPECT_FALSE(setup.Read(fields));
    EXPECT_DOUBLE_EQ(setup.Block().Width(), 10.0);
    EXPECT_TRUE(setup.Block().ZOriginOnSurface());

    // The block as it was is converted; the size typed gives way to it.
    fields.inMM = true;
    ASSERT_TRUE(setup.SwitchUnits(fields));
    EXPECT_TRUE(setup.Block().InMM());
    EXPECT_NEAR(setup.Width(), 254.0, 1e-9);
    EXPECT_NEAR(setup.Block().Thickness(), 12.7, 1e-9);

    // Applied clears the toggle even though the units still differ from the opening inches.
    setup.Applied();
    EXPECT_FALSE(setup.UnitsToggled());
}
