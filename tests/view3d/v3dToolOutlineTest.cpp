#include "view3d/v3dToolOutline.hpp"

#include "machining/mcTool.hpp"
#include "util/utPoint2D.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

mcToolData Data(double diameter, bool inMM)
{
    mcToolData data;
    data.inMM = inMM;
    data.diameter = diameter;
    data.passDepth = 1.0;
    return data;
}

// Distance from p to the polyline.
double DistanceToPolyline(const utPoint2D& p, const std::vector<utPoint2D>& line)
{
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < line.size(); ++i) {
        const utPoint2D a = line[i - 1];
        const double dx = line[i].x - a.x;
        const double dy = line[i].y - a.y;
        const double lengthSquared = dx * dx + dy * dy;
        const double t = lengthSquared > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared, 0.0, 1.0)
                                             : 0.0;
        nearest = std::min(nearest, std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)));
    }
    return nearest;
}

// Every kind's outline is its profile turned round the tool's axis: each point off the axis lies on
// the profile at its distance from the axis, the shapes reach the tip, the widest radius and the top
// of the tool, and no two shapes in a row are the same.
TEST(v3dToolOutlineTest, EachKindIsItsProfileTurnedRoundItsAxis)
{
    const double tan60 = std::tan(60.0 * std::numbers::pi / 180.0);
    struct Case {
        std::string name;
        std::unique_ptr<mcTool> tool;
        double radius;
        double top;
    };
    std::vector<Case> cases;
    // A quarter circle, then the side up to ten radii.
    cases.push_back({"ball nose", std::make_unique<mcBallNoseTool>(Data(6.0, true)), 3.0, 30.0});
    // Flat, then the side up to eight diameters.
    cases.push_back({"end mill", std::make_unique<mcEndMillTool>(Data(6.0, true)), 3.0, 48.0});
    // The cone up to 3, a collar of half the 6 mm shank, then three shanks.
    cases.push_back({"V-bit", std::make_unique<mcVBitTool>(90.0, Data(6.0, true)), 3.0, 3.0 + 3.0 + 18.0});
    // A quarter-inch shank on a quarter-inch bit.
    cases.push_back({"inch V-bit", std::make_unique<mcVBitTool>(60.0, Data(0.25, false)), 0.125,
                     0.125 * tan60 + 0.125 + 0.75});
    // A flat tip of 0.5 mm, the cone up to the radius of 2, then six radii.
    cases.push_back({"engraving", std::make_unique<mcEngravingTool>(60.0, 0.5, Data(4.0, true)), 2.0,
                     1.75 * tan60 + 12.0});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.tool->HasProfile());
        std::vector<utPoint2D> profile;
        ASSERT_GT(c.tool->Profile()->PointList(profile, 1e-5), 1u);
        const double tolerance = 1e-5 * c.top;

        v3dToolOutline outline(*c.tool);
        for (int k = 0; k < v3dToolOutline::kShapeCount; ++k) {
            SCOPED_TRACE(k);
            const std::vector<utVector3D>& shape = outline.Shape(k);
            ASSERT_FALSE(shape.empty());
            EXPECT_EQ(shape.front(), utVector3D(0, 0, 0)); // the tip
            double widest = 0.0;
            double lowest = std::numeric_limits<double>::infinity();
            double highest = -lowest;
            int offProfile = 0;
            for (const utVector3D& p : shape) {
                const double r = std::hypot(p.x, p.y);
                widest = std::max(widest, r);
                lowest = std::min(lowest, p.z);
                highest = std::max(highest, p.z);
                if (r > tolerance && DistanceToPolyline({r, p.z}, profile) > tolerance && ++offProfile <= 3)
                    ADD_FAILURE() << "(" << p.x << ", " << p.y << ", " << p.z << ") is off the profile";
            }
            EXPECT_EQ(offProfile, 0);
            EXPECT_NEAR(widest, c.radius, tolerance);
            EXPECT_EQ(lowest, 0.0);
            EXPECT_NEAR(highest, c.top, tolerance);
        }
        EXPECT_NE(outline.Shape(0), outline.Shape(1));
        EXPECT_NE(outline.Shape(1), outline.Shape(2));
        EXPECT_NE(outline.Shape(2), outline.Shape(0));
    }
}

TEST(v3dToolOutlineTest, ShapesComeInTurnEachTurnedFromTheLast)
{
    const mcVBitTool vbit(90.0, Data(6.0, true));
    v3dToolOutline outline(vbit);
    // Six profile points: four cuts down and up (48 points), the tip, and a ring of 24 points for
    // each of the four points off the axis.
    const std::vector<utVector3D> first = outline.Next();
    ASSERT_EQ(first.size(), 48u + 1u + 4u * 24u);
    const std::vector<utVector3D> second = outline.Next();
    const std::vector<utVector3D> third = outline.Next();
    EXPECT_EQ(outline.Next(), first);
    EXPECT_EQ(outline.Next(), second);
    EXPECT_EQ(third, outline.Shape(2));
    // Each shape's first cut starts at its own angle from +y (0, 30 and 60 radians), at the cone's
    // rim: radius 3, height 3.
    const std::vector<utVector3D>* shapes[] = {&first, &second, &third};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const double angle = 30.0 * k;
        const utVector3D& rim = (*shapes[k])[1];
        EXPECT_NEAR(rim.x, 3.0 * std::sin(angle), 1e-6);
        EXPECT_NEAR(rim.y, 3.0 * std::cos(angle), 1e-6);
        EXPECT_NEAR(rim.z, 3.0, 1e-5);
    }
}

TEST(v3dToolOutlineTest, AToolWithoutProfileHasNoShape)
{
    const mcVBitTool noProfile(60.0, Data(0.0, true));
    ASSERT_FALSE(noProfile.HasProfile());
    v3dToolOutline outline(noProfile);
    EXPECT_TRUE(outline.Next().empty());
}

} // namespace
