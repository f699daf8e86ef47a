/*
 * Tests how mcContourGroupToolpath turns contour groups into move records: approach, plunge, feed,
 * retract and the marker records around each contour and each toolpath. It also tests the
 * mcToolpath queries over those records, Run feeding them into an output, conversion to inches,
 * reading and writing through utArchive including older layouts and bad data, and
 * mcCompositeToolpath combining its children. The helpers build each input the same way: a V-bit
 * tool, a 100 x 50 x 10 block, position gaps, contours of straight spans and their group. MovesOf
 * and ExpectMoves reduce each record to its kind and endpoints so whole move lists can be
 * compared. RecordingOutput captures what Run sends and can refuse at a chosen point.
 */
#include "geometry/RegisterGeometryClasses.hpp"
#include "geometry/vdArcSpan.hpp"
#include "geometry/vdContourGroup.hpp"
#include "machining/RegisterMachiningClasses.hpp"
#include "machining/mcCompositeToolpath.hpp"
#include "machining/mcContourGroupToolpath.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolpathOutput.hpp"
#include "util/RegisterUtilClasses.hpp"
#include "util/utArchive.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// Keeps only the kind and the two endpoints of a record, so tests compare these and ignore every
// other field of the record.
struct Move {
    std::int32_t kind;
    mcPoint3F start;
    mcPoint3F end;
};

// Copies the records in list order, so index i here is the i-th record of the toolpath.
std::vector<Move> MovesOf(const mcToolpath& toolpath)
{
    std::vector<Move> moves;
    for (const mcMoveRecord& record : toolpath.Moves())
        moves.push_back({record.kind, record.start, record.end});
    return moves;
}

void ExpectMoves(const mcToolpath& toolpath, const std::vector<Move>& expected)
{
    const std::vector<Move> moves = MovesOf(toolpath);
    // ASSERT stops the test on a size mismatch, before the loop indexes past the end of the
    // shorter list.
    ASSERT_EQ(moves.size(), expected.size());
    for (std::size_t i = 0; i < moves.size(); ++i) {
        // Adds the record index to any failure message reported from this loop.
        SCOPED_TRACE(i);
        EXPECT_EQ(moves[i].kind, expected[i].kind);
        EXPECT_EQ(moves[i].start, expected[i].start);
        EXPECT_EQ(moves[i].end, expected[i].end);
    }
}

// The feed rate of 600 and tool number 3 are checked later through Run, and the diameter of 6
// gives a radius of 3 for the arc-walking test.
std::unique_ptr<mcTool> VBit(double diameter = 6.0)
{
    mcToolData data;
    data.diameter = diameter;
    data.passDepth = 2.0;
    data.stepover = 1.0;
    data.feedRate = 600.0;
    data.plungeRate = 60.0;
    data.rateUnits = 1;
    data.spindleSpeed = 18000;
    data.toolNumber = 3;
    return std::make_unique<mcVBitTool>(60.0, data);
}

// Builds a 100 x 50 x 10 block with its origin at the lower left. zOnSurface chooses whether Z
// zero is the top of the block or its bottom, and inMM chooses millimetres or inches.
mcMaterialBlock Material(bool zOnSurface, bool inMM = true)
{
    mcMaterialBlock block;
    block.Set(inMM, 100.0, 50.0, 10.0, mcXYOrigin::LowerLeft, {0.0, 0.0}, zOnSurface);
    return block;
}

// Fills only the two gaps and the home point; every other position field keeps its default.
mcToolpathPosData Position(double safeGap, double startGap, mcPoint3F home)
{
    mcToolpathPosData position;
    position.safeZGap = safeGap;
    position.startZGap = startGap;
    position.homeX = home.x;
    position.homeY = home.y;
    position.homeZ = home.z;
    return position;
}

// A contour of straight spans through the points (heights relative to the material surface).
std::unique_ptr<vdContour> Polyline(std::initializer_list<utVector3D> points, bool joined = false)
{
    // The first point only starts the chain. Each later point adds one line from the point before
    // it, so a single point gives a contour with no spans.
    auto contour = std::make_unique<vdContour>();
    // Points into the initializer list, whose elements stay alive for the whole call.
    const utVector3D* previous = nullptr;
    for (const utVector3D& point : points) {
        if (previous) {
            // EXPECT rather than ASSERT, so the helper still returns a contour when a span is
            // refused.
            EXPECT_TRUE(contour->AddLine(*previous, point));
        }
        previous = &point;
    }
    // The joined flag is what later decides whether this contour feeds straight into the next one.
    contour->SetJoined(joined);
    return contour;
}

std::unique_ptr<vdContourGroup> Group(std::vector<std::unique_ptr<vdContour>> contours)
{
    auto group = std::make_unique<vdContourGroup>();
    // The group takes ownership, so the vector is left holding null pointers.
    for (auto& contour : contours)
        group->AddContour(std::move(contour));
    return group;
}

// The projection's result for one raster line over a flat relief at -1 with safe height 5.
std::unique_ptr<vdContourGroup> ProjectedLine()
{
    std::vector<std::unique_ptr<vdContour>> contours;
    // Starts and ends at the safe height of 5, so the contour is reached by a rapid and left
    // without a retract.
    contours.push_back(Polyline({{10, 20, 5}, {10, 20, -1}, {90, 20, -1}, {90, 20, 5}}));
    return Group(std::move(contours));
}

std::unique_ptr<mcContourGroupToolpath> Carving(const vdContourGroup* group, const mcMaterialBlock& material,
                                                const mcToolpathPosData& position, bool continuous = true,
                                                std::vector<double> depths = {0.0})
{
    // By default the toolpath runs continuous at one depth of 0, which leaves the contour heights
    // as given.
    return std::make_unique<mcContourGroupToolpath>("Lumora", VBit(), mcToolpathDepths(std::move(depths)),
                                                    continuous, position, group, material);
}

// Short names for the record kinds, used in the expected move lists.
constexpr std::int32_t kStart = mcMoveRecord::kToolpathStart;
constexpr std::int32_t kEnd = mcMoveRecord::kToolpathEnd;
constexpr std::int32_t kIn = mcMoveRecord::kContourStart;
constexpr std::int32_t kOut = mcMoveRecord::kContourEnd;
constexpr std::int32_t kRapid = mcMoveRecord::kRapid;
constexpr std::int32_t kFeed = mcMoveRecord::kFeed;
constexpr std::int32_t kPlunge = mcMoveRecord::kPlunge;
constexpr std::int32_t kRetract = mcMoveRecord::kRetract;

TEST(mcContourGroupToolpathTest, ProjectedLineOverAFlatRelief)
{
    // With Z zero at the bed every height is lifted by the thickness.
    for (const bool zOnSurface : {true, false}) {
        SCOPED_TRACE(zOnSurface);
        // With Z zero at the bed, every height moves up by the 10 mm thickness.
        const float lift = zOnSurface ? 0.0f : 10.0f;
        const mcPoint3F home{0, 0, 5 + lift};
        const auto group = ProjectedLine();
        // The safe gap and the start gap are both 5, equal to the contour's first height, so no
        // plunge is needed.
        const auto toolpath = Carving(group.get(), Material(zOnSurface), Position(5.0, 5.0, home));
        const mcPoint3F above{10, 20, 5 + lift};
        const mcPoint3F down{10, 20, -1 + lift};
        const mcPoint3F along{90, 20, -1 + lift};
        const mcPoint3F up{90, 20, 5 + lift};
        // The rapid goes to the point above the first contour point. The three spans become three
        // feeds, because the contour already starts and ends at the safe height. The end marker
        // records home even though the tool was last at up.
        ExpectMoves(*toolpath, {
                                   {kStart, home, home},
                                   {kRapid, home, above},
                                   {kIn, above, above},
                                   {kFeed, above, down},
                                   {kFeed, down, along},
                                   {kFeed, along, up},
                                   {kOut, up, up},
                                   {kEnd, home, home},
                               });
    }
}

TEST(mcContourGroupToolpathTest, NothingToCutMakesNoMoves)
{
    // Each of the four carvings below lacks one thing it needs: geometry, contours, depths or a
    // tool.
    const mcToolpathPosData position = Position(5.0, 5.0, {0, 0, 20});
    const vdContourGroup empty;
    EXPECT_TRUE(Carving(nullptr, Material(true), position)->Moves().IsEmpty());
    EXPECT_TRUE(Carving(&empty, Material(true), position)->Moves().IsEmpty());
    const auto group = ProjectedLine();
    // An empty depth list gives no passes at all.
    EXPECT_TRUE(Carving(group.get(), Material(true), position, true, {})->Moves().IsEmpty());
    // Built directly so the tool can be null, which the Carving helper does not allow.
    const mcContourGroupToolpath withoutTool("Lumora", nullptr, mcToolpathDepths({0.0}), true, position, group.get(),
                                             Material(true));
    EXPECT_TRUE(withoutTool.Moves().IsEmpty());
}

// Contours below the safe height: approached with a rapid and a plunge, left with a retract; the start
// height below the safe height adds a rapid down to it before the plunge.
TEST(mcContourGroupToolpathTest, ApproachAndRetract)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(Polyline({{10, 10, -1}, {20, 10, -1}}));
    const auto group = Group(std::move(contours));
    const mcPoint3F home{0, 0, 20};
    // A safe gap of 5 and a start gap of 2, with the contour at -1.
    const auto toolpath = Carving(group.get(), Material(true), Position(5.0, 2.0, home));
    const mcPoint3F safe{10, 10, 5};
    const mcPoint3F start{10, 10, 2};
    const mcPoint3F in{10, 10, -1};
    const mcPoint3F out{20, 10, -1};
    const mcPoint3F up{20, 10, 5};
    // The rapid to the safe height comes before the contour marker. Inside the marker the tool
    // rapids down to the start height of 2 and plunges from there. The retract goes back up to the
    // safe height of 5, over the end point.
    ExpectMoves(*toolpath, {
                               {kStart, home, home},
                               {kRapid, home, safe},
                               {kIn, safe, safe},
                               {kRapid, safe, start},
                               {kPlunge, start, in},
                               {kFeed, in, out},
                               {kRetract, out, up},
                               {kOut, up, up},
                               {kEnd, home, home},
                           });
}

// A contour that starts at the safe height is reached by the rapid alone: the tool does not go down to
// the start height and back up.
TEST(mcContourGroupToolpathTest, StartHeightIsOnlyForTargetsBelowIt)
{
    const auto group = ProjectedLine();
    const mcPoint3F home{0, 0, 20};
    const auto lowStart = Carving(group.get(), Material(true), Position(5.0, 2.0, home));
    const auto sameStart = Carving(group.get(), Material(true), Position(5.0, 5.0, home));
    // ProjectedLine begins at the safe height, so a start gap of 2 adds nothing. Both toolpaths
    // produce the same record bytes.
    EXPECT_EQ(lowStart->Moves().Bytes(), sameStart->Moves().Bytes());
}

// Joined contours feed straight into the next one when the toolpath is continuous.
TEST(mcContourGroupToolpathTest, ContinuousRunsJoinedContoursWithoutRetract)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(Polyline({{10, 10, -1}, {20, 10, -1}}, true));
    contours.push_back(Polyline({{20, 12, -2}, {10, 12, -2}}));
    contours.push_back(Polyline({{10, 14, -1}, {20, 14, -1}}));
    const auto group = Group(std::move(contours));
    const mcPoint3F home{0, 0, 5};
    const auto toolpath = Carving(group.get(), Material(true), Position(5.0, 5.0, home));
    // The joined first contour feeds from (20,10,-1) straight to the second contour's start at
    // (20,12,-2), so the first two share one marker pair. The second contour is not joined, so it
    // ends with a retract, and the third gets its own rapid, marker and plunge.
    ExpectMoves(*toolpath, {
                               {kStart, home, home},
                               {kRapid, home, {10, 10, 5}},
                               {kIn, {10, 10, 5}, {10, 10, 5}},
                               {kPlunge, {10, 10, 5}, {10, 10, -1}},
                               {kFeed, {10, 10, -1}, {20, 10, -1}},
                               {kFeed, {20, 10, -1}, {20, 12, -2}},
                               {kFeed, {20, 12, -2}, {10, 12, -2}},
                               {kRetract, {10, 12, -2}, {10, 12, 5}},
                               {kOut, {10, 12, 5}, {10, 12, 5}},
                               {kRapid, {10, 12, 5}, {10, 14, 5}},
                               {kIn, {10, 14, 5}, {10, 14, 5}},
                               {kPlunge, {10, 14, 5}, {10, 14, -1}},
                               {kFeed, {10, 14, -1}, {20, 14, -1}},
                               {kRetract, {20, 14, -1}, {20, 14, 5}},
                               {kOut, {20, 14, 5}, {20, 14, 5}},
                               {kEnd, home, home},
                           });
}

TEST(mcContourGroupToolpathTest, EachDepthRunsTheContourAgain)
{
    // A contour at Z 0 with depths 1 and 2 is cut at -1 and then at -2.
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(Polyline({{10, 10, 0}, {20, 10, 0}}));
    const auto group = Group(std::move(contours));
    const mcPoint3F home{0, 0, 5};
    // With a single contour the continuous flag makes no difference, so both settings must give
    // the same moves.
    for (const bool continuous : {true, false}) {
        SCOPED_TRACE(continuous);
        const auto toolpath = Carving(group.get(), Material(true), Position(5.0, 5.0, home), continuous, {1.0, 2.0});
        // Between passes the tool retracts, rapids back to the contour start and plunges to the
        // next depth, all inside one contour marker pair.
        ExpectMoves(*toolpath, {
                                   {kStart, home, home},
                                   {kRapid, home, {10, 10, 5}},
                                   {kIn, {10, 10, 5}, {10, 10, 5}},
                                   {kPlunge, {10, 10, 5}, {10, 10, -1}},
                                   {kFeed, {10, 10, -1}, {20, 10, -1}},
                                   {kRetract, {20, 10, -1}, {20, 10, 5}},
                                   {kRapid, {20, 10, 5}, {10, 10, 5}},
                                   {kPlunge, {10, 10, 5}, {10, 10, -2}},
                                   {kFeed, {10, 10, -2}, {20, 10, -2}},
                                   {kRetract, {20, 10, -2}, {20, 10, 5}},
                                   {kOut, {20, 10, 5}, {20, 10, 5}},
                                   {kEnd, home, home},
                               });
    }
}

// Without the continuous flag a joined contour leads into the next by a feed when there is one depth.
TEST(mcContourGroupToolpathTest, SeparateContoursFollowTheJoinedFlag)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(Polyline({{10, 10, -1}, {20, 10, -1}}, true));
    contours.push_back(Polyline({{20, 12, -1}, {10, 12, -1}}, true));
    const auto group = Group(std::move(contours));
    const mcPoint3F home{0, 0, 5};
    // Continuous is false, with one depth. The first joined contour feeds into the second. The
    // second is joined too but has nothing after it, so it ends with a retract.
    const auto toolpath = Carving(group.get(), Material(true), Position(5.0, 5.0, home), false);
    ExpectMoves(*toolpath, {
                               {kStart, home, home},
                               {kRapid, home, {10, 10, 5}},
                               {kIn, {10, 10, 5}, {10, 10, 5}},
                               {kPlunge, {10, 10, 5}, {10, 10, -1}},
                               {kFeed, {10, 10, -1}, {20, 10, -1}},
                               {kFeed, {20, 10, -1}, {20, 12, -1}},
                               {kFeed, {20, 12, -1}, {10, 12, -1}},
                               {kRetract, {10, 12, -1}, {10, 12, 5}},
                               {kOut, {10, 12, 5}, {10, 12, 5}},
                               {kEnd, home, home},
                           });
}

// The walking tolerance of 0.03 is one percent of the V-bit's radius of 3.
TEST(mcContourGroupToolpathTest, ArcsAreWalkedWithinOnePercentOfTheToolRadius)
{
    // A half circle of radius 10 around (50, 20) at depth 1, cut with a tool of radius 3.
    auto contour = std::make_unique<vdContour>();
    ASSERT_TRUE(contour->AddArc({40, 20, -1}, {60, 20, -1}, 1.0));
    std::vector<utVector3D> walked;
    // The callback returns true to keep the walk going, and it collects every point the span
    // yields at that tolerance.
    contour->SpanAt(0).Walk(0.03, [&walked](const utVector3D& point, vdWalkFlag) {
        walked.push_back(point);
        return true;
    });
    // Checks that the arc really splits into many points, so that the comparison below tests
    // something.
    ASSERT_GT(walked.size(), 10u);
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(std::move(contour));
    const auto group = Group(std::move(contours));
    const auto toolpath = Carving(group.get(), Material(true), Position(5.0, 5.0, {0, 0, 5}));

    std::vector<mcPoint3F> feeds;
    for (const mcMoveRecord& record : toolpath->Moves()) {
        if (record.kind == kFeed)
            feeds.push_back(record.end);
    }
    // The first walked point is the contour start, which the plunge reaches, and each later point
    // is the end of one feed.
    ASSERT_EQ(feeds.size(), walked.size() - 1);
    for (std::size_t i = 0; i < feeds.size(); ++i) {
        // Exact equality holds because both sides convert the same double to float.
        EXPECT_EQ(feeds[i].x, static_cast<float>(walked[i + 1].x)) << i;
        EXPECT_EQ(feeds[i].y, static_cast<float>(walked[i + 1].y)) << i;
        EXPECT_EQ(feeds[i].z, -1.0f) << i;
    }
    // The last feed ends exactly on the arc's end point.
    EXPECT_EQ(feeds.back(), (mcPoint3F{60, 20, -1}));
}

TEST(mcToolpathTest, PointsExtentAndBox)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(Polyline({{10, 10, -1}, {20, 15, -1}}));
    const auto group = Group(std::move(contours));
    const auto toolpath = Carving(group.get(), Material(true), Position(5.0, 5.0, {0, 0, 30}));

    EXPECT_EQ(toolpath->FirstCuttingPoint(), (mcPoint3F{10, 10, 5})); // the plunge starts it
    EXPECT_EQ(toolpath->LastPoint(), (mcPoint3F{20, 15, 5}));         // the contour end marker
    // The XY extent covers only the cut (10..20 by 10..15) and leaves out the home point at (0,
    // 0).
    const utBox2D extent = toolpath->XYExtent();
    EXPECT_EQ(extent.minX, 10.0);
    EXPECT_EQ(extent.maxX, 20.0);
    EXPECT_EQ(extent.minY, 10.0);
    EXPECT_EQ(extent.maxY, 15.0);
    // The bounding box includes home, which gives minX 0 and maxZ 30, as well as the cut depth of
    // -1.
    const utBox3D& box = toolpath->BoundingBox();
    EXPECT_EQ(box.minX, 0.0);
    EXPECT_EQ(box.minZ, -1.0);
    EXPECT_EQ(box.maxZ, 30.0);

    // A default toolpath has no moves: both points are empty optionals and the extent is empty.
    const mcToolpath empty;
    EXPECT_FALSE(empty.LastPoint().has_value());
    EXPECT_FALSE(empty.FirstCuttingPoint().has_value());
    EXPECT_TRUE(empty.XYExtent().IsEmpty());
    // Each toolpath gets its own id, even one with no moves.
    EXPECT_NE(empty.Id(), toolpath->Id());
}

// Records every move it is given; refuses the move numbered `refuseAt`.
class RecordingOutput : public mcToolpathOutput {
public:
    // refuseAt is a count of moves already recorded, and -1 never matches. acceptBegin false makes
    // Begin fail.
    explicit RecordingOutput(int refuseAt = -1, bool acceptBegin = true) : m_refuseAt(refuseAt), m_acceptBegin(acceptBegin) {}

    // Keeps a few fields of the info so tests can check what Run passed. The return value decides
    // whether Run goes on.
    bool Begin(const mcToolpathOutputInfo& info, const mcToolpath*) override
    {
        begun = true;
        name = info.toolpathName;
        homeZ = info.positionData.homeZ;
        feedRate = info.toolData.feedRate;
        materialTop = info.materialBox.maxZ;
        return m_acceptBegin;
    }
    bool ToolChange(const mcToolpathOutputInfo&) override { return true; }
    bool Move(const mcOutputMove& move, bool force) override
    {
        // Refuses once refuseAt moves are recorded: a refuseAt of 2 keeps two moves and refuses
        // the third.
        if (static_cast<int>(moves.size()) == m_refuseAt)
            return false;
        moves.push_back(move);
        forced.push_back(force);
        return true;
    }
    bool End() override { return true; }

    bool begun = false;
    std::string name;
    float homeZ = 0.0f;
    double feedRate = 0.0;
    double materialTop = 0.0;
    std::vector<mcOutputMove> moves;
    std::vector<bool> forced;

private:
    int m_refuseAt;
    bool m_acceptBegin;
};

TEST(mcToolpathTest, RunSendsTheMovesWithTheFirstRapidForced)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(Polyline({{10, 10, -1}, {20, 10, -1}}));
    contours.push_back(Polyline({{10, 30, -1}, {20, 30, -1}}));
    const auto group = Group(std::move(contours));
    // Material(false) puts Z zero at the bed, so the cut at -1 is sent as Z 9 and the top of the
    // block is 10.
    const auto toolpath = Carving(group.get(), Material(false), Position(5.0, 5.0, {0, 0, 30}));

    RecordingOutput output;
    ASSERT_TRUE(toolpath->Run(Material(false), output));
    EXPECT_EQ(output.name, "Lumora");
    EXPECT_EQ(output.homeZ, 30.0f);
    EXPECT_EQ(output.feedRate, 600.0);
    EXPECT_EQ(output.materialTop, 10.0);

    // Marker records are not sent: only rapids, plunges, feeds and retracts reach the output, four
    // moves for each contour.
    const mcMoveKind expected[] = {mcMoveKind::Rapid,   mcMoveKind::Plunge, mcMoveKind::Feed,
                                   mcMoveKind::Retract, mcMoveKind::Rapid,  mcMoveKind::Plunge,
                                   mcMoveKind::Feed,    mcMoveKind::Retract};
    ASSERT_EQ(output.moves.size(), std::size(expected));
    for (std::size_t i = 0; i < output.moves.size(); ++i) {
        EXPECT_EQ(output.moves[i].kind, expected[i]) << i;
        // Only the first move is sent with the force flag.
        EXPECT_EQ(output.forced[i], i == 0) << i;
    }
    EXPECT_EQ(output.moves[1].z, 9.0); // the plunge into the block whose bottom is Z zero
    // The fifth move is the rapid over to the second contour at y 30.
    EXPECT_EQ(output.moves[4].y, 30.0);
}

TEST(mcToolpathTest, RunStopsAtTheFirstRefusal)
{
    const auto group = ProjectedLine();
    const auto toolpath = Carving(group.get(), Material(true), Position(5.0, 5.0, {0, 0, 5}));
    // The moves are a rapid and three feeds, so refusing the third move makes Run return false
    // with two moves recorded.
    RecordingOutput refusing(2);
    EXPECT_FALSE(toolpath->Run(Material(true), refusing));
    EXPECT_EQ(refusing.moves.size(), 2u);

    // When Begin is refused, Run fails before it sends any move.
    RecordingOutput closed(-1, false);
    EXPECT_FALSE(toolpath->Run(Material(true), closed));
    EXPECT_TRUE(closed.moves.empty());

    // Without moves nothing begins.
    RecordingOutput unused;
    // A toolpath with no moves fails Run without calling Begin at all.
    EXPECT_FALSE(mcToolpath().Run(Material(true), unused));
    EXPECT_FALSE(unused.begun);
}

TEST(mcToolpathTest, UnitChangeConvertsPositionAndMoves)
{
    const auto group = ProjectedLine();
    const auto toolpath = Carving(group.get(), Material(true), Position(5.0, 5.0, {0, 0, 5}));
    // The feed length in millimetres, kept for comparison after the conversion.
    const double feedInMM = toolpath->Statistics().feedLength;
    // Switching to inches divides every stored length by 25.4: the position gaps, the statistics
    // and each move coordinate.
    toolpath->SetUnits(false);
    EXPECT_FALSE(toolpath->PositionData().inMM);
    EXPECT_NEAR(toolpath->PositionData().safeZGap, 5.0 / 25.4, 1e-9);
    EXPECT_NEAR(toolpath->Statistics().feedLength, feedInMM / 25.4, 1e-4);
    const std::vector<Move> moves = MovesOf(*toolpath);
    // Record 1 is the rapid to (10, 20, 5), and record 3 is the first feed, ending at Z -1. Float
    // storage explains the looser tolerance.
    EXPECT_NEAR(moves[1].end.x, 10.0 / 25.4, 1e-6);
    EXPECT_NEAR(moves[3].end.z, -1.0 / 25.4, 1e-6);
    EXPECT_EQ(toolpath->Tool()->InMM(), true); // the tool keeps its own units
}

class ToolpathArchiveTest : public ::testing::Test {
protected:
    // Registration runs once for the suite, so ReadObject can create the classes from the names
    // stored in the archive.
    static void SetUpTestSuite()
    {
        RegisterUtilClasses();
        RegisterGeometryClasses();
        RegisterMachiningClasses();
    }
};

TEST_F(ToolpathArchiveTest, RoundTripKeepsEverything)
{
    const auto group = ProjectedLine();
    // Depths 0.5 and 1.5 with an offset of 0.25. The loaded second depth of 1.75 shows that At
    // adds the offset.
    const mcContourGroupToolpath saved("Lumora", VBit(), mcToolpathDepths({0.5, 1.5}, 0.25), true,
                                       Position(4.0, 3.0, {1, 2, 25}), group.get(), Material(true));
    utArchive out;
    // WriteObject takes a non-const pointer.
    out.WriteObject(const_cast<mcContourGroupToolpath*>(&saved));

    utArchive in(out.StoredBytes());
    const std::unique_ptr<mcToolpath> read = in.ReadObject<mcToolpath>();
    // Reading must use up every stored byte.
    EXPECT_EQ(in.Remaining(), 0u);
    const auto* loaded = dynamic_cast<const mcContourGroupToolpath*>(read.get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Id(), saved.Id());
    // No group id was set, so the default id comes back.
    EXPECT_EQ(loaded->GroupId(), mcToolpathId{});
    EXPECT_EQ(loaded->Name(), "Lumora");
    ASSERT_NE(loaded->Tool(), nullptr);
    EXPECT_EQ(loaded->Tool()->Description(), saved.Tool()->Description());
    EXPECT_DOUBLE_EQ(loaded->PositionData().safeZGap, 4.0);
    EXPECT_DOUBLE_EQ(loaded->PositionData().startZGap, 3.0);
    EXPECT_EQ(loaded->PositionData().homeZ, 25.0f);
    // The move records come back byte for byte.
    EXPECT_EQ(loaded->Moves().Bytes(), saved.Moves().Bytes());
    EXPECT_TRUE(loaded->IsContinuous());
    ASSERT_EQ(loaded->Depths().Count(), 2u);
    EXPECT_DOUBLE_EQ(loaded->Depths().At(1), 1.75);
}

// Version 1 of the base has no reserved flag, parameter list or group id; version 1 of the contour
// group toolpath no continuous flag; version 1 of the depths no offset.
TEST_F(ToolpathArchiveTest, OlderVersionsAreRead)
{
    const auto group = ProjectedLine();
    // The id, position and move bytes of this toolpath are written in the old layout below.
    const auto source = Carving(group.get(), Material(true), Position(5.0, 5.0, {0, 0, 5}));
    auto tool = VBit();

    // The object's tag for a class not written before, then its data.
    std::vector<std::uint8_t> bytes;
    {
        utArchive body;
        body.WriteWord(0xFFFF);
        body.WriteWord(1);
        const std::string name = "mcContourGroupToolpath";
        body.WriteWord(static_cast<std::uint16_t>(name.size()));
        body.WriteBytes(std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
        // Base version 1, followed by the id, the name, the tool, the position, a flag and the
        // move bytes with their length.
        body.WriteInt32(1);
        body.WriteBytes(source->Id());
        body.WriteText("Old");
        body.WriteObject(tool.get());
        mcToolpathPosData position = source->PositionData();
        position.Serialize(body);
        body.WriteBool(false);
        body.WriteInt32(static_cast<std::int32_t>(source->Moves().ByteSize()));
        body.WriteBytes(source->Moves().Bytes());
        body.WriteInt32(1);    // contour group toolpath version
        body.WriteInt32(1);    // depths version
        body.WriteInt32(1);    // one depth
        body.WriteDouble(0.75);
        bytes = body.StoredBytes();
    }

    utArchive in(bytes);
    const std::unique_ptr<mcToolpath> read = in.ReadObject<mcToolpath>();
    // The version 1 layout is read to its end, with nothing left over.
    EXPECT_EQ(in.Remaining(), 0u);
    const auto* loaded = dynamic_cast<const mcContourGroupToolpath*>(read.get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Name(), "Old");
    EXPECT_EQ(loaded->Moves().Bytes(), source->Moves().Bytes());
    // Version 1 has no continuous flag, so it reads as false.
    EXPECT_FALSE(loaded->IsContinuous());
    // Version 1 depths have no offset, so the depth is returned unchanged.
    EXPECT_DOUBLE_EQ(loaded->Depths().At(0), 0.75);
    EXPECT_EQ(loaded->GroupId(), mcToolpathId{});
}

TEST_F(ToolpathArchiveTest, BadDataIsRefused)
{
    struct Case {
        const char* what;
        std::int32_t version;
        std::int32_t moveBytes;
        const char* message;
    };
    // Version 4 is refused, while version 3 gets as far as the move records. There, 31 zero bytes
    // do not form a whole chain of records.
    const Case cases[] = {
        {"newer version", 4, 32, "mcToolpath::Serialize - wrong version"},
        {"broken move chain", 3, 31, "mcToolpath::Serialize - broken chain of move records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        utArchive out;
        out.WriteInt32(c.version);
        out.WriteBytes(mcToolpathId{});
        out.WriteText("x");
        out.WriteObject(nullptr);
        mcToolpathPosData().Serialize(out);
        out.WriteBool(false);
        out.WriteInt32(c.moveBytes);
        // The move bytes are zero-filled, with the stated length.
        out.WriteBytes(std::vector<std::uint8_t>(static_cast<std::size_t>(c.moveBytes), 0));
        utArchive in(out.StoredBytes());
        mcToolpath toolpath;
        try {
            // Serialize reads here because the archive was built from stored bytes. It must throw.
            toolpath.Serialize(in);
            // Reached only if nothing was thrown.
            FAIL() << "read";
        } catch (const utArchiveError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(mcCompositeToolpathTest, CombinesItsChildren)
{
    std::vector<std::unique_ptr<vdContour>> first;
    first.push_back(Polyline({{10, 10, -1}, {20, 10, -1}}));
    std::vector<std::unique_ptr<vdContour>> second;
    second.push_back(Polyline({{30, 40, -2}, {35, 40, -2}}));
    const auto a = Group(std::move(first));
    const auto b = Group(std::move(second));
    // Both children share the same position data as the composite.
    const mcToolpathPosData position = Position(5.0, 5.0, {0, 0, 5});

    // The composite has no tool of its own: the cutting comes from its children.
    mcCompositeToolpath composite("Both", nullptr, position);
    // With no children there is no last point.
    EXPECT_FALSE(composite.LastPoint().has_value());
    composite.AddChild(Carving(a.get(), Material(true), position));
    composite.AddChild(Carving(b.get(), Material(true), position));

    // The two lines are 10 and 5 long, for a total feed length of 15. The lowest Z of -2 comes
    // from the second child.
    EXPECT_NEAR(composite.Statistics().feedLength, 15.0, 1e-9);
    EXPECT_EQ(composite.Statistics().lowestZ, -2.0);
    // The first cutting point comes from the first child and the last point from the second.
    EXPECT_EQ(composite.FirstCuttingPoint(), (mcPoint3F{10, 10, 5}));
    EXPECT_EQ(composite.LastPoint(), (mcPoint3F{35, 40, 5}));
    EXPECT_EQ(composite.XYExtent().maxY, 40.0);
    EXPECT_EQ(composite.BoundingBox().minZ, -2.0);

    RecordingOutput output;
    EXPECT_TRUE(composite.Run(Material(true), output));
    // Each child sends four moves: rapid, plunge, feed and retract. Each child's run forces its
    // own first rapid, at index 0 and index 4.
    EXPECT_EQ(output.moves.size(), 8u);
    EXPECT_EQ(output.forced[0], true);
    EXPECT_EQ(output.forced[4], true); // each child's first rapid
}

} // namespace
