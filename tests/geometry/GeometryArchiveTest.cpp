/*
 * Checks how utArchive stores and reads the geometry classes. The tests cover exact byte layouts,
 * round trips, refusal of bad versions and counts, and clamping of read arc bulges. Store writes
 * one object and returns its bytes. Load reads them back and expects every byte to be consumed.
 * NewClassTag and the Append helpers build expected or deliberately damaged byte vectors by hand.
 * WithVersion patches the version word of stored data so that the readers' version checks can be
 * exercised.
 */
#include "geometry/RegisterGeometryClasses.hpp"
#include "geometry/vdArcSpan.hpp"
#include "geometry/vdBezierSpan.hpp"
#include "geometry/vdContour.hpp"
#include "geometry/vdContourGroup.hpp"
#include "geometry/vdCurveInterpolator.hpp"
#include "geometry/vdLineSpan.hpp"
#include "geometry/veEntityGroup.hpp"
#include "util/utArchive.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

class GeometryArchiveTest : public ::testing::Test {
protected:
    // Registration runs once, before the suite's first test.
    static void SetUpTestSuite() { RegisterGeometryClasses(); }
};

Bytes Store(utPersistent& object)
{
    utArchive out;
    out.WriteObject(&object);
    return out.StoredBytes();
}

template <class T>
std::unique_ptr<T> Load(const Bytes& bytes)
{
    utArchive in(bytes);
    std::unique_ptr<T> object = in.ReadObject<T>();
    // A remaining byte count of 0 shows the reader consumed exactly what was written.
    EXPECT_EQ(in.Remaining(), 0u);
    return object;
}

template <class T>
void Read(utArchive& in)
{
    in.ReadObject<T>();
}

void Append(Bytes& bytes, const void* data, std::size_t size)
{
    const auto* first = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), first, first + size);
}

// These append the value's raw bytes in host order: 4 bytes for an int, 8 for a double.
void AppendInt(Bytes& bytes, std::int32_t value) { Append(bytes, &value, 4); }
void AppendDouble(Bytes& bytes, double value) { Append(bytes, &value, 8); }

// The tag of a first object of its class.
Bytes NewClassTag(const std::string& name)
{
    // The name's length goes into the fifth byte, followed by its characters. For "vdArcSpan" that
    // is 6 + 9 = 15 bytes.
    Bytes bytes = {0xFF, 0xFF, 0x01, 0x00, static_cast<std::uint8_t>(name.size()), 0x00};
    Append(bytes, name.data(), name.size());
    return bytes;
}

void ExpectSameSpan(const vdSpan& a, const vdSpan& b)
{
    EXPECT_STREQ(a.ClassName(), b.ClassName());
    EXPECT_EQ(a.Code(), b.Code());
    EXPECT_EQ(a.Start(), b.Start());
    EXPECT_EQ(a.End(), b.End());
    EXPECT_EQ(a.ShapePoint(0), b.ShapePoint(0));
    EXPECT_EQ(a.ShapePoint(1), b.ShapePoint(1));
}

TEST_F(GeometryArchiveTest, SpanLayoutIsVersionCodeAndPoints)
{
    // The expected layout is the tag, version 2, the arc code, the six coordinates of start and
    // end, then an int 1 and the bulge.
    vdArcSpan arc({1, 2, 3}, {4, 5, 6}, -0.5);
    Bytes expected = NewClassTag("vdArcSpan");
    AppendInt(expected, 2);
    AppendInt(expected, vdSpan::kArcCode);
    for (double v : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0})
        AppendDouble(expected, v);
    AppendInt(expected, 1);
    AppendDouble(expected, -0.5);
    EXPECT_EQ(Store(arc), expected);
}

TEST_F(GeometryArchiveTest, EverySpanKindRoundTrips)
{
    vdSpan point({1, 2, 3});
    vdLineSpan line({0, 0, 0}, {1, 2, -3}, 4);
    vdArcSpan arc({0, 0, 1}, {1, 1, 1}, 0.41421356237309515);
    vdBezierSpan bezier({0, 0, 2}, {1, 3}, {2, -3}, {3, 0, 2});
    // Each span is stored and read through the base vdSpan type, and it must come back with its
    // own class name and code.
    for (vdSpan* span : std::initializer_list<vdSpan*>{&point, &line, &arc, &bezier}) {
        const std::unique_ptr<vdSpan> read = Load<vdSpan>(Store(*span));
        ASSERT_TRUE(read);
        ExpectSameSpan(*read, *span);
    }
}

TEST_F(GeometryArchiveTest, ContourAndGroupRoundTrip)
{
    auto contour = std::make_unique<vdContour>();
    contour->AddLine({0, 0, 0}, {1, 0, -1});
    contour->AddArc({1, 0, -1}, {2, 1, -1}, 0.3);
    ASSERT_TRUE(contour->AppendSpan(std::make_unique<vdBezierSpan>(utVector3D{2, 1, -1}, utPoint2D{3, 1},
                                                                   utPoint2D{3, 2}, utVector3D{4, 4, -1})));
    contour->SetTag(12);
    contour->SetJoinTolerance(0.125);
    contour->SetCachedArea(-7.5);
    contour->SetNeverClosed(true);
    contour->SetJoined(true);

    vdContourGroup group;
    group.AddContour(std::move(contour));
    auto point = std::make_unique<vdContour>();
    point->StartAt({5, 5, 5});
    group.AddContour(std::move(point));

    const Bytes bytes = Store(group);
    const std::unique_ptr<vdContourGroup> read = Load<vdContourGroup>(bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->ContourCount(), 2u);
    const vdContour& copy = read->ContourAt(0);
    const vdContour& original = group.ContourAt(0);
    EXPECT_EQ(copy.Tag(), 12);
    EXPECT_EQ(copy.JoinTolerance(), 0.125);
    EXPECT_TRUE(copy.IsAreaValid());
    EXPECT_EQ(copy.CachedArea(), -7.5);
    EXPECT_TRUE(copy.IsNeverClosed());
    // The joined flag is set above but is not stored, so it reads back false.
    EXPECT_FALSE(copy.IsJoined());   // not stored
    ASSERT_EQ(copy.SpanCount(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        ExpectSameSpan(copy.SpanAt(i), original.SpanAt(i));
    // A contour started at a point holds a single point span.
    EXPECT_TRUE(read->ContourAt(1).SpanAt(0).IsPoint());

    // The second contour names its class by number only.
    const Bytes tag = NewClassTag("vdContour");
    const auto first = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
    ASSERT_NE(first, bytes.end());
    // The full tag of vdContour must appear exactly once, even though two contours were written.
    EXPECT_EQ(std::search(first + 1, bytes.end(), tag.begin(), tag.end()), bytes.end());
}

TEST_F(GeometryArchiveTest, EntityGroupAndInterpolatorRoundTrip)
{
    veEntityGroup entities;
    for (std::int32_t id : {3, -1, 70000})
        entities.Add(id);
    const Bytes entityBytes = Store(entities);
    Bytes expected = NewClassTag("veEntityGroup");
    // The expected layout is the tag, version 1, a count of 3, then the three ids in the order
    // they were added.
    for (std::int32_t v : {1, 3, 3, -1, 70000})
        AppendInt(expected, v);
    EXPECT_EQ(entityBytes, expected);
    EXPECT_EQ(Load<veEntityGroup>(entityBytes)->Entities(), entities.Entities());

    vdContour profile;
    profile.AddLine({0, 0, 0}, {3, 6, 0});
    vdCurveInterpolator table;
    ASSERT_TRUE(table.BuildFromContour(&profile, false, 0.01, true));
    const Bytes tableBytes = Store(table);
    // Projects and tool databases know the table by this name.
    const Bytes tag = NewClassTag("utCurveInterpolator");
    // After the tag come 16 bytes: version, two floats and a count, laid out as in the hand-built
    // table further down. Then 1200 four-byte samples follow.
    ASSERT_EQ(tableBytes.size(), tag.size() + 16 + 4u * 1200);
    EXPECT_TRUE(std::equal(tag.begin(), tag.end(), tableBytes.begin()));
    const std::unique_ptr<vdCurveInterpolator> read = Load<vdCurveInterpolator>(tableBytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Extent(), table.Extent());
    EXPECT_EQ(read->Step(), table.Step());
    ASSERT_EQ(read->Count(), table.Count());
    for (std::size_t i = 0; i < 1203; ++i)
        ASSERT_EQ(read->SampleAt(i), table.SampleAt(i)) << i;

    vdCurveInterpolator empty;
    // An empty table round-trips and still reads as empty.
    EXPECT_TRUE(Load<vdCurveInterpolator>(Store(empty))->IsEmpty());
}

// Each object's data with its version word replaced.
Bytes WithVersion(utPersistent& object, std::size_t versionOffset, std::int32_t version)
{
    Bytes bytes = Store(object);
    // The version word sits right after the tag plus the given offset. Rebuilding the tag from
    // ClassName works because this object is the first one in the archive.
    std::memcpy(bytes.data() + NewClassTag(object.ClassName()).size() + versionOffset, &version, 4);
    return bytes;
}

TEST_F(GeometryArchiveTest, UnknownVersionsAreRefusedWithTheClassText)
{
    vdSpan point({1, 1, 1});
    vdLineSpan line({0, 0, 0}, {1, 1, 1});
    vdArcSpan arc({0, 0, 0}, {1, 1, 1}, 0.5);
    vdBezierSpan bezier({0, 0, 0}, {1, 1}, {2, 2}, {3, 3, 0});
    vdContour contour;
    vdContourGroup group;
    veEntityGroup entities;
    vdCurveInterpolator table;
    struct Case {
        utPersistent* object;
        void (*read)(utArchive&);
        std::size_t versionOffset;
        std::int32_t version;
        const char* text;
    };
    // 56 is 4 bytes of version, 4 of code and 6 × 8 bytes of doubles. A derived span's own version
    // word follows them.
    const std::size_t afterSpan = 56;   // version, code and six doubles
    const Case cases[] = {
        {&point, Read<vdSpan>, 0, 1, "vdSpan::Serialize - unsupported version"},
        {&point, Read<vdSpan>, 0, 3, "vdSpan::Serialize - wrong version"},
        {&line, Read<vdSpan>, 0, -1, "vdSpan::Serialize - wrong version"},
        {&line, Read<vdSpan>, afterSpan, 2, "vdLineSpan::Serialize - wrong version"},
        {&arc, Read<vdSpan>, afterSpan, 0, "vdArcSpan::Serialize - wrong version"},
        {&bezier, Read<vdSpan>, afterSpan, 2, "vdBezierSpan::Serialize - wrong version"},
        {&contour, Read<vdContour>, 0, 2, "vdContour::Serialize - wrong version"},
        {&group, Read<vdContourGroup>, 0, 0, "vdContourGroup::Serialize - wrong version"},
        {&entities, Read<veEntityGroup>, 0, 2, "veEntityGroup::Serialize - wrong version"},
        {&table, Read<vdCurveInterpolator>, 0, 2, "utCurveInterpolator::Serialize - wrong version"},
    };
    for (const Case& c : cases) {
        utArchive in(WithVersion(*c.object, c.versionOffset, c.version));
        try {
            c.read(in);
            // Reaching this line means the reader accepted a bad version without throwing.
            ADD_FAILURE() << c.text;
        } catch (const utArchiveError& error) {
            EXPECT_STREQ(error.what(), c.text);
        }
    }
    // Version 0 spans read as version 2 does.
    const std::unique_ptr<vdSpan> old = Load<vdSpan>(WithVersion(line, 0, 0));
    ASSERT_TRUE(old);
    ExpectSameSpan(*old, line);
}

TEST_F(GeometryArchiveTest, CountsBeyondTheDataAreRefusedBeforeAllocating)
{
    const auto header = [](const char* name, std::initializer_list<std::int32_t> ints) {
        Bytes bytes = NewClassTag(name);
        for (std::int32_t v : ints)
            AppendInt(bytes, v);
        return bytes;
    };
    // These leading fields are the same in all three contour cases; only the span count and what
    // follows it differ.
    Bytes contour = header("vdContour", {1, -1});
    AppendDouble(contour, 1.0);
    contour.push_back(0);
    AppendDouble(contour, 0.0);
    contour.push_back(0);
    Bytes hugeSpans = contour;
    // The first case is a maximal count with no span data after it, the second a negative count,
    // and the third a count of 1 followed by two zero bytes in place of a span.
    AppendInt(hugeSpans, 0x7FFFFFFF);
    Bytes negativeSpans = contour;
    AppendInt(negativeSpans, -5);
    Bytes nullSpan = contour;
    AppendInt(nullSpan, 1);
    nullSpan.insert(nullSpan.end(), {0, 0});

    Bytes table = header("utCurveInterpolator", {1});
    const float floats[] = {3.0f, 0.0025f};
    Append(table, floats, sizeof floats);
    // The table claims 100000000 samples but no samples follow.
    AppendInt(table, 100000000);

    Bytes nullContour = header("vdContourGroup", {1, 1});
    nullContour.insert(nullContour.end(), {0, 0});
    struct Case {
        Bytes bytes;
        void (*read)(utArchive&);
    };
    const Case cases[] = {
        {hugeSpans, Read<vdContour>},
        {negativeSpans, Read<vdContour>},
        {nullSpan, Read<vdContour>},
        {header("vdContourGroup", {1, 1000000}), Read<vdContourGroup>},
        {nullContour, Read<vdContourGroup>},
        {header("veEntityGroup", {1, 2, 5}), Read<veEntityGroup>},
        {table, Read<vdCurveInterpolator>},
    };
    for (const Case& c : cases) {
        utArchive in(c.bytes);
        EXPECT_THROW(c.read(in), utArchiveError);
    }
}

TEST_F(GeometryArchiveTest, ReadArcBulgesAreClamped)
{
    vdArcSpan arc({0, 0, 0}, {1, 0, 0}, 1.0);
    Bytes bytes = Store(arc);
    const double tooBig = 50.0;
    // The bulge is the final double of an arc's data, so this overwrites it with 50. The read must
    // clamp it to 1.0.
    std::memcpy(bytes.data() + bytes.size() - 8, &tooBig, 8);
    const std::unique_ptr<vdSpan> read = Load<vdSpan>(bytes);
    EXPECT_EQ(static_cast<const vdArcSpan&>(*read).Bulge(), 1.0);
}

} // namespace
