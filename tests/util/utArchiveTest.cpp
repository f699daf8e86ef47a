/*
 * GoogleTest suite for utArchive, a binary archive that either writes bytes or reads them back,
 * fixed by how it was constructed. Tests pin down the byte layout: little-endian scalars, text
 * with a prefix that grows with its length, UTF-16 text read into UTF-8, and objects tagged with a
 * class named once and then referred to by number. Other tests feed truncated or malformed bytes
 * and expect utArchiveError. The three persistent classes are registered once for the suite so
 * that reading can create objects by class name.
 */
#include "util/utArchive.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores one int32, and IsStoring picks whether Serialize writes or reads it.
class TestShape : public utPersistent {
    UT_DECLARE_PERSISTENT(TestShape)
public:
    std::int32_t size = 0;
    void Serialize(utArchive& archive) override
    {
        if (archive.IsStoring())
            archive.WriteInt32(size);
        else
            size = archive.ReadInt32();
    }
};

// Uses TestShape's Serialize but is written under its own class name.
class TestCircle : public TestShape {
    UT_DECLARE_PERSISTENT(TestCircle)
};

// Writes no data, so its bytes are only the class tag. It serves as a class that is not a
// TestShape.
class TestUnrelated : public utPersistent {
    UT_DECLARE_PERSISTENT(TestUnrelated)
public:
    void Serialize(utArchive&) override {}
};

class ArchiveTest : public ::testing::Test {
protected:
    // Runs once before the suite's tests, so every test can read these classes back.
    static void SetUpTestSuite()
    {
        utClassRegistry::Instance().Register<TestShape>();
        utClassRegistry::Instance().Register<TestCircle>();
        utClassRegistry::Instance().Register<TestUnrelated>();
    }
};

// Builds two bytes, low byte first. Word(0x1234) gives {0x34, 0x12}.
Bytes Word(std::uint16_t w) { return {static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>(w >> 8)}; }

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The raw characters with no length prefix, for building the name inside hand-made object tags.
Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST_F(ArchiveTest, ScalarsAreLittleEndianAndRoundTrip)
{
    utArchive out;
    out.WriteByte(0xAB);
    out.WriteBool(true);
    out.WriteWord(0x1234);
    out.WriteInt32(-2);
    out.WriteUInt32(0xDEADBEEF);
    out.WriteFloat(1.5f);
    out.WriteDouble(-0.25);
    // -2 is FE FF FF FF in two's complement, and 1.5f is 00 00 C0 3F as an IEEE float. The 8 bytes
    // of the double are counted in the size but not compared.
    const Bytes expectedStart = {0xAB, 0x01, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0xEF, 0xBE, 0xAD, 0xDE, 0x00, 0x00, 0xC0, 0x3F};
    ASSERT_EQ(out.StoredBytes().size(), expectedStart.size() + 8);
    EXPECT_TRUE(std::equal(expectedStart.begin(), expectedStart.end(), out.StoredBytes().begin()));

    utArchive in(out.StoredBytes());
    EXPECT_FALSE(in.IsStoring());
    EXPECT_EQ(in.ReadByte(), 0xAB);
    EXPECT_TRUE(in.ReadBool());
    EXPECT_EQ(in.ReadWord(), 0x1234);
    EXPECT_EQ(in.ReadInt32(), -2);
    EXPECT_EQ(in.ReadUInt32(), 0xDEADBEEFu);
    EXPECT_EQ(in.ReadFloat(), 1.5f);
    EXPECT_EQ(in.ReadDouble(), -0.25);
    EXPECT_EQ(in.Remaining(), 0u);
    // Once Remaining reaches zero, reading one more byte throws.
    EXPECT_THROW(in.ReadByte(), utArchiveError);
}

TEST_F(ArchiveTest, EmptyReadsAndWritesAreHarmless)
{
    // A stream that declares zero bytes of content, read into an empty buffer.
    utArchive out;
    // Empty bytes write nothing, while empty text still writes its one-byte zero length.
    out.WriteBytes({});
    out.WriteText("");
    EXPECT_EQ(out.StoredBytes(), Bytes{0x00});

    utArchive in(Bytes{});
    std::vector<std::uint8_t> none;
    // Reading zero bytes from an empty archive must succeed.
    in.ReadBytes(none);
    EXPECT_EQ(in.Remaining(), 0u);
    utArchive text(out.StoredBytes());
    EXPECT_EQ(text.ReadText(), "");
}

TEST_F(ArchiveTest, AnyNonZeroByteReadsAsTrue)
{
    utArchive in(Bytes{0x00, 0x02});
    EXPECT_FALSE(in.ReadBool());
    EXPECT_TRUE(in.ReadBool());
}

TEST_F(ArchiveTest, TextLengthTakesTheShortestPrefix)
{
    struct Case {
        std::size_t length;
        Bytes prefix;
    };
    // Lengths below 255 take one byte. 255 up to 0xFFFD take 0xFF and a word. 0xFFFE and above
    // take word 0xFFFF and a 32-bit length, because word 0xFFFE marks wide text. For example,
    // 70000 is 0x00011170, written 70 11 01 00.
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, Concat({{0xFF}, Word(255)})},
        {0xFFFD, Concat({{0xFF}, Word(0xFFFD)})},
        {0xFFFE, Concat({{0xFF}, Word(0xFFFF), {0xFE, 0xFF, 0x00, 0x00}})},
        {70000, Concat({{0xFF}, Word(0xFFFF), {0x70, 0x11, 0x01, 0x00}})},
    };
    for (const Case& c : cases) {
        const std::string text(c.length, 'x');
        utArchive out;
        out.WriteText(text);
        const Bytes& bytes = out.StoredBytes();
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length) << c.length;
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin())) << c.length;
        utArchive in(bytes);
        EXPECT_EQ(in.ReadText(), text);
        EXPECT_EQ(in.Remaining(), 0u);
    }
}

TEST_F(ArchiveTest, WideTextIsReadAsUtf8)
{
    // Marker 0xFF, 0xFFFE, then a length of 3 units and "Äbc" in UTF-16.
    const Bytes bytes = Concat({{0xFF}, Word(0xFFFE), {0x03}, Word(0x00C4), Word(u'b'), Word(u'c')});
    utArchive in(bytes);
    EXPECT_EQ(in.ReadText(), "\xC3\x84" "bc");
    EXPECT_EQ(in.Remaining(), 0u);
}

TEST_F(ArchiveTest, TruncatedOrOversizedTextFailsWithoutAllocating)
{
    // The second case escapes twice, with 0xFFFF and then 0xFFFFFFFF, to reach a 64-bit length of
    // 0x7FFFFFFFFFFFFFFF. Every case claims more bytes than are present and must throw.
    const Bytes cases[] = {
        {0x05, 'a', 'b'},                                        // shorter than its length
        Concat({{0xFF}, Word(0xFFFF), {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}}),
        Concat({{0xFF}, Word(0xFFFE), {0xFF}, Word(0xFFFF), {0xF0, 0xFF, 0xFF, 0x0F}}), // 16-bit text, huge
        {0xFF},                                                  // marker without its word
    };
    for (const Bytes& bytes : cases) {
        utArchive in(bytes);
        EXPECT_THROW(in.ReadText(), utArchiveError);
    }
}

// Tags count one sequence: the class takes 1, the first object 2 and the second object 3. 0xFFFF
// starts a new class with its schema, name length and name. 0x8001 refers to known class 1 by its
// high bit. 2 refers back to the first object, and 0 is null.
TEST_F(ArchiveTest, ClassIsNamedOnceAndObjectsAreNumberedWithIt)
{
    TestShape first;
    first.size = 7;
    TestShape second;
    second.size = 9;
    utArchive out;
    out.WriteObject(&first);
    out.WriteObject(&second);
    out.WriteObject(&first);
    out.WriteObject(nullptr);

    // Class 1, object 2, object 3: the second object names its class by number, the repeat by object number.
    const Bytes expected = Concat({Word(0xFFFF), Word(1), Word(9), Text("TestShape"), {7, 0, 0, 0},
                                   Word(0x8001), {9, 0, 0, 0},
                                   Word(2),
                                   Word(0)});
    EXPECT_EQ(out.StoredBytes(), expected);

    utArchive in(out.StoredBytes());
    const auto readFirst = in.ReadObject<TestShape>();
    const auto readSecond = in.ReadObject<TestShape>();
    ASSERT_TRUE(readFirst && readSecond);
    EXPECT_EQ(readFirst->size, 7);
    EXPECT_EQ(readSecond->size, 9);
    // An object has one owner: a reference back to it cannot hand out a second.
    EXPECT_THROW(in.ReadObject<TestShape>(), utArchiveError);
}

TEST_F(ArchiveTest, NullReferenceReadsAsNoObject)
{
    utArchive in(Word(0));
    EXPECT_EQ(in.ReadObject<TestShape>(), nullptr);
}

TEST_F(ArchiveTest, DerivedClassesReadWhereTheBaseIsExpected)
{
    TestCircle circle;
    circle.size = 3;
    utArchive out;
    out.WriteObject(&circle);
    utArchive in(out.StoredBytes());
    // A TestCircle is built from its recorded name even though a TestShape is asked for.
    const std::unique_ptr<TestShape> shape = in.ReadObject<TestShape>();
    ASSERT_NE(dynamic_cast<TestCircle*>(shape.get()), nullptr);
    EXPECT_EQ(shape->size, 3);
}

TEST_F(ArchiveTest, BadObjectTagsFail)
{
    const Bytes wrongClass = [] {
        TestUnrelated unrelated;
        utArchive out;
        out.WriteObject(&unrelated);
        return out.StoredBytes();
    }();
    // Each case fails at a different check: class mismatch, an unknown name, a schema other than
    // 1, a name past the end, a class or object number never assigned, or missing object data.
    const Bytes cases[] = {
        wrongClass,                                                           // not a TestShape
        Concat({Word(0xFFFF), Word(1), Word(7), Text("Nothing")}),            // unknown class
        Concat({Word(0xFFFF), Word(2), Word(9), Text("TestShape"), {1, 0, 0, 0}}), // schema other than 1
        Concat({Word(0xFFFF), Word(1), Word(200), Text("TestShape")}),        // name longer than the data
        Word(0x8005),                                                         // class never seen
        Concat({Word(0x7FFF), {0x05, 0x00, 0x00, 0x80}}),                     // long form, class never seen
        Word(0x0003),                                                         // object never seen
        Concat({Word(0xFFFF), Word(1), Word(9), Text("TestShape"), {1, 0}}),  // object data cut short
    };
    for (const Bytes& bytes : cases) {
        utArchive in(bytes);
        EXPECT_THROW(in.ReadObject<TestShape>(), utArchiveError);
    }
}

TEST_F(ArchiveTest, LargeNumbersUseTheLongForm)
{
    // 0x7FFF objects of one class push the next class's number past the short form.
    std::vector<TestShape> shapes(0x7FFF);
    TestCircle circles[2];
    circles[0].size = 11;
    circles[1].size = 12;
    utArchive out;
    for (TestShape& shape : shapes)
        out.WriteObject(&shape);
    const std::size_t circlesStart = out.StoredBytes().size();
    out.WriteObject(&circles[0]);
    out.WriteObject(&circles[1]);
    out.WriteObject(&circles[1]);

    // Numbers: class 1, objects 2..0x8000, class 0x8001, circle 0x8002, circle 0x8003.
    const Bytes expectedTail = Concat({Word(0xFFFF), Word(1), Word(10), Text("TestCircle"), {11, 0, 0, 0},
                                       Word(0x7FFF), {0x01, 0x80, 0x00, 0x80}, {12, 0, 0, 0},
                                       Word(0x7FFF), {0x03, 0x80, 0x00, 0x00}});
    const Bytes& bytes = out.StoredBytes();
    EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(circlesStart), bytes.end()), expectedTail);

    utArchive in(bytes);
    // The repeated reference to circles[1] is left unread, because taking it would hand out a
    // second owner.
    for (std::size_t i = 0; i < shapes.size(); ++i)
        ASSERT_TRUE(in.ReadObject<TestShape>());
    EXPECT_EQ(in.ReadObject<TestShape>()->size, 11);
    EXPECT_EQ(in.ReadObject<TestCircle>()->size, 12);
}

TEST_F(ArchiveTest, DirectionIsFixed)
{
    utArchive out;
    // An archive built without bytes is for writing only, so reading from it throws.
    EXPECT_THROW(out.ReadByte(), utArchiveError);
    utArchive in(Bytes{1});
    // An archive built from bytes is for reading only, so writing to it throws.
    EXPECT_THROW(in.WriteByte(1), utArchiveError);
}

TEST_F(ArchiveTest, RequireRemainingGuardsCounts)
{
    // 4 items of 4 bytes fit the 16 bytes and 5 do not. A count times size that overflows 64 bits
    // must throw instead of wrapping to a small number.
    utArchive in(Bytes(16));
    EXPECT_NO_THROW(in.RequireRemaining(4, 4));
    EXPECT_THROW(in.RequireRemaining(5, 4), utArchiveError);
    EXPECT_THROW(in.RequireRemaining(0xFFFFFFFFFFFFFFFFull, 8), utArchiveError);
}

TEST_F(ArchiveTest, CountsAreCheckedBeforeUse)
{
    struct Case {
        Bytes bytes;
        bool valid;
    };
    // ReadCount reads an int32 count and checks count times item size against what remains. The
    // first case returns (12 - 4) / 4 = 2. 0xFFFFFFFF reads as -1 and 0x7FFFFFFF is far beyond the
    // data, so both throw.
    const Case cases[] = {
        {Concat({{2, 0, 0, 0}, Bytes(8)}), true},   // two items of four bytes follow
        {Concat({{0, 0, 0, 0}}), true},             // nothing follows
        {Concat({{3, 0, 0, 0}, Bytes(8)}), false},  // more items than the data holds
        {{0xFF, 0xFF, 0xFF, 0xFF}, false},          // negative
        {{0xFF, 0xFF, 0xFF, 0x7F}, false},          // huge
    };
    for (const Case& c : cases) {
        utArchive in(c.bytes);
        if (c.valid)
            EXPECT_EQ(in.ReadCount(4), (c.bytes.size() - 4) / 4);
        else
            EXPECT_THROW(in.ReadCount(4), utArchiveError);
    }
}

TEST_F(ArchiveTest, WrongVersionTextNamesTheClass)
{
    // The message is the class name followed by "::Serialize - wrong version".
    EXPECT_STREQ(utWrongVersionError("vdSpan").what(), "vdSpan::Serialize - wrong version");
}

} // namespace
