#include "geometry/vdCurveInterpolator.hpp"
#include "geometry/vdContour.hpp"
#include "geometry/vdPackedPath.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr float kNoData = vdCurveInterpolator::kNoData;

std::unique_ptr<vdContour> Polyline(const std::vector<utVector3D>& points)
{
    auto contour = std::make_unique<vdContour>();
    contour->StartAt(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        contour->LineTo(points[i]);
    return contour;
}

// Quarter circle from the tip to (r, r) round (0, r), up the side, in to the axis.
std::unique_ptr<vdContour> BallNose(double r)
{
    auto contour = std::make_unique<vdContour>();
    contour->AddArc({0, 0, 0}, {r, r, 0}, 0.41421356237309515);
    contour->LineTo({r, 10 * r, 0});
    contour->LineTo({0, 10 * r, 0});
    return contour;
}

TEST(vdCurveInterpolatorTest, VBitProfileSpreadsOverEveryBin)
{
    const auto profile = Polyline({{0, 0, 0}, {3, 6, 0}});
    vdCurveInterpolator heights;
    ASSERT_TRUE(heights.BuildFromContour(profile.get(), false, 0.01, true));
    EXPECT_EQ(heights.Extent(), 3.0f);
    EXPECT_EQ(heights.Count(), 1200);
    EXPECT_EQ(heights.Step(), 0.0025f);
    // The end falls in the last bin, 1199: the line is spread over bins 0 to 1199.
    EXPECT_NEAR(heights.ValueAt(1.5), 600 * 6.0 / 1199, 1e-5);
    EXPECT_EQ(heights.SampleAt(0), 0.0f);
    EXPECT_EQ(heights.SampleAt(1199), 6.0f);
    EXPECT_NEAR(heights.ValueAt(3.0), 6.0, 1e-5);
    for (std::size_t i = 1200; i < 1203; ++i)
        EXPECT_EQ(heights.SampleAt(i), 6.0f);

    vdCurveInterpolator radii;
    ASSERT_TRUE(radii.BuildFromContour(profile.get(), true, 0.01, false));
    EXPECT_EQ(radii.Count(), 2400);
    EXPECT_NEAR(radii.ValueAt(3.0), 1.5, 1e-3);
}

TEST(vdCurveInterpolatorTest, SmallProfilesGetAHundredSamples)
{
    const auto profile = Polyline({{0, 0, 0}, {0.1, 0.2, 0}});
    vdCurveInterpolator table;
    ASSERT_TRUE(table.BuildFromContour(profile.get(), false, 0.01, true));
    EXPECT_EQ(table.Count(), 100);
    EXPECT_FLOAT_EQ(table.Step(), 0.001f);
}

TEST(vdCurveInterpolatorTest, StaysEmptyWhenItCannotBeBuilt)
{
    const auto offOrigin = Polyline({{0.5, 0, 0}, {3, 6, 0}});
    const auto flat = Polyline({{0, 0, 0}, {0, 6, 0}});
    const auto good = Polyline({{0, 0, 0}, {3, 6, 0}});
    const vdContour empty;
    struct Case {
        const vdContour* contour;
        double step;
    };
    const Case cases[] = {{nullptr, 0.01}, {&empty, 0.01}, {offOrigin.get(), 0.01}, {flat.get(), 0.01},
                          {good.get(), 0.0}, {good.get(), -1.0}, {good.get(), 1e-12}};
    for (const Case& c : cases) {
        vdCurveInterpolator table;
        ASSERT_TRUE(table.BuildFromContour(good.get(), false, 0.01, true));
        EXPECT_FALSE(table.BuildFromContour(c.contour, false, c.step, true)) << c.step;
        EXPECT_TRUE(table.IsEmpty());
        EXPECT_EQ(table.Count(), 0);
        EXPECT_EQ(table.ValueAt(1.0), kNoData);
        EXPECT_FALSE(table.SampleRange());
    }
}

TEST(vdCurveInterpolatorTest, BallNoseHeightsFollowTheCircle)
{
    const double r = 3.0;
    const auto profile = BallNose(r);
    vdCurveInterpolator lowest;
    ASSERT_TRUE(lowest.BuildFromContour(profile.get(), false, 0.01, true));
    EXPECT_EQ(lowest.Extent(), 3.0f);
    // Chords of pi/20 stay within 0.01 of the arc where it is not steep.
    for (const double radius : {0.0, 0.5, 1.0, 2.0})
        EXPECT_NEAR(lowest.ValueAt(radius), r - std::sqrt(r * r - radius * radius), 0.02) << radius;

    // Keeping the highest value instead sees the flat top at both ends.
    vdCurveInterpolator highest;
    ASSERT_TRUE(highest.BuildFromContour(profile.get(), false, 0.01, false));
    EXPECT_EQ(highest.SampleAt(0), 30.0f);
    EXPECT_EQ(highest.SampleAt(static_cast<std::size_t>(highest.Count()) - 1), 30.0f);
    const auto range = highest.SampleRange();
    ASSERT_TRUE(range);
    EXPECT_EQ(range->second, 30.0f);
}

TEST(vdCurveInterpolatorTest, BackwardSegmentsLeaveGapsWithoutData)
{
    // From (2, 0) back to the axis and down: only the end bins are reached.
    const auto profile = Polyline({{2, 0, 0}, {0, 1, 0}, {0, 0, 0}});
    vdCurveInterpolator table;
    ASSERT_TRUE(table.BuildFromContour(profile.get(), false, 0.01, true));
    const auto last = static_cast<std::size_t>(table.Count()) - 1;
    EXPECT_EQ(table.SampleAt(0), 0.5f);
    EXPECT_EQ(table.SampleAt(last), 0.5f);
    EXPECT_EQ(table.SampleAt(last / 2), kNoData);
    EXPECT_EQ(table.SampleRange()->second, kNoData);

    table.ScaleBy(2.0);
    EXPECT_EQ(table.SampleAt(0), 1.0f);
    EXPECT_EQ(table.SampleAt(last / 2), kNoData);
}

TEST(vdCurveInterpolatorTest, CloneAndScaleForOtherUnits)
{
    const auto profile = Polyline({{0, 0, 0}, {3, 6, 0}});
    vdCurveInterpolator table;
    ASSERT_TRUE(table.BuildFromContour(profile.get(), false, 0.01, true));
    const std::unique_ptr<vdCurveInterpolator> inches = table.Clone();
    inches->ScaleBy(0.03937007874);
    EXPECT_FLOAT_EQ(inches->Extent(), 3 * 0.03937007874f);
    EXPECT_EQ(inches->Count(), table.Count());
    // The same curve in other units: heights at the same fraction of the extent scale too.
    EXPECT_NEAR(inches->ValueAt(1.5 * 0.03937007874), table.ValueAt(1.5) * 0.03937007874, 1e-6);
    for (std::size_t i = 0; i < static_cast<std::size_t>(table.Count()) + 3; i += 97)
        EXPECT_FLOAT_EQ(inches->SampleAt(i), table.SampleAt(i) * 0.03937007874f);
    EXPECT_NEAR(table.ValueAt(1.5), 600 * 6.0 / 1199, 1e-5);
}

TEST(vdCurveInterpolatorTest, PackedPathGivesTheSameTableAsItsContour)
{
    const auto profile = Polyline({{0, 0, 0}, {3, 6, 0}, {3, 10, 0}, {0, 10, 0}});
    const std::optional<vdPackedPath> path = vdPackedPath::FromContour(*profile);
    ASSERT_TRUE(path);
    for (const bool axisIsY : {false, true}) {
        vdCurveInterpolator fromContour;
        vdCurveInterpolator fromPath;
        ASSERT_TRUE(fromContour.BuildFromContour(profile.get(), axisIsY, 0.01, !axisIsY));
        ASSERT_TRUE(fromPath.BuildFromPackedPath(*path, axisIsY, 0.01, !axisIsY));
        ASSERT_EQ(fromPath.Count(), fromContour.Count());
        for (std::size_t i = 0; i < static_cast<std::size_t>(fromPath.Count()) + 3; ++i)
            ASSERT_EQ(fromPath.SampleAt(i), fromContour.SampleAt(i)) << i;
    }
}

TEST(vdCurveInterpolatorTest, LookupsOutsideTheTableStayInside)
{
    const auto profile = Polyline({{0, 0, 0}, {3, 6, 0}});
    vdCurveInterpolator table;
    ASSERT_TRUE(table.BuildFromContour(profile.get(), false, 0.01, true));
    EXPECT_EQ(table.ValueAt(-1.0), 0.0);
    EXPECT_EQ(table.ValueAt(100.0), 6.0);
    EXPECT_EQ(table.ValueAt(std::nan("")), 0.0);
    EXPECT_EQ(table.ValueAt(INFINITY), 6.0);
}

} // namespace
