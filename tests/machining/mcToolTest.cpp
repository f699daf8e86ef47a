/*
 * Tests the machining tool kinds (V-bit, ball nose, plain and tapered end mill, engraving tool)
 * against closed-form shapes, unit conversion, descriptions and names, unit-converting copies,
 * sameness, pass and width arithmetic, and archive round trips. Data builds tool data whose
 * lengths scale with the diameter, and later tests rely on these values. The archive fixture
 * registers the geometry and machining classes once per suite, and Store and Load round-trip one
 * tool through utArchive. Several archive tests edit stored bytes at offsets taken from the layout
 * that LayoutOfAVBit checks, so a change to that layout breaks them together.
 */
#include "geometry/RegisterGeometryClasses.hpp"
#include "geometry/vdContour.hpp"
#include "machining/RegisterMachiningClasses.hpp"
#include "machining/mcTool.hpp"
#include "util/utArchive.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Multiplies degrees into radians for std::tan; 60 * kDegree is about 1.0472.
constexpr double kDegree = std::numbers::pi / 180.0;

// Pass depth is a quarter and stepover a third of the diameter, so a 6 mm tool gets 1.5 and 2.0.
// The copy tests check these values after conversion, and replaceDouble searches the stored bytes
// for them.
mcToolData Data(double diameter, bool inMM = true, int toolNumber = 1)
{
    mcToolData data;
    data.inMM = inMM;
    data.diameter = diameter;
    data.passDepth = diameter / 4.0;
    data.stepover = diameter / 3.0;
    data.feedRate = 1000.0;
    data.plungeRate = 250.0;
    data.rateUnits = 1;
    data.spindleSpeed = 16000;
    data.toolNumber = toolNumber;
    return data;
}

// A kind's profile against its closed form: height at radius and radius at height, both through
// the tool's operations and straight from its tables.
struct ProfileCase {
    const char* what;
    std::function<std::unique_ptr<mcTool>()> make;
    // Expected exactly from Radius() within 1e-5, so it is half the diameter given to Data.
    double radius;
    double profileHeight;
    std::function<double(double)> heightAt; // for radii 0 .. radius
    std::function<double(double)> radiusAt; // for heights 0 .. profileHeight
    // One bound for both the table lookups and the operations, loosest (0.2) for the tapered end
    // mill.
    double tolerance;
};

TEST(mcToolTest, ProfilesFollowTheirClosedForms)
{
    // Height gained per unit of radius for a 60 degree included angle: the flank is 30 degrees
    // from the axis, so height = r / tan(30) = r * tan(60), e.g. 3 mm gives 5.196 mm.
    const double vSlope = std::tan(60.0 * kDegree);
    // A 30 degree engraving tool rises at tan(75) = 3.732 per unit radius outside its 0.5 mm flat
    // tip, so its 2.5 mm of flank reach 9.33 mm.
    const double engraveSlope = std::tan(75.0 * kDegree);
    const double taper = 0.75; // 25 mm flutes at 2 degrees would give 0.873, more than diameter / 8
    // Ball nose check: r = 1.5 gives 3 - sqrt(6.75) = 0.402, and radiusAt(0.402) gives back 1.5.
    // The tapered end mill is flat out to 2.25 and reaches 25 at 3.0.
    const ProfileCase cases[] = {
        {"60 degree V-bit", [] { return std::make_unique<mcVBitTool>(60.0, Data(6.0)); }, 3.0, 3.0 * vSlope,
         [=](double r) { return r * vSlope; }, [=](double h) { return h / vSlope; }, 0.01},
        {"ball nose", [] { return std::make_unique<mcBallNoseTool>(Data(6.0)); }, 3.0, 3.0,
         [](double r) { return 3.0 - std::sqrt(9.0 - r * r); }, [](double h) { return std::sqrt(6.0 * h - h * h); },
         0.02},
        {"end mill", [] { return std::make_unique<mcEndMillTool>(Data(6.0)); }, 3.0, 0.0, [](double) { return 0.0; },
         [](double) { return 3.0; }, 0.01},
        {"tapered end mill", [] { return std::make_unique<mcEndMillTool>(Data(6.0), 0.0, true); }, 3.0, 25.0,
         [=](double r) { return r <= 3.0 - taper ? 0.0 : (r - (3.0 - taper)) / taper * 25.0; },
         [=](double h) { return 3.0 - taper + h / 25.0 * taper; }, 0.2},
        {"engraving tool", [] { return std::make_unique<mcEngravingTool>(30.0, 1.0, Data(6.0)); }, 3.0,
         2.5 * engraveSlope, [=](double r) { return r <= 0.5 ? 0.0 : (r - 0.5) * engraveSlope; },
         [=](double h) { return 0.5 + h / engraveSlope; }, 0.02},
    };
    for (const ProfileCase& c : cases) {
        // Labels every failure inside the loop with the kind under test.
        SCOPED_TRACE(c.what);
        const std::unique_ptr<mcTool> tool = c.make();
        ASSERT_TRUE(tool->HasProfile());
        EXPECT_NEAR(tool->Radius(), c.radius, 1e-5);
        EXPECT_NEAR(tool->ProfileHeight(), c.profileHeight, 1e-4);
        for (int k = 0; k <= 20; ++k) {
            // Away from the vertical end of the ball's arc, where height changes without bound.
            const double r = c.radius * 0.95 * k / 20.0;
            // The same radius is asked of the sampled table directly and of the tool's own
            // operation in millimetres, so both paths must agree with the closed form.
            EXPECT_NEAR(tool->HeightTable()->ValueAt(r), c.heightAt(r), c.tolerance) << "radius " << r;
            EXPECT_NEAR(tool->HeightAtRadius(r, true), c.heightAt(r), c.tolerance) << "radius " << r;
            const double h = c.profileHeight * k / 20.0;
            // For the end mill the profile height is 0, so every h is 0 and its radius check never
            // runs.
            if (h > 0.0) {
                EXPECT_NEAR(tool->RadiusAtHeight(h, true), c.radiusAt(h), c.tolerance) << "height " << h;
            }
        }
        // Beyond the profile: the profile height and the tool's radius.
        if (tool->Kind() != mcToolKind::VBit && tool->Kind() != mcToolKind::Engraving) {
            // Exact equality: past the profile the tool must return its stored values, not an
            // interpolated neighbour. V-bit and engraving tools are left out of this check.
            EXPECT_EQ(tool->HeightAtRadius(c.radius * 1.5, true), tool->ProfileHeight());
            EXPECT_EQ(tool->RadiusAtHeight(c.profileHeight + 1.0, true), tool->Radius());
        }
    }
}

TEST(mcToolTest, VBitAnswersItsExactCone)
{
    const mcVBitTool vbit(60.0, Data(6.0));
    const double slope = std::tan(60.0 * kDegree);
    // RadiusAtHeight below is held to 1e-12, tighter than any table tolerance above, so the V-bit
    // answers from the cone itself.
    EXPECT_NEAR(vbit.Slope(), slope, 1e-6);
    EXPECT_NEAR(vbit.HeightAtRadius(1.0, true), slope, 1e-6);
    EXPECT_NEAR(vbit.HeightAtRadius(2.5, true), 2.5 * slope, 1e-5);
    EXPECT_NEAR(vbit.RadiusAtHeight(1.0, true), std::tan(30.0 * kDegree), 1e-12);
    EXPECT_NEAR(vbit.MaxCuttingDepth(true), 3.0 * slope, 1e-6);
    // Passing false asks in inches: 5.196 mm / 25.4 = 0.2046.
    EXPECT_NEAR(vbit.MaxCuttingDepth(false), 3.0 * slope / 25.4, 1e-6);
    EXPECT_EQ(vbit.IncludedAngle(), 60.0);
    EXPECT_FALSE(vbit.HasFlatTip());
    EXPECT_EQ(vbit.TipRadius(true), 0.0);
    EXPECT_EQ(vbit.Kind(), mcToolKind::VBit);

    const mcEngravingTool engraving(30.0, 1.0, Data(6.0));
    // Radius 0.4 lies on the flat tip, so the height is exactly 0. At 2.0 the flank has risen (2.0
    // - 0.5) * 3.732 = 5.598.
    EXPECT_EQ(engraving.HeightAtRadius(0.4, true), 0.0);
    EXPECT_NEAR(engraving.HeightAtRadius(2.0, true), 1.5 * std::tan(75.0 * kDegree), 1e-5);
    EXPECT_EQ(engraving.RadiusAtHeight(0.0, true), 0.5);
    // Inverse of the flank: 0.5 + 1 / tan(75) = 0.5 + tan(15) = 0.768.
    EXPECT_NEAR(engraving.RadiusAtHeight(1.0, true), 0.5 + std::tan(15.0 * kDegree), 1e-6);
    EXPECT_NEAR(engraving.MaxCuttingDepth(true), 2.5 * std::tan(75.0 * kDegree), 1e-5);
    EXPECT_TRUE(engraving.HasFlatTip());
    // A zero tip turns the engraving tool into a pointed cone.
    EXPECT_FALSE(mcEngravingTool(30.0, 0.0, Data(6.0)).HasFlatTip());
    EXPECT_TRUE(mcEndMillTool(Data(6.0)).HasFlatTip());
    EXPECT_EQ(mcBallNoseTool(Data(6.0)).MaxCuttingDepth(true), 0.0);
}

TEST(mcToolTest, LengthsAreTakenAndAnsweredInTheAskedUnits)
{
    // A half-inch ball nose asked in millimetres.
    const mcBallNoseTool ball(Data(0.5, false));
    // A quarter-inch radius is 6.35 mm. The tool is stored in inches but asked in millimetres.
    const double radiusMM = 0.25 * 25.4;
    EXPECT_NEAR(ball.HeightAtRadius(radiusMM * 0.6, true), 25.4 * ball.HeightAtRadius(0.25 * 0.6, false), 1e-9);
    // At 0.6 of the radius the closed form gives 6.35 - sqrt(40.32 * 0.64) = 6.35 - 5.08 = 1.27
    // mm.
    EXPECT_NEAR(ball.HeightAtRadius(radiusMM * 0.6, true), radiusMM - std::sqrt(radiusMM * radiusMM * (1 - 0.36)), 0.02);
    // A height of twice the radius is above the ball, so the full radius comes back.
    EXPECT_NEAR(ball.RadiusAtHeight(radiusMM * 2.0, true), radiusMM, 1e-5);

    const mcEngravingTool engraving(30.0, 0.02, Data(0.25, false));
    // The tip argument is taken in the tool's units as a diameter: 0.02 in gives a radius of 0.01
    // in, which is 0.254 mm.
    EXPECT_NEAR(engraving.TipRadius(true), 0.01 * 25.4, 1e-7);
    // 2.54 mm is 0.1 in, so both questions ask about the same point.
    EXPECT_NEAR(engraving.RadiusAtHeight(2.54, true), 25.4 * engraving.RadiusAtHeight(0.1, false), 1e-6);

    mcToolData data = Data(6.0);
    data.clearanceStepover = 0.0;
    // With no clearance stepover the area stepover falls back to the stepover, 6 / 3 = 2.0.
    EXPECT_DOUBLE_EQ(mcVBitTool(90.0, data).AreaStepover(true), 2.0);
    data.clearanceStepover = 1.5;
    // Otherwise the clearance stepover is used, converted to inches on request: 1.5 * 0.03937 =
    // 0.0591.
    EXPECT_DOUBLE_EQ(mcVBitTool(90.0, data).AreaStepover(false), 1.5 * 0.03937007874);
}

TEST(mcToolTest, DescriptionsNameKindAndSize)
{
    struct Case {
        std::function<std::unique_ptr<mcTool>()> make;
        const char* description;
    };
    // Whole numbers print without decimals (6, 60). Fractions keep theirs (60.5, 12.7). The ball
    // nose puts no space before its unit, and the engraving tip prints with one decimal (1.0).
    const Case cases[] = {
        {[] { return std::make_unique<mcVBitTool>(60.0, Data(6.0)); }, "V-Bit (60 deg 6 mm)"},
        {[] { return std::make_unique<mcVBitTool>(90.0, Data(0.25, false)); }, "V-Bit (90 deg 0.25 inches)"},
        {[] { return std::make_unique<mcVBitTool>(60.5, Data(12.7)); }, "V-Bit (60.5 deg 12.7 mm)"},
        {[] { return std::make_unique<mcBallNoseTool>(Data(6.0)); }, "Ball Nose 6mm Dia"},
        {[] { return std::make_unique<mcBallNoseTool>(Data(0.125, false)); }, "Ball Nose 0.125inches Dia"},
        {[] { return std::make_unique<mcEndMillTool>(Data(3.175)); }, "End Mill (3.175 mm)"},
        {[] { return std::make_unique<mcEndMillTool>(Data(0.0625, false)); }, "End Mill (0.0625 inches)"},
        {[] { return std::make_unique<mcEngravingTool>(30.0, 0.2, Data(3.175)); }, "Engraving - 30 Deg Tip 0.2 - 3.175 mm"},
        {[] { return std::make_unique<mcEngravingTool>(22.5, 1.0, Data(6.0)); }, "Engraving - 22.5 Deg Tip 1.0 - 6 mm"},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<mcTool> tool = c.make();
        EXPECT_EQ(tool->Description(), c.description);
        // A tool whose data has no name is named after its description.
        EXPECT_EQ(tool->Name(), c.description);
    }

    mcToolData named = Data(6.0);
    named.name = "My favourite";
    mcVBitTool vbit(60.0, named);
    EXPECT_EQ(vbit.Name(), "My favourite");
    // An empty name leaves the current name in place. Only UpdateDescription then falls back to
    // the description.
    vbit.SetName("");
    EXPECT_EQ(vbit.Name(), "My favourite");
    vbit.UpdateDescription();
    EXPECT_EQ(vbit.Name(), "V-Bit (60 deg 6 mm)");
    vbit.SetName("Fine");
    EXPECT_EQ(vbit.Name(), "Fine");
}

// b must be a copy of a scaled by factor. Eleven radii from 0 to a's full radius are asked of each
// tool in its own units. For a 60 degree V-bit with factor 1 / 25.4, 3 mm at 5.196 mm must match
// 0.1181 in at 0.2046 in.
void ExpectSameShape(const mcTool& a, const mcTool& b, double factor)
{
    EXPECT_NEAR(b.Radius(), a.Radius() * factor, 1e-6);
    EXPECT_NEAR(b.ProfileHeight(), a.ProfileHeight() * factor, 1e-6);
    for (int k = 0; k <= 10; ++k) {
        const double r = a.Radius() * k / 10.0;
        EXPECT_NEAR(b.HeightAtRadius(r * factor, b.InMM()), a.HeightAtRadius(r, a.InMM()) * factor, 1e-5);
        EXPECT_NEAR(b.HeightTable()->ValueAt(r * factor), a.HeightTable()->ValueAt(r) * factor, 1e-5);
    }
}

TEST(mcToolTest, CopiesInOtherUnitsConvertEveryLength)
{
    mcToolData data = Data(6.0, true, 3);
    // Non-zero so that its conversion is checked too.
    data.clearanceStepover = 1.0;
    const std::unique_ptr<mcTool> tools[] = {
        std::make_unique<mcBallNoseTool>(data), std::make_unique<mcEndMillTool>(data),
        std::make_unique<mcVBitTool>(60.0, data), std::make_unique<mcEngravingTool>(30.0, 1.0, data)};
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool->ClassName());
        // False asks for a copy in inches.
        const std::unique_ptr<mcTool> inches = tool->CopyInUnits(false);
        ASSERT_TRUE(inches);
        EXPECT_STREQ(inches->ClassName(), tool->ClassName());
        EXPECT_EQ(inches->Kind(), tool->Kind());
        EXPECT_FALSE(inches->InMM());
        EXPECT_DOUBLE_EQ(inches->Data().diameter, 6.0 * 0.03937007874);
        EXPECT_DOUBLE_EQ(inches->Data().passDepth, 1.5 * 0.03937007874);
        EXPECT_DOUBLE_EQ(inches->Data().stepover, 2.0 * 0.03937007874);
        EXPECT_DOUBLE_EQ(inches->Data().clearanceStepover, 1.0 * 0.03937007874);
        // Feed and plunge rates are not scaled with the lengths.
        EXPECT_EQ(inches->Data().feedRate, 1000.0);
        EXPECT_EQ(inches->Data().plungeRate, 250.0);
        EXPECT_EQ(inches->Name(), tool->Name());
        EXPECT_EQ(inches->IncludedAngle(), tool->IncludedAngle());
        EXPECT_NEAR(inches->TipRadius(false), tool->TipRadius(true) / 25.4, 1e-7);
        EXPECT_NEAR(inches->MaxCuttingDepth(false), tool->MaxCuttingDepth(true) / 25.4, 1e-6);
        ExpectSameShape(*tool, *inches, 1.0 / 25.4);

        // Converting back to millimetres must restore the shape within the 1e-5 bounds of
        // ExpectSameShape.
        const std::unique_ptr<mcTool> back = inches->CopyInUnits(true);
        ASSERT_TRUE(back);
        ExpectSameShape(*tool, *back, 1.0);

        // A copy in the tool's own units keeps everything IsSameTool compares and a profile of the
        // same size.
        const std::unique_ptr<mcTool> same = tool->CopyInUnits(true);
        ASSERT_TRUE(same);
        EXPECT_TRUE(same->IsSameTool(*tool));
        EXPECT_EQ(same->Profile()->Bytes().size(), tool->Profile()->Bytes().size());
    }
    // The engraving tool's tip radius is one of its lengths.
    const mcEngravingTool engraving(30.0, 1.0, data);
    const std::unique_ptr<mcTool> inches = engraving.CopyInUnits(false);
    // A 1.0 tip is a 0.5 mm radius, or 0.01969 in.
    EXPECT_NEAR(inches->TipRadius(false), 0.5 / 25.4, 1e-7);
    // Just past the tip's edge the flank rises 0.01 * 3.732 = 0.0373 in.
    EXPECT_NEAR(inches->HeightAtRadius(0.5 / 25.4 + 0.01, false), 0.01 * std::tan(75.0 * kDegree), 1e-6);
}

TEST(mcToolTest, ToolsWithoutProfileCannotBeCopied)
{
    // Zero diameter and a default-constructed tool both lack a profile, and CopyInUnits returns an
    // empty pointer for them.
    const mcVBitTool noDiameter(60.0, Data(0.0));
    EXPECT_FALSE(noDiameter.HasProfile());
    EXPECT_FALSE(noDiameter.CopyInUnits(true));
    const mcBallNoseTool empty;
    EXPECT_FALSE(empty.HasProfile());
    EXPECT_FALSE(empty.CopyInUnits(false));
}

TEST(mcToolTest, SameToolNeedsSameClassSizeUnitsNumberAndShape)
{
    struct Case {
        std::function<std::unique_ptr<mcTool>()> make;
        bool same;
    };
    const auto reference = [] { return std::make_unique<mcVBitTool>(60.0, Data(6.0, true, 2)); };
    const Case cases[] = {
        {reference, true},
        {[] { return std::make_unique<mcVBitTool>(90.0, Data(6.0, true, 2)); }, false},
        {[] { return std::make_unique<mcVBitTool>(60.0, Data(6.0, true, 3)); }, false},
        {[] { return std::make_unique<mcVBitTool>(60.0, Data(6.1, true, 2)); }, false},
        {[] { return std::make_unique<mcVBitTool>(60.0, Data(6.0, false, 2)); }, false},
        {[] { return std::make_unique<mcEngravingTool>(60.0, 0.0, Data(6.0, true, 2)); }, false},
    };
    const std::unique_ptr<mcTool> vbit = reference();
    for (const Case& c : cases) {
        const std::unique_ptr<mcTool> other = c.make();
        EXPECT_EQ(vbit->IsSameTool(*other), c.same) << other->Description();
    }
    const mcEngravingTool engraving(30.0, 1.0, Data(6.0));
    EXPECT_TRUE(engraving.IsSameTool(mcEngravingTool(30.0, 1.0, Data(6.0))));
    // For engraving tools both the tip and the angle take part in the comparison.
    EXPECT_FALSE(engraving.IsSameTool(mcEngravingTool(30.0, 0.5, Data(6.0))));
    EXPECT_FALSE(engraving.IsSameTool(mcEngravingTool(40.0, 1.0, Data(6.0))));
    EXPECT_TRUE(mcBallNoseTool(Data(6.0)).IsSameTool(mcBallNoseTool(Data(6.0))));
    EXPECT_FALSE(mcBallNoseTool(Data(6.0)).IsSameTool(mcEndMillTool(Data(6.0))));
}

TEST(mcToolTest, PassesAndWidths)
{
    const mcEndMillTool mill(Data(6.0));
    // Each pass adds one width: 2 * (n + 1) >= 7 first holds at n = 3. A zero width still gives
    // one pass.
    EXPECT_EQ(mill.PassesForWidth(2.0, 7.0), 3);
    EXPECT_EQ(mill.PassesForWidth(0.0, 7.0), 1);
    // Two further passes of 1.5 give 1.5 * 3 = 4.5.
    EXPECT_DOUBLE_EQ(mill.WidthAfterPasses(2, 1.5), 4.5);

    // A 90 degree V-bit widens a groove of width s to s * sqrt(n + 1) after n more passes.
    const mcVBitTool vbit(90.0, Data(6.0));
    for (int n = 0; n < 6; ++n)
        EXPECT_NEAR(vbit.WidthAfterPasses(n, 0.8), 0.8 * std::sqrt(n + 1.0), 1e-9) << n;
    // A negative pass count gives back the starting width.
    EXPECT_EQ(vbit.WidthAfterPasses(-2, 0.8), 0.8);
    // 1 * sqrt(6) = 2.449 falls short of 2.5 and sqrt(7) = 2.646 reaches it, so 6 passes.
    EXPECT_EQ(vbit.PassesForWidth(1.0, 2.5), 6);
    EXPECT_EQ(vbit.PassesForWidth(1.0, 1.0), 0);
    // Reaching 1000 would take about a million passes; the count is capped at 100.
    EXPECT_EQ(vbit.PassesForWidth(1.0, 1000.0), 100);
}

// Archives ------------------------------------------------------------------------------------

class mcToolArchiveTest : public ::testing::Test {
protected:
    // Runs once before the suite's tests, so every class is registered before any object is read
    // back.
    static void SetUpTestSuite()
    {
        RegisterGeometryClasses();
        RegisterMachiningClasses();
    }

    static std::vector<std::uint8_t> Store(mcTool& tool)
    {
        utArchive out;
        out.WriteObject(&tool);
        return out.StoredBytes();
    }

    // The buffer must be consumed exactly, so a short or overlong read fails the test.
    static std::unique_ptr<mcTool> Load(const std::vector<std::uint8_t>& bytes)
    {
        utArchive in(bytes);
        std::unique_ptr<mcTool> tool = in.ReadObject<mcTool>();
        EXPECT_EQ(in.Remaining(), 0u);
        return tool;
    }

    // Where the base block starts: after the tag of a first object of its class.
    static std::size_t BaseOffset(const mcTool& tool) { return 6 + std::strlen(tool.ClassName()); }
};

TEST_F(mcToolArchiveTest, EveryKindComesBackWithItsShape)
{
    mcToolData data = Data(6.0, true, 5);
    data.name = "Named";
    const std::unique_ptr<mcTool> tools[] = {
        std::make_unique<mcBallNoseTool>(data), std::make_unique<mcEndMillTool>(data, 0.0, true),
        std::make_unique<mcVBitTool>(60.0, data), std::make_unique<mcEngravingTool>(30.0, 0.02, Data(0.25, false))};
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool->ClassName());
        ASSERT_TRUE(tool->HasProfile());
        const std::unique_ptr<mcTool> read = Load(Store(*tool));
        ASSERT_TRUE(read);
        EXPECT_STREQ(read->ClassName(), tool->ClassName());
        EXPECT_EQ(read->Kind(), tool->Kind());
        EXPECT_EQ(read->Name(), tool->Name());
        EXPECT_EQ(read->Data().diameter, tool->Data().diameter);
        EXPECT_EQ(read->Data().toolNumber, tool->Data().toolNumber);
        EXPECT_EQ(read->InMM(), tool->InMM());
        EXPECT_EQ(read->Radius(), tool->Radius());
        EXPECT_EQ(read->ProfileHeight(), tool->ProfileHeight());
        EXPECT_EQ(read->IncludedAngle(), tool->IncludedAngle());
        EXPECT_EQ(read->TipRadius(true), tool->TipRadius(true));
        EXPECT_EQ(read->Description(), tool->Description());
        EXPECT_TRUE(read->IsSameTool(*tool));
        ASSERT_TRUE(read->HasProfile());
        EXPECT_EQ(read->Profile()->Bytes(), tool->Profile()->Bytes());
        // The tables are rebuilt from the profile, sample for sample.
        ASSERT_EQ(read->HeightTable()->Count(), tool->HeightTable()->Count());
        // Every seventh sample is compared exactly, so the rebuilt table must match bit for bit.
        for (std::int32_t i = 0; i < tool->HeightTable()->Count(); i += 7)
            EXPECT_EQ(read->HeightTable()->SampleAt(static_cast<std::size_t>(i)),
                      tool->HeightTable()->SampleAt(static_cast<std::size_t>(i)));
        EXPECT_EQ(read->RadiusTable()->Count(), tool->RadiusTable()->Count());
    }
}

TEST_F(mcToolArchiveTest, LayoutOfAVBit)
{
    mcVBitTool vbit(60.0, Data(6.0));
    const std::vector<std::uint8_t> bytes = Store(vbit);
    utArchive in(std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(BaseOffset(vbit)), bytes.end()));
    // The base block starts with its version 1, then an int32 of 3 and two floats.
    EXPECT_EQ(in.ReadInt32(), 1);
    EXPECT_EQ(in.ReadInt32(), 3);
    EXPECT_EQ(in.ReadFloat(), vbit.Radius());
    EXPECT_EQ(in.ReadFloat(), vbit.ProfileHeight());
    mcToolData data;
    data.Serialize(in);
    // The data had no name, so the stored name is the description.
    EXPECT_EQ(data.name, "V-Bit (60 deg 6 mm)");
    // Two zero words stand where the table objects would be; LayoutOfAVBit and
    // TablesFoundInTheFileAreUsedAsTheyAre rely on their size.
    EXPECT_EQ(in.ReadWord(), 0); // no height table
    EXPECT_EQ(in.ReadWord(), 0); // no radius table
    const std::uint32_t profileBytes = in.ReadCount(1);
    EXPECT_EQ(profileBytes, vbit.Profile()->Bytes().size());
    std::vector<std::uint8_t> profile(profileBytes);
    in.ReadBytes(profile);
    // The V-bit's own block is a version and a double, 12 bytes, the size used at the end of the
    // stream by the later tests.
    EXPECT_EQ(in.ReadInt32(), 1);
    EXPECT_EQ(in.ReadDouble(), 60.0);
    EXPECT_EQ(in.Remaining(), 0u);
}

TEST_F(mcToolArchiveTest, TablesFoundInTheFileAreUsedAsTheyAre)
{
    mcBallNoseTool ball(Data(6.0));
    // Tables of a shallow cone instead of the ball.
    vdContour cone;
    cone.StartAt({0, 0, 0});
    cone.LineTo({3, 1, 0});
    vdCurveInterpolator heights;
    vdCurveInterpolator radii;
    ASSERT_TRUE(heights.BuildFromContour(&cone, false, 0.01, true));
    ASSERT_TRUE(radii.BuildFromContour(&cone, true, 0.01, false));

    // The written tool with its two null table references replaced by the tables. Objects are
    // numbered in order of appearance, so the tables are written after a tool of the same class.
    const std::vector<std::uint8_t> plain = Store(ball);
    // Counted back from the end: the 4-byte ball nose block, the profile bytes, their 4-byte
    // count, then the two 2-byte null references.
    const std::size_t tablesAt = plain.size() - 4 - ball.Profile()->Bytes().size() - 4 - 2 * 2;
    utArchive numbered;
    // Written only to advance the object numbering; its bytes are cut off below.
    mcBallNoseTool placeholder;
    numbered.WriteObject(&placeholder);
    const std::size_t placeholderSize = numbered.StoredBytes().size();
    numbered.WriteObject(&heights);
    numbered.WriteObject(&radii);
    std::vector<std::uint8_t> edited(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(tablesAt));
    edited.insert(edited.end(), numbered.StoredBytes().begin() + static_cast<std::ptrdiff_t>(placeholderSize),
                  numbered.StoredBytes().end());
    // Skips the 4 bytes of the two null references that the tables replace.
    edited.insert(edited.end(), plain.begin() + static_cast<std::ptrdiff_t>(tablesAt + 4), plain.end());

    const std::unique_ptr<mcTool> read = Load(edited);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->HasProfile());
    EXPECT_EQ(read->HeightTable()->Count(), heights.Count());
    EXPECT_EQ(read->RadiusTable()->Count(), radii.Count());
    // 0.5 comes from the cone, not the ball's 0.402, so the tables were not rebuilt from the
    // profile.
    EXPECT_NEAR(read->HeightTable()->ValueAt(1.5), 0.5, 0.01);
}

TEST_F(mcToolArchiveTest, MissingProfiles)
{
    // Without a profile in the file a ball nose stays without tables; a V-bit and an engraving tool
    // build theirs again from their parameters.
    const std::unique_ptr<mcTool> tools[] = {std::make_unique<mcBallNoseTool>(Data(6.0)),
                                             std::make_unique<mcVBitTool>(60.0, Data(6.0)),
                                             std::make_unique<mcEngravingTool>(30.0, 1.0, Data(6.0))};
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool->ClassName());
        std::vector<std::uint8_t> bytes = Store(*tool);
        const std::size_t profileBytes = tool->Profile()->Bytes().size();
        // The kind blocks at the end are 4, 12 and 16 bytes for the ball nose, V-bit and engraving
        // tool.
        const std::size_t kindBlock = bytes.size() - (tool->Kind() == mcToolKind::BallNose ? 4 : tool->Kind() == mcToolKind::VBit ? 12 : 16);
        // The profile's 4-byte count comes right before its bytes.
        const std::size_t profileAt = kindBlock - profileBytes - 4;
        const std::vector<std::uint8_t> tail(bytes.begin() + static_cast<std::ptrdiff_t>(kindBlock), bytes.end());
        bytes.resize(profileAt);
        bytes.insert(bytes.end(), 4, 0); // a profile length of 0
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        const std::unique_ptr<mcTool> read = Load(bytes);
        ASSERT_TRUE(read);
        const bool rebuilt = tool->Kind() != mcToolKind::BallNose;
        EXPECT_EQ(read->HasProfile(), rebuilt);
        if (rebuilt) {
            EXPECT_EQ(read->Profile()->Bytes().size(), profileBytes);
            // Exact equality: the rebuilt profile answers exactly as the original does.
            EXPECT_EQ(read->HeightAtRadius(1.0, true), tool->HeightAtRadius(1.0, true));
        }
    }
}

TEST_F(mcToolArchiveTest, UnknownVersionsAreRefused)
{
    mcVBitTool vbit(60.0, Data(6.0));
    const std::vector<std::uint8_t> bytes = Store(vbit);
    struct Case {
        std::size_t offset;
        const char* message;
    };
    // The tool data's version follows the base version, the int32 of 3 and two floats, 16 bytes in
    // all. The V-bit's version opens its 12-byte block at the end.
    const Case cases[] = {
        {BaseOffset(vbit), "mcTool::Serialize - wrong version"},
        {BaseOffset(vbit) + 16, "mcToolData::Serialize - wrong version"},
        {bytes.size() - 12, "mcVBitTool::Serialize - wrong version"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> edited = bytes;
        const std::int32_t version = 7;
        // Version 7 overwrites one stored version per case. Each case must throw a utArchiveError
        // whose message names the block that refused it.
        std::memcpy(edited.data() + c.offset, &version, sizeof version);
        utArchive in(edited);
        try {
            in.ReadObject<mcTool>();
            ADD_FAILURE() << c.message << " not thrown";
        } catch (const utArchiveError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST_F(mcToolArchiveTest, ToolsOfNoSaneSizeAreRefusedBeforeTheirProfileIsSampled)
{
    mcVBitTool vbit(60.0, Data(6.0));
    const std::vector<std::uint8_t> bytes = Store(vbit);
    // The first stored copy of a double after the tool's data version.
    const auto replaceDouble = [&bytes, &vbit](double old, double value) {
        std::vector<std::uint8_t> edited = bytes;
        std::uint8_t pattern[sizeof(double)];
        std::memcpy(pattern, &old, sizeof old);
        // Starts at the tool data, so the first stored copy of the value found is a field of the
        // data, not the floats before it.
        const auto at = std::search(edited.begin() + static_cast<std::ptrdiff_t>(BaseOffset(vbit) + 16), edited.end(),
                                    std::begin(pattern), std::end(pattern));
        EXPECT_NE(at, edited.end());
        std::memcpy(&*at, &value, sizeof value);
        return edited;
    };
    // The profile of a 6 mm V-bit reaching 30 km: sampling it every 0.01 mm would take gigabytes.
    std::vector<std::uint8_t> wide = bytes;
    const std::vector<std::uint8_t>& profile = vbit.Profile()->Bytes();
    vdPackedPath scaled = *vbit.Profile();
    // 3 mm of radius times 5e6 is 15 km.
    scaled.Scale(5e6);
    std::copy(scaled.Bytes().begin(), scaled.Bytes().end(),
              std::search(wide.begin(), wide.end(), profile.begin(), profile.end()));
    // Each case fails one check while reading: the profile's width against the diameter, the
    // diameter's range, a NaN, and the pass depth's range.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"profile far wider than the tool", wide, "mcTool::Serialize - profile far wider than the tool"},
        {"diameter of 10 km", replaceDouble(6.0, 1e7), "mcTool::Serialize - tool size out of range"},
        {"diameter that is not a number", replaceDouble(6.0, std::nan("")), "mcToolData::Serialize - not a number"},
        {"pass depth of 10 km", replaceDouble(1.5, 1e7), "mcToolData::Serialize - pass depth out of range"},
    };
    for (const auto& c : cases) {
        utArchive in(c.bytes);
        try {
            in.ReadObject<mcTool>();
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const utArchiveError& error) {
            EXPECT_STREQ(error.what(), c.message) << c.name;
        }
    }
}

} // namespace
