#include "geometry/MakeRasterLines.hpp"
#include "geometry/vdCurveInterpolator.hpp"
#include "machining/mcProgress.hpp"
#include "machining/mcReliefProjector.hpp"
#include "machining/mcTool.hpp"
#include "relief/ConvertPictureToRelief.hpp"
#include "relief/Picture.hpp"
#include "relief/rlfRelief.hpp"
#include "util/utFastSqrt.hpp"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr float kSafe = 5.0f;

mcToolData Data(double diameter, double passDepth = 10.0)
{
    mcToolData data;
    data.diameter = diameter;
    data.passDepth = passDepth;
    data.stepover = diameter / 4.0;
    data.feedRate = 1000.0;
    data.plungeRate = 300.0;
    data.spindleSpeed = 18000;
    return data;
}

// A relief of nx by ny cells of 0.1 x 0.1 at the origin, all at one height.
std::unique_ptr<rlfHeightField> FlatRelief(int nx, int ny, float height)
{
    auto relief = std::make_unique<rlfHeightField>(nx, ny, nx * 0.1f, ny * 0.1f);
    relief->Fill(height, true);
    return relief;
}

std::unique_ptr<vdContour> Line(const utVector3D& from, const utVector3D& to)
{
    auto line = std::make_unique<vdContour>();
    line->AddLine(from, to);
    return line;
}

std::vector<utVector3D> PointsOf(const vdContour& contour)
{
    std::vector<utVector3D> points{contour.FirstPoint()};
    for (std::size_t i = 0; i < contour.SpanCount(); ++i)
        points.push_back(contour.SpanAt(i).End());
    return points;
}

void ExpectPoints(const vdContour& contour, const std::vector<utVector3D>& expected)
{
    const std::vector<utVector3D> points = PointsOf(contour);
    ASSERT_EQ(points.size(), expected.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i].x, expected[i].x, 1e-9) << "point " << i;
        EXPECT_NEAR(points[i].y, expected[i].y, 1e-9) << "point " << i;
        EXPECT_NEAR(points[i].z, expected[i].z, 1e-6) << "point " << i;
    }
}

TEST(mcReliefProjectorTest, InitNeedsAToolWithProfileAndAReliefWithCells)
{
    const mcVBitTool vbit(60.0, Data(6.0));
    const mcVBitTool noProfile(60.0, Data(0.0));
    const auto relief = FlatRelief(10, 10, -1.0f);
    rlfHeightField noCells;
    mcReliefProjector projector;
    EXPECT_FALSE(projector.Init(nullptr, relief.get(), true, nullptr));
    EXPECT_FALSE(projector.Init(&noProfile, relief.get(), true, nullptr));
    EXPECT_FALSE(projector.Init(&vbit, nullptr, true, nullptr));
    EXPECT_FALSE(projector.Init(&vbit, &noCells, true, nullptr));
    EXPECT_EQ(projector.Tool(), nullptr);

    // The copy is in the job's units.
    ASSERT_TRUE(projector.Init(&vbit, relief.get(), false, nullptr));
    ASSERT_NE(projector.Tool(), nullptr);
    EXPECT_FALSE(projector.Tool()->InMM());
    EXPECT_NEAR(projector.Tool()->Radius(), 3.0 / 25.4, 1e-7);
    EXPECT_EQ(projector.Extent().minX, 0.0);
    EXPECT_EQ(projector.Extent().maxX, 1.0f);
    projector.Release();
    EXPECT_EQ(projector.Tool(), nullptr);
    EXPECT_EQ(projector.ProjectLines(nullptr, 0.02, kSafe, 1.0), nullptr);
}

TEST(mcReliefProjectorTest, AFlatReliefHoldsTheToolAtItsHeight)
{
    const auto relief = FlatRelief(40, 30, -1.25f);
    relief->SetCell(5, 5, rlfNoData);
    const mcBallNoseTool ball(Data(3.0));
    mcReliefProjector projector;
    ASSERT_TRUE(projector.Init(&ball, relief.get(), true, nullptr));
    for (const utPoint2D p : {utPoint2D{2.0, 1.5}, utPoint2D{0.03, 0.04}, utPoint2D{3.94, 2.94}, utPoint2D{1.234, 0.77}})
        EXPECT_EQ(projector.ContactHeight(p), -1.25f) << p.x << ", " << p.y;
    // Outside the grid and on a cell without data there is no contact.
    EXPECT_EQ(projector.ContactHeight({-0.06, 1.0}), -1.25f); // still nearest to column 0
    EXPECT_EQ(projector.ContactHeight({-0.16, 1.0}), rlfNoData);
    EXPECT_EQ(projector.ContactHeight({1.0, 3.0}), rlfNoData);
    EXPECT_EQ(projector.ContactHeight({0.5, 0.5}), rlfNoData);
}

// One cell standing delta above the rest lifts the tool wherever its profile reaches the cell.
TEST(mcReliefProjectorTest, ARaisedCellLiftsTheToolWithinItsProfile)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<mcTool>()> make;
        double reach;                          // radius around the cell where the tool is lifted
        std::function<double(double)> height; // profile height at a distance
    };
    const double delta = 1.0;
    const Case cases[] = {
        {"90 degree V-bit", [] { return std::make_unique<mcVBitTool>(90.0, Data(6.0)); }, delta * std::tan(45 * kDegree),
         [](double d) { return d; }},
        {"60 degree V-bit", [] { return std::make_unique<mcVBitTool>(60.0, Data(6.0)); }, delta * std::tan(30 * kDegree),
         [](double d) { return d * std::tan(60 * kDegree); }},
        {"ball nose", [] { return std::make_unique<mcBallNoseTool>(Data(4.0)); }, std::sqrt(4.0 - 1.0),
         [](double d) { return 2.0 - std::sqrt(4.0 - d * d); }},
    };
    // The cell at the surface, and a relief standing wholly above the surface: its range, not
    // the surface, bounds the distance at which a cell can hold the tool up.
    for (const float top : {0.0f, 2.0f}) {
        const auto relief = FlatRelief(81, 81, static_cast<float>(top - delta));
        relief->SetCell(40, 40, top);
        const utPoint2D cell{4.0, 4.0};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(top);
            const std::unique_ptr<mcTool> tool = c.make();
            mcReliefProjector projector;
            ASSERT_TRUE(projector.Init(tool.get(), relief.get(), true, nullptr));
            for (int direction = 0; direction < 8; ++direction) {
                const double angle = direction * 37.0 * kDegree;
                const utPoint2D unit{std::cos(angle), std::sin(angle)};
                for (const double part : {0.4, 0.7, 0.9}) {
                    const double d = part * c.reach;
                    EXPECT_NEAR(projector.ContactHeight(cell + d * unit), top - c.height(d), 0.01) << "distance " << d;
                }
                for (const double part : {1.1, 1.5, 2.0})
                    EXPECT_EQ(projector.ContactHeight(cell + part * c.reach * unit), top - delta) << "distance " << part;
            }
        }
    }
}

TEST(mcReliefProjectorTest, SamplesStepAboutOneCellAlongTheLine)
{
    const auto relief = FlatRelief(10, 10, -1.0f);
    relief->SetSize(2.0f, 2.0f); // cells of 0.2
    const mcVBitTool vbit(90.0, Data(6.0));
    mcReliefProjector projector;
    ASSERT_TRUE(projector.Init(&vbit, relief.get(), true, nullptr));
    struct Case {
        std::vector<utVector3D> points;
        std::size_t samples;
    };
    const Case cases[] = {
        {{{0, 0, 0}, {1.1, 0, 0}}, 1 + 5},           // 5.5 steps: the half is not taken
        {{{0, 0, 0}, {1.15, 0, 0}}, 1 + 6},          // more than half a step left over: one more
        {{{0, 0, 0}, {0.05, 0, 0}}, 1 + 1},          // at least one step
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 1 + 10}, // steps of each segment
        // A segment shorter than 1e-8 gives no samples.
        {{{0, 0, 0}, {1, 0, 0}, {1 + 1e-9, 0, 0}, {2, 0, 0}}, 1 + 10},
    };
    for (const Case& c : cases) {
        vdContour line;
        line.StartAt(c.points.front());
        for (std::size_t i = 1; i < c.points.size(); ++i)
            line.LineTo(c.points[i]);
        std::vector<utPoint2D> samples;
        ASSERT_TRUE(projector.ForEachSample(line, 0.02, [&](const utPoint2D& q) { samples.push_back(q); }));
        ASSERT_EQ(samples.size(), c.samples) << c.points.back().x;
        EXPECT_EQ(samples.front(), utPoint2D(0, 0));
        // The position accumulates: a skipped segment leaves its length out.
        EXPECT_NEAR(samples.back().x, c.points.back().x, 1e-8);
    }
    vdContour line;
    line.AddLine({0, 0, 0}, {1, 0, 0});
    EXPECT_FALSE(projector.ForEachSample(line, 0.0, [](const utPoint2D&) {}));
    EXPECT_FALSE(projector.ForEachSample(vdContour(), 0.02, [](const utPoint2D&) {}));
}

// A relief of 50 x 30 cells of 0.2 at height -0.5; the test lines cross it along y = 3.05.
class ProjectLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_relief = FlatRelief(50, 30, -0.5f);
        m_relief->SetSize(10.0f, 6.0f);
    }
    std::unique_ptr<vdContour> Project(const utVector3D& from, const utVector3D& to)
    {
        mcReliefProjector projector;
        EXPECT_TRUE(projector.Init(&m_vbit, m_relief.get(), true, nullptr));
        return projector.ProjectContour(*Line(from, to), 0.02, kSafe);
    }

    std::unique_ptr<rlfHeightField> m_relief;
    const mcVBitTool m_vbit{90.0, Data(6.0)};
};

TEST_F(ProjectLineTest, ACrossingOfAFlatReliefIsFourPoints)
{
    // Samples at -5.05 + 0.2 k: the first inside the relief is 0.15; the last with data is 9.75, as
    // 9.95 is nearest to column 50, beyond the last.
    const std::unique_ptr<vdContour> contour = Project({-5.05, 3.05, 0}, {14.95, 3.05, 0});
    ASSERT_TRUE(contour);
    ExpectPoints(*contour, {{0.15, 3.05, kSafe}, {0.15, 3.05, -0.5}, {9.75, 3.05, -0.5}, {9.75, 3.05, kSafe}});

    // The other way round the path runs the other way.
    const std::unique_ptr<vdContour> back = Project({14.95, 3.05, 0}, {-5.05, 3.05, 0});
    ASSERT_TRUE(back);
    ExpectPoints(*back, {{9.75, 3.05, kSafe}, {9.75, 3.05, -0.5}, {0.15, 3.05, -0.5}, {0.15, 3.05, kSafe}});
}

TEST_F(ProjectLineTest, AHoleIsCrossedAtTheSafeHeight)
{
    for (int x = 20; x < 30; ++x)
        for (int y = 0; y < 30; ++y)
            m_relief->SetCell(x, y, rlfNoData);
    // Cells 20 to 29 (x from 3.9 to 5.9) have no data: the last sample before them is 3.75, the
    // first after them 5.95.
    const std::unique_ptr<vdContour> contour = Project({-5.05, 3.05, 0}, {14.95, 3.05, 0});
    ASSERT_TRUE(contour);
    ExpectPoints(*contour, {{0.15, 3.05, kSafe},
                            {0.15, 3.05, -0.5},
                            {3.75, 3.05, -0.5},
                            {3.75, 3.05, kSafe},
                            {5.95, 3.05, kSafe},
                            {5.95, 3.05, -0.5},
                            {9.75, 3.05, -0.5},
                            {9.75, 3.05, kSafe}});
}

TEST_F(ProjectLineTest, LinesThatMissTheReliefGiveNothing)
{
    EXPECT_FALSE(Project({-5.0, 7.0, 0}, {15.0, 7.0, 0}));
    EXPECT_FALSE(Project({-5.0, 3.0, 0}, {-1.0, 3.0, 0}));
    for (int x = 0; x < 50; ++x)
        for (int y = 0; y < 30; ++y)
            m_relief->SetCell(x, y, rlfNoData);
    EXPECT_FALSE(Project({-5.05, 3.05, 0}, {14.95, 3.05, 0}));
}

TEST_F(ProjectLineTest, AGrooveFollowsTheRelief)
{
    // A valley 1 deep in the middle: the tool rides down into it and out again.
    for (int x = 0; x < 50; ++x) {
        const float depth = -0.5f - std::max(0.0f, 1.0f - std::fabs(x - 25.0f) / 10.0f);
        for (int y = 0; y < 30; ++y)
            m_relief->SetCell(x, y, depth);
    }
    const std::unique_ptr<vdContour> contour = Project({-5.05, 3.05, 0}, {14.95, 3.05, 0});
    ASSERT_TRUE(contour);
    const std::vector<utVector3D> points = PointsOf(*contour);
    double lowest = 0.0;
    for (const utVector3D& p : points)
        lowest = std::min(lowest, p.z);
    // The valley's sides rise 1 in 2, less steeply than the 90 degree V-bit's flanks: the tip
    // reaches the bottom, give or take the blending between the cells around the samples.
    EXPECT_NEAR(lowest, -1.5, 0.02);
    // Thinned: the straight slopes collapse to few points.
    EXPECT_LT(points.size(), 12u);
    EXPECT_EQ(points.front().z, kSafe);
    EXPECT_EQ(points.back().z, kSafe);
}

TEST(mcReliefProjectorTest, ThinningKeepsWhatTheToleranceRequires)
{
    struct Case {
        const char* what;
        std::vector<utVector3D> points;
        std::vector<utVector3D> kept;
    };
    const Case cases[] = {
        {"collinear", {{0, 0, 0}, {1, 0, -1}, {2, 0, -2}, {3, 0, -3}}, {{0, 0, 0}, {3, 0, -3}}},
        {"zigzag within the tolerance",
         {{0, 0, 0}, {1, 0, 0.008}, {2, 0, -0.008}, {3, 0, 0.008}, {4, 0, 0}},
         {{0, 0, 0}, {4, 0, 0}}},
        // The bump's top stays; the points beside it lie within the tolerance of the lines to it.
        {"bump beyond the tolerance",
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 0.03}, {3, 0, 0}, {4, 0, 0}},
         {{0, 0, 0}, {2, 0, 0.03}, {4, 0, 0}}},
        // Close to the line, but turning by 90 degrees.
        {"sharp turn", {{0, 0, 0}, {1, 0, 0}, {1, 0.01, 0}}, {{0, 0, 0}, {1, 0, 0}, {1, 0.01, 0}}},
        // Too short a step to judge its direction.
        {"tiny step", {{0, 0, 0}, {1, 0, 0}, {1, 0.000001, 0}}, {{0, 0, 0}, {1, 0.000001, 0}}},
        {"plunge and rise", {{0, 0, 5}, {0, 0, -1}, {2, 0, -1}, {2, 0, 5}}, {{0, 0, 5}, {0, 0, -1}, {2, 0, -1}, {2, 0, 5}}},
        {"two points", {{0, 0, 0}, {1, 1, 1}}, {{0, 0, 0}, {1, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mcReliefProjector::ThinPoints(c.points, 0.02), c.kept);
    }
}

TEST(mcReliefProjectorTest, ThinningIsGreedyFromEachKeptPoint)
{
    // A gentle arc: each kept point starts the longest run that stays within the tolerance.
    std::vector<utVector3D> arc;
    for (int i = 0; i <= 100; ++i) {
        const double a = i * 0.01;
        arc.emplace_back(10 * std::sin(a), 10 - 10 * std::cos(a), 0.0);
    }
    const std::vector<utVector3D> kept = mcReliefProjector::ThinPoints(arc, 0.02);
    ASSERT_GT(kept.size(), 2u);
    EXPECT_EQ(kept.front(), arc.front());
    EXPECT_EQ(kept.back(), arc.back());
    // A chord of an arc of radius 10 strays s^2 / 80 from it: runs of about 1.26 long.
    for (std::size_t i = 1; i + 1 < kept.size(); ++i) {
        const double chord = (kept[i] - kept[i - 1]).Length();
        EXPECT_LT(chord * chord / 80.0, 0.02);
        EXPECT_GT(chord, 1.0);
    }
}

// Thinning as defined, measuring every point in between for every candidate segment.
std::vector<utVector3D> PlainThinning(const std::vector<utVector3D>& points, double tolerance)
{
    if (points.size() < 3)
        return points;
    const auto replaceable = [&](std::size_t a, std::size_t e) {
        if (e - a < 2)
            return true;
        const utVector3D u = points[e - 1] - points[a];
        const utVector3D w = points[e] - points[e - 1];
        if (u.LengthSquared() > 1e-10 && w.LengthSquared() > 1e-10 &&
            (u / u.Length() + w / w.Length()).LengthSquared() < 3.48)
            return false;
        for (std::size_t i = a + 1; i < e; ++i) {
            if ((points[i] - ClosestPointOnSegment(points[a], points[e], points[i])).LengthSquared() > tolerance * tolerance)
                return false;
        }
        return true;
    };
    std::vector<utVector3D> kept{points.front()};
    std::size_t anchor = 0;
    for (std::size_t e = 1; e < points.size(); ++e) {
        if (!replaceable(anchor, e)) {
            kept.push_back(points[e - 1]);
            anchor = e - 1;
        }
    }
    kept.push_back(points.back());
    return kept;
}

TEST(mcReliefProjectorTest, ThinningMatchesTheMeasureEveryPointDefinition)
{
    // Noisy paths along a line, as a carving over a photograph gives them: gentle slopes, flat
    // stretches, steps and noise of about the tolerance.
    std::mt19937 random(12345);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (const double tolerance : {0.02, 0.001, 0.05}) {
        for (int path = 0; path < 20; ++path) {
            std::vector<utVector3D> points;
            double z = -1.0;
            for (int i = 0; i < 2000; ++i) {
                if (i % 150 == 0)
                    z += noise(random);
                z += 0.002 * noise(random) + (path % 3 == 0 ? 0.0 : 0.5 * tolerance * noise(random));
                points.emplace_back(0.127 * i, 0.05 * i, z);
            }
            const std::vector<utVector3D> plain = PlainThinning(points, tolerance);
            EXPECT_EQ(mcReliefProjector::ThinPoints(points, tolerance), plain) << tolerance << " " << path;
            EXPECT_LT(plain.size(), points.size());
        }
    }
}

TEST(mcReliefProjectorTest, ThinningMatchesTheDefinitionOnLongRunsAndAtTheTolerance)
{
    // Shapes that keep runs long, so that most candidate segments are settled without measuring
    // every point, and shapes whose points lie at the tolerance itself, where any shortcut must
    // give way to the exact measure.
    struct Shape {
        const char* what;
        double tolerance;
        utVector3D origin;
        std::function<double(int)> z;
    };
    const Shape shapes[] = {
        {"flat", 0.02, {0, 0, 0}, [](int) { return -1.0; }},
        {"steady slope", 0.02, {0, 0, 0}, [](int i) { return -0.001 * i; }},
        {"gentle waves", 0.02, {0, 0, 0}, [](int i) { return 0.5 * std::sin(i * 0.01); }},
        {"zigzag at the tolerance", 0.02, {0, 0, 0}, [](int i) { return i % 2 ? 0.02 : 0.0; }},
        {"steps of the tolerance", 0.02, {0, 0, 0}, [](int i) { return 0.02 * (i / 40); }},
        {"far from the origin, inch tolerance", 0.001, {3000.0, -2500.0, 0}, [](int i) {
             return -0.25 + 1e-4 * std::sin(i * 0.3) + 0.002 * (i / 300);
         }},
    };
    for (const Shape& shape : shapes) {
        for (const double step : {0.127, 0.001}) {
            std::vector<utVector3D> points;
            for (int i = 0; i < 3000; ++i)
                points.emplace_back(shape.origin.x + step * i, shape.origin.y + 0.5 * step * i, shape.z(i));
            EXPECT_EQ(mcReliefProjector::ThinPoints(points, shape.tolerance), PlainThinning(points, shape.tolerance))
                << shape.what << " " << step;
        }
    }
}

std::unique_ptr<vdContour> Polyline(const std::vector<utVector3D>& points)
{
    auto contour = std::make_unique<vdContour>();
    contour->StartAt(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        contour->LineTo(points[i]);
    return contour;
}

TEST(mcReliefProjectorTest, LevelCutsCrossEachValleyOutAndBack)
{
    // D = 2.5 x stepdown: cuts at -1 and -2, each from the descending to the rising side.
    const std::vector<utVector3D> cut = {{0, 0, 0},  {2, 0, -1}, {8, 0, -1}, {2, 0, -1}, {4, 0, -2},
                                         {6, 0, -2}, {4, 0, -2}, {5, 0, -2.5}, {10, 0, 0}};
    struct Case {
        const char* what;
        std::vector<utVector3D> valley;
        double stepdown;
        std::vector<utVector3D> expected;
    };
    const Case cases[] = {
        {"valley", {{0, 0, 0}, {5, 0, -2.5}, {10, 0, 0}}, 1.0, cut},
        {"a span starting right at a level", {{0, 0, 0}, {2, 0, -1}, {5, 0, -2.5}, {10, 0, 0}}, 1.0, cut},
        {"within 1.05 stepdowns", {{0, 0, 0}, {5, 0, -1.05}, {10, 0, 0}}, 1.0, {{0, 0, 0}, {5, 0, -1.05}, {10, 0, 0}}},
        // Levels only deepen: the second valley is not cut again at the levels already used.
        {"two valleys",
         {{0, 0, 0}, {2.5, 0, -2.5}, {5, 0, 0}, {7.5, 0, -2.5}, {10, 0, 0}},
         1.0,
         {{0, 0, 0}, {1, 0, -1}, {4, 0, -1}, {1, 0, -1}, {2, 0, -2}, {3, 0, -2}, {2, 0, -2}, {2.5, 0, -2.5},
          {5, 0, 0}, {7.5, 0, -2.5}, {10, 0, 0}}},
        // Unless the path climbs out of a valley from the current level itself.
        {"a valley bottoming out at a level",
         {{0, 0, 0}, {2, 0, -2}, {4, 0, 0}, {6, 0, -2}, {8, 0, 0}},
         1.0,
         {{0, 0, 0}, {1, 0, -1}, {3, 0, -1}, {1, 0, -1}, {2, 0, -2}, {4, 0, 0}, {5, 0, -1}, {7, 0, -1}, {5, 0, -1},
          {6, 0, -2}, {8, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<vdContour> contour = Polyline(c.valley);
        ASSERT_TRUE(mcReliefProjector::AddLevelCuts(*contour, c.stepdown));
        ExpectPoints(*contour, c.expected);
    }

    const std::unique_ptr<vdContour> valley = Polyline({{0, 0, 0}, {5, 0, -2.5}, {10, 0, 0}});
    EXPECT_FALSE(mcReliefProjector::AddLevelCuts(*valley, 0.0));
    EXPECT_FALSE(mcReliefProjector::AddLevelCuts(*valley, -1.0));
    // Down without coming up again: no rising side to cut to.
    const std::unique_ptr<vdContour> slope = Polyline({{0, 0, 0}, {5, 0, -2.5}});
    EXPECT_FALSE(mcReliefProjector::AddLevelCuts(*slope, 1.0));
}

// Records what a calculation asks of its progress display, and presses Cancel when told to.
class RecordingProgress final : public mcProgress {
public:
    // Cancel is pressed once a position of at least cancelFrom was shown; never when it is negative.
    explicit RecordingProgress(int cancelFrom = -1)
        : m_cancelFrom(cancelFrom)
    {
    }

    void ReportPercent(int percent) override
    {
        m_threads.insert(std::this_thread::get_id());
        m_positions.push_back(percent);
    }
    bool IsCancelled() const override
    {
        ++m_checks;
        return m_cancelFrom >= 0 && m_positions.size() > 1 && m_positions.back() >= m_cancelFrom;
    }

    const std::vector<int>& Positions() const { return m_positions; }
    const std::set<std::thread::id>& Threads() const { return m_threads; }
    int Checks() const { return m_checks; }

private:
    int m_cancelFrom;
    std::vector<int> m_positions;
    std::set<std::thread::id> m_threads;
    mutable int m_checks = 0;
};

class ProjectLinesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_relief = FlatRelief(100, 100, -2.5f);
        m_lines = MakeCarvingRaster(utBox2D({0, 0}, {10, 10}), 0.5, 30.0, false);
        ASSERT_TRUE(m_lines);
    }

    std::unique_ptr<vdContourGroup> Project(mcProgress* progress, double stepdown = 1.0, double tolerance = 0.02)
    {
        mcReliefProjector projector;
        EXPECT_TRUE(projector.Init(&m_vbit, m_relief.get(), true, progress));
        return projector.ProjectLines(m_lines.get(), tolerance, kSafe, stepdown);
    }

    std::unique_ptr<rlfHeightField> m_relief;
    std::unique_ptr<vdContourGroup> m_lines;
    const mcVBitTool m_vbit{60.0, Data(12.7)};
};

TEST_F(ProjectLinesTest, EveryLineThatMeetsTheReliefInRasterOrder)
{
    RecordingProgress progress;
    const std::unique_ptr<vdContourGroup> group = Project(&progress, 3.0);
    ASSERT_TRUE(group);
    // Lines near the corners of the raster's square miss the relief and are left out.
    EXPECT_LT(group->ContourCount(), m_lines->ContourCount());
    EXPECT_GT(group->ContourCount(), m_lines->ContourCount() / 2);
    mcReliefProjector projector;
    ASSERT_TRUE(projector.Init(&m_vbit, m_relief.get(), true, nullptr));
    std::size_t next = 0;
    for (const auto& line : m_lines->Contours()) {
        const std::unique_ptr<vdContour> alone = projector.ProjectContour(*line, 0.02, kSafe);
        if (!alone)
            continue;
        ASSERT_LT(next, group->ContourCount());
        EXPECT_EQ(PointsOf(group->ContourAt(next++)), PointsOf(*alone));
    }
    EXPECT_EQ(next, group->ContourCount());

    // Position 0 first, then the share of lines done after each line, ending at 100; all on this
    // thread.
    const std::vector<int>& positions = progress.Positions();
    ASSERT_GE(positions.size(), 2u);
    EXPECT_EQ(positions.front(), 0);
    EXPECT_EQ(positions.back(), 100);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_EQ(progress.Checks(), static_cast<int>(positions.size()) - 1);
    EXPECT_EQ(progress.Threads(), std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(ProjectLinesTest, DeepPathsGetLevelCuts)
{
    // 2.5 deep: with a stepdown of 1 every crossing gets level spans at -1 and -2.
    const std::unique_ptr<vdContourGroup> group = Project(nullptr, 1.0);
    ASSERT_TRUE(group);
    const vdContour& contour = group->ContourAt(group->ContourCount() / 2);
    int levelSpans = 0;
    for (std::size_t i = 0; i < contour.SpanCount(); ++i) {
        const vdSpan& span = contour.SpanAt(i);
        const double z = span.Start().z;
        if (std::fabs(span.End().z - z) < 1e-9 && (std::fabs(z + 1) < 1e-9 || std::fabs(z + 2) < 1e-9))
            ++levelSpans;
    }
    EXPECT_EQ(levelSpans, 4);
}

TEST_F(ProjectLinesTest, NothingForBadInputOrCancel)
{
    EXPECT_FALSE(Project(nullptr, 0.0));
    EXPECT_FALSE(Project(nullptr, -1.0));
    EXPECT_FALSE(Project(nullptr, 1.0, 0.0));
    EXPECT_FALSE(Project(nullptr, 1.0, -0.02));
    mcReliefProjector projector;
    ASSERT_TRUE(projector.Init(&m_vbit, m_relief.get(), true, nullptr));
    const vdContourGroup empty;
    EXPECT_FALSE(projector.ProjectLines(&empty, 0.02, kSafe, 1.0));
    EXPECT_FALSE(projector.ProjectLines(nullptr, 0.02, kSafe, 1.0));

    // Cancel pressed after the first line, and after the last one, when everything is done.
    for (const int cancelFrom : {0, 100}) {
        RecordingProgress progress(cancelFrom);
        EXPECT_FALSE(Project(&progress)) << "cancelled from " << cancelFrom;
        EXPECT_EQ(progress.Positions().back() == 100, cancelFrom == 100);
    }
}

// A relief from the photograph, 0.127 mm a pixel, carved depth deep, with a transparent band.
std::unique_ptr<rlfRelief> PhotoRelief(int side, double depth)
{
    std::optional<Picture> photo = Picture::Load(std::filesystem::path(LUMORA_TEST_DATA) / "astronaut.png");
    EXPECT_TRUE(photo);
    if (!photo)
        return nullptr;
    photo = photo->ResampledNearest(side, side);
    auto relief = std::make_unique<rlfRelief>(side, side, side * 0.127f, side * 0.127f);
    relief->Fill(0.0f, true);
    for (int x = side / 3; x < side / 3 + side / 8; ++x)
        for (int y = 0; y < side; ++y)
            relief->SetCell(x, y, rlfNoData);
    EXPECT_TRUE(ConvertPictureToRelief(&*photo, relief.get(), depth, false, 0, 10.0));
    return relief;
}

// The contact height as defined: every cell of the window, none passed over.
float PlainContactHeight(const rlfHeightField& relief, const mcTool& tool, const utPoint2D& p)
{
    const int i = relief.ColumnOf(p.x);
    const int j = relief.RowOf(p.y);
    if (!relief.ContainsCell(i, j) || IsNoData(relief.GetCell(i, j)))
        return rlfNoData;
    float low = 0.0f;
    float high = 0.0f;
    relief.GetZRange(low, high);
    const float depth = std::max(high, 0.0f) - low;
    double searchRadius = tool.Radius();
    if (depth <= tool.ProfileHeight())
        searchRadius = std::min(tool.RadiusTable()->ValueAt(depth), searchRadius);
    const auto radius = static_cast<float>(searchRadius);
    const int n = static_cast<int>(radius / relief.MeanCellSize() + 0.5f);
    float value = relief.SampleAt(p.x, p.y);
    if (IsNoData(value))
        value = -99999.0f;
    const auto px = static_cast<float>(p.x);
    const auto py = static_cast<float>(p.y);
    for (int row = std::max(j - n, 0); row <= std::min(j + n, relief.Ny() - 1); ++row) {
        for (int column = std::max(i - n, 0); column <= std::min(i + n, relief.Nx() - 1); ++column) {
            const float dx = relief.OriginX() + column * relief.CellX() - px;
            const float dy = relief.OriginY() + row * relief.CellY() - py;
            const float distanceSquared = dx * dx + dy * dy;
            const float height = relief.GetCell(column, row);
            if (distanceSquared > radius * radius || IsNoData(height))
                continue;
            const float contact = height - static_cast<float>(tool.HeightTable()->ValueAt(utFastSqrt(distanceSquared)));
            if (contact > value)
                value = contact;
        }
    }
    return value == -99999.0f ? rlfNoData : value;
}

// Passing over tiles and rows that cannot hold the tool up changes no contact height.
TEST(mcReliefProjectorPhotoTest, ContactHeightsMatchTheEveryCellDefinition)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<mcTool>()> make;
        double depth;
    };
    const Case cases[] = {
        {"60 degree V-bit, 3 mm", [] { return std::make_unique<mcVBitTool>(60.0, Data(12.7)); }, 3.0},
        {"90 degree V-bit, 0.35 mm", [] { return std::make_unique<mcVBitTool>(90.0, Data(12.7)); }, 0.35},
        {"ball nose, 2 mm", [] { return std::make_unique<mcBallNoseTool>(Data(3.0)); }, 2.0},
        {"engraving tool, 1 mm", [] { return std::make_unique<mcEngravingTool>(30.0, 0.3, Data(3.0)); }, 1.0},
    };
    constexpr int kSide = 200;
    const double size = kSide * 0.127;
    std::mt19937 random(4321);
    std::uniform_real_distribution<double> coordinate(-0.5, size + 0.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<rlfRelief> relief = PhotoRelief(kSide, c.depth);
        ASSERT_TRUE(relief);
        const std::unique_ptr<mcTool> tool = c.make();
        mcReliefProjector projector;
        ASSERT_TRUE(projector.Init(tool.get(), relief.get(), true, nullptr));
        int lifted = 0;
        for (int k = 0; k < 4000; ++k) {
            const utPoint2D p{coordinate(random), coordinate(random)};
            const float expected = PlainContactHeight(*relief, *projector.Tool(), p);
            ASSERT_EQ(projector.ContactHeight(p), expected) << p.x << ", " << p.y;
            if (!IsNoData(expected) && expected > relief->SampleAt(p.x, p.y))
                ++lifted;
        }
        // The photograph's detail lifts the tool above the relief under it at many points.
        EXPECT_GT(lifted, 50);
    }
}

// The carving of a real photograph: one thread or several give the same contours, bit for bit.
TEST(mcReliefProjectorPhotoTest, ParallelAndSerialRunsAgreeExactly)
{
    constexpr int kSide = 300;
    const std::unique_ptr<rlfRelief> relief = PhotoRelief(kSide, 3.0);
    ASSERT_TRUE(relief);

    const mcVBitTool vbit(60.0, Data(12.7, 1.0));
    const double spacing = 2.0 * vbit.RadiusAtHeight(3.0, true);
    const std::unique_ptr<vdContourGroup> lines =
        MakeCarvingRaster(utBox2D({0, 0}, {kSide * 0.127, kSide * 0.127}), spacing, 30.0, true);
    ASSERT_TRUE(lines);

    const auto project = [&](RecordingProgress* progress) {
        mcReliefProjector projector;
        EXPECT_TRUE(projector.Init(&vbit, relief.get(), true, progress));
        return projector.ProjectLines(lines.get(), 0.02, kSafe, vbit.Data().passDepth);
    };
    // One thread by a limit on parallelism alone; four in an arena of four.
    const auto serialRun = [&](RecordingProgress* progress) {
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
        return project(progress);
    };
    const auto parallelRun = [&](RecordingProgress* progress) {
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 4);
        tbb::task_arena arena(4);
        return arena.execute([&] { return project(progress); });
    };
    RecordingProgress serialProgress;
    RecordingProgress parallelProgress;
    const std::unique_ptr<vdContourGroup> serial = serialRun(&serialProgress);
    const std::unique_ptr<vdContourGroup> parallel = parallelRun(&parallelProgress);
    ASSERT_TRUE(serial);
    ASSERT_TRUE(parallel);
    ASSERT_EQ(parallel->ContourCount(), serial->ContourCount());
    std::size_t spans = 0;
    for (std::size_t i = 0; i < serial->ContourCount(); ++i) {
        const vdContour& a = serial->ContourAt(i);
        const vdContour& b = parallel->ContourAt(i);
        ASSERT_EQ(b.SpanCount(), a.SpanCount()) << "contour " << i;
        for (std::size_t k = 0; k < a.SpanCount(); ++k) {
            ASSERT_EQ(b.SpanAt(k).Start(), a.SpanAt(k).Start()) << "contour " << i << " span " << k;
            ASSERT_EQ(b.SpanAt(k).End(), a.SpanAt(k).End()) << "contour " << i << " span " << k;
            ASSERT_EQ(b.SpanAt(k).Code(), a.SpanAt(k).Code());
        }
        spans += a.SpanCount();
    }
    EXPECT_GT(spans, 1000u);

    // One line after another shows every step, so the calling thread did every line; in parallel
    // the display still rises from 0 to 100 on the calling thread alone.
    EXPECT_EQ(serialProgress.Positions().size(), lines->ContourCount() + 1);
    for (const RecordingProgress* progress : {&serialProgress, &parallelProgress}) {
        EXPECT_EQ(progress->Positions().front(), 0);
        EXPECT_EQ(progress->Positions().back(), 100);
        EXPECT_TRUE(std::is_sorted(progress->Positions().begin(), progress->Positions().end()));
        EXPECT_EQ(progress->Threads(), std::set<std::thread::id>{std::this_thread::get_id()});
    }
}

} // namespace
