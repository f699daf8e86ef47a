/*
 * Exercises ToolDatabase, the list of cutting tools, from its byte format to its files. A valid
 * list reads back byte for byte, while empty, truncated, miscounted, mistyped or out-of-range data
 * is refused whole and leaves the list as it was. Static helpers give new-tool values, build
 * V-bits, step angles, generate names, derive stepovers and check dialog fields, naming every
 * fault in a fixed order. Load and Save go through UserDataFiles: the user's file starts from the
 * installed one, a failed save or an unreadable file is kept, and saves from two windows are
 * merged. The file tests work in a temporary folder.
 */
#include "app/CarvingParameters.hpp"
#include "app/ToolDatabase.hpp"
#include "app/UserDataFiles.hpp"
#include "machining/RegisterMachiningClasses.hpp"
#include "util/utArchive.hpp"
#include "util/utFileContents.hpp"
#include "util/utMemorySettingsStore.hpp"
#include "util/utSettingsStore.hpp"
#include "util/utUnits.hpp"

#include "FileSizeLimit.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The message of refused tool values: a plain heading over the reasons.
std::optional<utMessage> InvalidToolData(const std::string& reasons)
{
    // Tests compare whole messages, so the heading, the reason text and its line endings must
    // match exactly; the third member stays empty.
    return utMessage{mcToolData::kInvalidHeading, reasons, {}};
}

using Bytes = std::vector<std::uint8_t>;

mcToolData Data(double diameter, bool inMM = true)
{
    // Pass depth is a quarter of the diameter and both stepovers a third, so Data(6.0) gives 1.5
    // and 2. No name is set, so the tools built from it carry the names generated from kind and
    // size that the lookups below use.
    mcToolData data;
    data.inMM = inMM;
    data.diameter = diameter;
    data.passDepth = diameter / 4.0;
    data.stepover = data.clearanceStepover = diameter / 3.0;
    data.feedRate = 1500.0;
    data.plungeRate = 500.0;
    data.rateUnits = 1;
    data.spindleSpeed = 18000;
    data.toolNumber = 1;
    return data;
}

// One tool of each kind the database offers, and an end mill.
ToolDatabase SampleDatabase()
{
    // Tests index into this order: 0 is the 60 degree 6 mm V-bit, 2 the engraving tool, 3 the ball
    // nose in inches and 4 the end mill that some tests drop.
    ToolDatabase database;
    database.Tools().push_back(std::make_unique<mcVBitTool>(60.0, Data(6.0)));
    database.Tools().push_back(std::make_unique<mcVBitTool>(90.0, Data(0.5, false)));
    database.Tools().push_back(std::make_unique<mcEngravingTool>(30.0, 0.2, Data(3.175)));
    database.Tools().push_back(std::make_unique<mcBallNoseTool>(Data(0.125, false)));
    database.Tools().push_back(std::make_unique<mcEndMillTool>(Data(6.0)));
    return database;
}

std::vector<std::string> NamesOf(const ToolDatabase& database)
{
    std::vector<std::string> names;
    for (const auto& tool : database.Tools())
        names.push_back(tool->Name());
    return names;
}

// Replaces the first stored copy of a double with another value.
Bytes WithDoubleReplaced(Bytes bytes, double from, double to)
{
    // The pattern is the double as it lies in memory, so a match needs the archive to store
    // doubles the same way; a miss fails the test through EXPECT_NE and hands the bytes back
    // unchanged.
    std::uint8_t pattern[sizeof(double)];
    std::memcpy(pattern, &from, sizeof from);
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(pattern), std::end(pattern));
    EXPECT_NE(at, bytes.end());
    if (at != bytes.end())
        std::memcpy(&*at, &to, sizeof to);
    return bytes;
}

Bytes ArchiveOf(const std::function<void(utArchive&)>& write)
{
    // Cases use this to write a header by hand: a version as an Int32 and then a tool count, with
    // 1 treated as the readable version.
    utArchive archive;
    write(archive);
    return archive.StoredBytes();
}

TEST(ToolDatabaseTest, ToolsRoundTripInOrderWithEveryField)
{
    const ToolDatabase written = SampleDatabase();
    ToolDatabase read;
    ASSERT_EQ(read.ReadBytes(written.WriteBytes()), ToolDatabase::ReadResult::Read);

    EXPECT_EQ(NamesOf(read), NamesOf(written));
    for (std::size_t i = 0; i < written.Tools().size(); ++i) {
        const mcTool& before = *written.Tools()[i];
        const mcTool& after = *read.Tools()[i];
        EXPECT_TRUE(after.IsSameTool(before)) << before.Name();
        EXPECT_EQ(after.Data().passDepth, before.Data().passDepth);
        EXPECT_EQ(after.Data().feedRate, before.Data().feedRate);
        EXPECT_EQ(after.MaxCuttingDepth(true), before.MaxCuttingDepth(true));
    }
    // Writing the list that was read gives the same bytes, so reading keeps every stored field.
    EXPECT_EQ(read.WriteBytes(), written.WriteBytes());
}

TEST(ToolDatabaseTest, NamesAreFoundWithoutRegardToCase)
{
    const ToolDatabase database = SampleDatabase();
    // Find ignores case but needs the whole name.
    ASSERT_TRUE(database.Find("v-bit (60 DEG 6 MM)"));
    EXPECT_EQ(database.Find("v-bit (60 DEG 6 MM)"), database.Tools()[0].get());
    EXPECT_EQ(database.IndexOf("BALL NOSE 0.125INCHES DIA"), 3u);
    // A prefix of a name finds nothing, and an empty database finds nothing even for an empty
    // name.
    EXPECT_FALSE(database.Find("V-Bit (60 deg 6"));
    EXPECT_FALSE(ToolDatabase().Find(""));
}

TEST(ToolDatabaseTest, MalformedFilesAreRefusedWholeLeavingTheListAsItWas)
{
    // Registers the machining classes before the cases below write objects into archives and read
    // them back.
    RegisterMachiningClasses();
    const Bytes valid = SampleDatabase().WriteBytes();
    mcToolData notATool = Data(6.0);
    struct Case {
        const char* name;
        Bytes bytes;
        ToolDatabase::ReadResult expected;
    };
    // Version 2 is reported as WrongVersion; a count of 0x7fffffff with no data behind it, a count
    // of -1, a null object, an mcToolData that is not a tool, and a NaN diameter, a 180 degree
    // V-bit angle or an infinite feed patched into valid bytes all give Failed.
    const std::vector<Case> cases = {
        {"empty file", {}, ToolDatabase::ReadResult::Failed},
        {"version 2", ArchiveOf([](utArchive& a) { a.WriteInt32(2); a.WriteInt32(0); }),
         ToolDatabase::ReadResult::WrongVersion},
        {"more tools than bytes", ArchiveOf([](utArchive& a) { a.WriteInt32(1); a.WriteInt32(0x7fffffff); }),
         ToolDatabase::ReadResult::Failed},
        {"negative count", ArchiveOf([](utArchive& a) { a.WriteInt32(1); a.WriteInt32(-1); }),
         ToolDatabase::ReadResult::Failed},
        {"no object in the list", ArchiveOf([](utArchive& a) { a.WriteInt32(1); a.WriteInt32(1); a.WriteObject(nullptr); }),
         ToolDatabase::ReadResult::Failed},
        {"an object that is not a tool",
         ArchiveOf([&](utArchive& a) { a.WriteInt32(1); a.WriteInt32(1); a.WriteObject(&notATool); }),
         ToolDatabase::ReadResult::Failed},
        {"diameter not a number", WithDoubleReplaced(valid, 6.0, std::numeric_limits<double>::quiet_NaN()),
         ToolDatabase::ReadResult::Failed},
        {"V-bit angle of 180", WithDoubleReplaced(valid, 60.0, 180.0), ToolDatabase::ReadResult::Failed},
        {"feed rate infinite", WithDoubleReplaced(valid, 1500.0, std::numeric_limits<double>::infinity()),
         ToolDatabase::ReadResult::Failed},
    };
    for (const Case& c : cases) {
        // Dropping the end mill leaves four tools, so a read that took the five sample tools from
        // the valid bytes would show up as a changed list.
        ToolDatabase database = SampleDatabase();
        database.Tools().pop_back();
        const std::vector<std::string> before = NamesOf(database);
        EXPECT_EQ(database.ReadBytes(c.bytes), c.expected) << c.name;
        EXPECT_EQ(NamesOf(database), before) << c.name;
    }
}

TEST(ToolDatabaseTest, EveryTruncationIsRefused)
{
    // Two tools of one class: the second is tagged by its class number.
    ToolDatabase twoTools = SampleDatabase();
    twoTools.Tools().resize(2);
    const Bytes valid = twoTools.WriteBytes();
    // Every cut through the header and the first tag, then a sample of cuts through the tools' data.
    std::vector<std::size_t> lengths;
    // Lengths run from 0 to 63 one byte at a time and then every 7 bytes, 64, 71, 78 and on; the
    // length one short of the whole is added after.
    for (std::size_t length = 0; length < valid.size(); length += length < 64 ? 1 : 7)
        lengths.push_back(length);
    lengths.push_back(valid.size() - 1);
    for (const std::size_t length : lengths) {
        ToolDatabase database;
        // This one 30 degree tool must survive each refused read.
        database.Tools().push_back(std::make_unique<mcVBitTool>(30.0, Data(6.0)));
        ASSERT_EQ(database.ReadBytes(Bytes(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(length))),
                  ToolDatabase::ReadResult::Failed)
            << length;
        ASSERT_EQ(database.Tools().size(), 1u);
    }
}

TEST(ToolDatabaseTest, NewToolsStartFromTheValuesOfTheJobUnits)
{
    struct Case {
        bool inMM;
        double diameter, passDepth, stepover, feed, plunge;
        int rateUnits;
    };
    // The mm case is a 12 diameter, 6 pass depth, 4 stepover, 50 feed and 25 plunge in rate units
    // 0; the inch case's 0.2 stepover is not a third of 0.5, so the inch values are not the mm
    // ones converted.
    for (const Case c : {Case{true, 12.0, 6.0, 4.0, 50.0, 25.0, 0}, Case{false, 0.5, 0.25, 0.2, 2.0, 1.0, 3}}) {
        const mcToolData data = ToolDatabase::NewToolData(c.inMM);
        EXPECT_EQ(data.inMM, c.inMM);
        EXPECT_EQ(data.diameter, c.diameter);
        EXPECT_EQ(data.passDepth, c.passDepth);
        EXPECT_EQ(data.stepover, c.stepover);
        EXPECT_EQ(data.clearanceStepover, c.stepover);
        EXPECT_EQ(data.feedRate, c.feed);
        EXPECT_EQ(data.plungeRate, c.plunge);
        EXPECT_EQ(data.rateUnits, c.rateUnits);
        EXPECT_EQ(data.spindleSpeed, 12000);
        EXPECT_EQ(data.toolNumber, 1);
    }
}

TEST(ToolDatabaseTest, AVBitFromAngleAndDiameterCutsItsWholeConeInOnePass)
{
    const std::unique_ptr<mcTool> vbit = ToolDatabase::MakeVBit(60.0, 6.0, true);
    ASSERT_TRUE(vbit);
    EXPECT_EQ(vbit->Kind(), mcToolKind::VBit);
    EXPECT_EQ(vbit->Name(), "V-Bit (60 deg 6 mm)");
    // The pass depth is the cone's height, the radius over the tangent of the half angle: 3 / tan
    // 30 degrees = 3√3, about 5.196 mm.
    EXPECT_NEAR(vbit->Data().passDepth, 3.0 * std::sqrt(3.0), 1e-9);
    EXPECT_NEAR(vbit->Data().stepover, 2.0, 1e-12); // a third of the diameter, as for 4 of 12
    EXPECT_EQ(vbit->Data().feedRate, 50.0);

    const std::unique_ptr<mcTool> inch = ToolDatabase::MakeVBit(90.0, 0.25, false);
    ASSERT_TRUE(inch);
    EXPECT_FALSE(inch->InMM());
    // At 90 degrees the cone is as deep as its radius: 0.25 / 2 = 0.125 inches.
    EXPECT_NEAR(inch->Data().passDepth, 0.125, 1e-9);
    EXPECT_EQ(inch->Data().rateUnits, 3);

    // An angle of 0 or 180, a diameter of 0 or below, or a NaN angle gives no tool.
    for (const auto& [angle, diameter] : {std::pair{0.0, 6.0}, {180.0, 6.0}, {60.0, 0.0}, {60.0, -1.0},
                                         {std::numeric_limits<double>::quiet_NaN(), 6.0}})
        EXPECT_FALSE(ToolDatabase::MakeVBit(angle, diameter, true)) << angle << " " << diameter;
}

TEST(ToolDatabaseTest, TheAngleSpinTakesCoarserStepsAtLargerAnglesAndStaysInItsRange)
{
    const struct {
        mcToolKind kind;
        double from;
        bool up;
        double to;
    } cases[] = {
        {mcToolKind::VBit, 15.0, true, 16.0},      {mcToolKind::Engraving, 15.0, true, 15.5},
        {mcToolKind::VBit, 44.0, true, 45.0},      {mcToolKind::VBit, 45.0, true, 50.0},
        {mcToolKind::VBit, 92.0, true, 100.0},     {mcToolKind::VBit, 92.0, false, 80.0},
        {mcToolKind::VBit, 20.0, false, 19.0},     {mcToolKind::Engraving, 10.0, false, 9.5},
        {mcToolKind::VBit, 175.0, true, 179.0},    {mcToolKind::VBit, 1.0, false, 1.0},
        {mcToolKind::Engraving, 85.0, true, 89.0}, {mcToolKind::BallNose, 88.0, true, 89.0},
    };
    // The cases fix the steps: a V-bit moves 1 degree below 45 and 5 from 45, while 92 goes to 100
    // up and to 80 down; an engraving tool moves half a degree. The upper ends seen are 179 for a
    // V-bit and 89 for engraving and ball nose tools, and 1 goes no lower.
    for (const auto& c : cases)
        EXPECT_EQ(ToolDatabase::StepAngle(c.from, c.kind, c.up), c.to)
            << c.from << (c.up ? " up" : " down") << " kind " << static_cast<int>(c.kind);
}

TEST(ToolDatabaseTest, CopiesGetUniqueNamesCountedOnFromTheirNumber)
{
    ToolDatabase database;
    mcToolData named = Data(6.0);
    named.name = "Fine V (2)";
    database.Tools().push_back(std::make_unique<mcVBitTool>(60.0, named));
    database.Tools().push_back(std::make_unique<mcVBitTool>(90.0, Data(12.0)));

    // A copy goes in just after its source and its index is returned. The first copy of "Fine V
    // (2)" counts on to "Fine V (3)"; the second, again of index 0, skips the taken 3 to "Fine V
    // (4)" and pushes (3) down to index 2.
    EXPECT_EQ(database.InsertCopy(0), 1u);
    EXPECT_EQ(database.InsertCopy(0), 1u);
    EXPECT_EQ(NamesOf(database),
              (std::vector<std::string>{"Fine V (2)", "Fine V (4)", "Fine V (3)", "V-Bit (90 deg 12 mm)"}));
    // The copy keeps the source's shape, not only a form of its name.
    EXPECT_EQ(database.Tools()[1]->IncludedAngle(), 60.0);

    // Parentheses that hold more than digits are part of the name; case does not make a name unique.
    EXPECT_EQ(database.UniqueName("V-Bit (90 deg 12 mm)"), "V-Bit (90 deg 12 mm) (1)");
    // The name is trimmed, and (3) and (4) are taken whatever their case, so counting on from 3
    // gives 5; a name that is only a number in parentheses gets " (1)" after it.
    EXPECT_EQ(database.UniqueName("  FINE v (3) "), "FINE v (5)");
    EXPECT_EQ(database.UniqueName("(7)"), "(7) (1)");
}

TEST(ToolDatabaseTest, RemovingAndMovingKeepASensibleSelection)
{
    ToolDatabase database = SampleDatabase();
    const std::vector<std::string> names = NamesOf(database);
    // Move returns the new selection; the first tool cannot go up and the last cannot go down, so
    // both stay put.
    EXPECT_EQ(database.Move(0, true), 0u);
    EXPECT_EQ(database.Move(4, false), 4u);
    EXPECT_EQ(database.Move(1, true), 0u);
    EXPECT_EQ(NamesOf(database)[0], names[1]);
    EXPECT_EQ(database.Move(0, false), 1u);
    EXPECT_EQ(NamesOf(database), names);

    // Removing the last of five selects the new last, index 3; removing index 1 keeps the
    // selection at 1, now on the next tool.
    EXPECT_EQ(database.Remove(4), std::optional<std::size_t>(3));
    EXPECT_EQ(database.Remove(1), std::optional<std::size_t>(1));
    EXPECT_EQ(NamesOf(database), (std::vector<std::string>{names[0], names[2], names[3]}));
    database.Remove(0);
    database.Remove(0);
    // Removing the only remaining tool leaves nothing to select, so the result is nullopt.
    EXPECT_EQ(database.Remove(0), std::nullopt);
}

TEST(ToolDatabaseTest, FieldsOfAToolBuildTheSameTool)
{
    const ToolDatabase database = SampleDatabase();
    for (const auto& tool : database.Tools()) {
        // FieldsOf and BuildTool must round-trip each kind, keeping the name and stepover as well
        // as the shape IsSameTool compares.
        const ToolDatabase::ToolFields fields = ToolDatabase::FieldsOf(*tool);
        ToolDatabase::BuiltTool built = ToolDatabase::BuildTool(fields);
        ASSERT_TRUE(built.tool) << tool->Name() << built.message.body;
        EXPECT_TRUE(built.tool->IsSameTool(*tool)) << tool->Name();
        EXPECT_EQ(built.tool->Name(), tool->Name());
        EXPECT_EQ(built.tool->Data().stepover, tool->Data().stepover);
    }
    const ToolDatabase::ToolFields engraving = ToolDatabase::FieldsOf(*database.Tools()[2]);
    // The engraving tool was made with 30 in SampleDatabase, and its fields hold half that.
    EXPECT_EQ(engraving.angle, 15.0); // the side angle
    EXPECT_NEAR(engraving.flatDiameter, 0.2, 1e-6);
}

TEST(ToolDatabaseTest, TheGeneratedNameFollowsSizeAngleAndUnits)
{
    ToolDatabase::ToolFields fields;
    fields.data = ToolDatabase::NewToolData(true);
    const struct {
        mcToolKind kind;
        double diameter;
        bool inMM;
        double angle;
        double flat;
        const char* name;
    } cases[] = {
        {mcToolKind::VBit, 6.0, true, 60.0, 0.0, "V-Bit (60 deg 6 mm)"},
        {mcToolKind::VBit, 0.25, false, 90.0, 0.0, "V-Bit (90 deg 0.25 inches)"},
        {mcToolKind::Engraving, 3.175, true, 15.0, 0.2, "Engraving - 30 Deg Tip 0.2 - 3.175 mm"},
        {mcToolKind::BallNose, 6.0, true, 45.0, 0.0, "Ball Nose 6mm Dia"},
        {mcToolKind::EndMill, 6.0, true, 45.0, 0.0, ""},
        {mcToolKind::VBit, 6.0, true, 180.0, 0.0, ""},
        {mcToolKind::Engraving, 3.0, true, 15.0, 3.0, ""},
        {mcToolKind::BallNose, 0.0, true, 45.0, 0.0, ""},
    };
    for (const auto& c : cases) {
        fields.type = static_cast<int>(c.kind);
        fields.data.diameter = c.diameter;
        fields.data.inMM = c.inMM;
        fields.angle = c.angle;
        fields.flatDiameter = c.flat;
        // Each kind has its own pattern: the engraving name shows the 30 degree tip from a side
        // angle of 15, and the ball nose has no space before mm. An end mill gets no name, and nor
        // do fields no tool could have: a 180 degree V-bit, a flat tip as wide as the tool, a zero
        // diameter.
        EXPECT_EQ(ToolDatabase::GeneratedName(fields), c.name);
    }
    fields.type = ToolDatabase::kNoType;
    // With no kind chosen there is no name either.
    EXPECT_EQ(ToolDatabase::GeneratedName(fields), "");
}

TEST(ToolDatabaseTest, StepoversKeepTheirShareOfTheirBase)
{
    ToolDatabase::ToolFields fields;
    fields.type = static_cast<int>(mcToolKind::VBit);
    fields.data = ToolDatabase::NewToolData(true); // 4 of 12
    // The percentages come from the NewToolData values, 4 of 12, so both stepovers are a third of
    // the base, and a 6 mm diameter then gives 2.
    ToolDatabase::DeriveStepoverPercentages(fields);
    fields.data.diameter = 6.0;
    ToolDatabase::StepoversFollowBase(fields);
    EXPECT_NEAR(fields.data.stepover, 2.0, 1e-12);
    EXPECT_NEAR(fields.data.clearanceStepover, 2.0, 1e-12);

    // An engraving tool with a flat tip measures its stepovers by the tip.
    fields.type = static_cast<int>(mcToolKind::Engraving);
    fields.flatDiameter = 1.0;
    // With a flat tip the base is the tip, not the diameter: the 2 mm stepover is 200 percent of a
    // 1 mm tip, and halving the tip to 0.5 halves the stepover to 1.
    ToolDatabase::DeriveStepoverPercentages(fields);
    EXPECT_NEAR(fields.stepoverPercent, 200.0, 1e-9);
    fields.flatDiameter = 0.5;
    ToolDatabase::StepoversFollowBase(fields);
    EXPECT_NEAR(fields.data.stepover, 1.0, 1e-12);
}

TEST(ToolDatabaseTest, CheckingFieldsNamesEveryFaultInOrder)
{
    const auto invalid = [](const std::string& reasons) { return InvalidToolData(reasons); };
    ToolDatabase::ToolFields good;
    good.type = static_cast<int>(mcToolKind::VBit);
    good.name = "Mine";
    good.data = ToolDatabase::NewToolData(true);
    // NewToolData's values with a V-bit kind and a name pass, and a pass gives nullopt.
    EXPECT_EQ(ToolDatabase::CheckFields(good), std::nullopt);

    ToolDatabase::ToolFields bad = good;
    bad.data.diameter = 0.0;
    bad.data.spindleSpeed = 0;
    bad.angle = 180.0;
    // Every fault goes into one message, each reason on its own line, in the order diameter,
    // spindle speed, angle.
    EXPECT_EQ(ToolDatabase::CheckFields(bad), invalid("Diameter must be greater than 0.0\n"
                                                        "Spindle speed must be greater than 0\n"
                                                        "Angle must be greater than 0.0 and less than 180\n"));

    // An engraving tool's side angle stops at 90, yet the message names 180; its tip must be narrower.
    ToolDatabase::ToolFields engraving = good;
    engraving.type = static_cast<int>(mcToolKind::Engraving);
    engraving.angle = 90.0;
    engraving.flatDiameter = 12.0;
    EXPECT_EQ(ToolDatabase::CheckFields(engraving),
              invalid("Angle must be greater than 0.0 and less than 180\n"
                      "Flat diameter must be less than tool diameter\r\n"));

    ToolDatabase::ToolFields ballNose = good;
    ballNose.type = static_cast<int>(mcToolKind::BallNose);
    const std::vector<mcToolKind> vbitsOnly{mcToolKind::VBit};
    // With a list of allowed kinds, a kind outside it gives just the supplied text; a listed kind
    // passes with no text given, and an empty list allows every kind.
    EXPECT_EQ(ToolDatabase::CheckFields(ballNose, &vbitsOnly, "V-bits only"), invalid("V-bits only"));
    EXPECT_EQ(ToolDatabase::CheckFields(good, &vbitsOnly), std::nullopt);
    const std::vector<mcToolKind> any;
    EXPECT_EQ(ToolDatabase::CheckFields(ballNose, &any), std::nullopt);
}

TEST(ToolDatabaseTest, NamesMustBeUniqueAndAKindChosen)
{
    ToolDatabase database = SampleDatabase();
    ToolDatabase::ToolFields fields = ToolDatabase::FieldsOf(*database.Tools()[0]);
    const auto invalid = [](const std::string& reasons) { return InvalidToolData(reasons); };
    const std::string nameReason = "A unique name for the tool must be specified\r\n";

    // The second argument is the tool's own index, so its own name is no clash, while any other
    // index or none finds the name taken.
    EXPECT_EQ(database.CheckNameAndType(fields, 0), std::nullopt); // its own name
    EXPECT_EQ(database.CheckNameAndType(fields, 1), invalid(nameReason));
    EXPECT_EQ(database.CheckNameAndType(fields, std::nullopt), invalid(nameReason));
    EXPECT_EQ(database.CheckNameAndType(fields, std::nullopt, false), std::nullopt); // editing one tool
    fields.name = QString::fromStdString(fields.name).toUpper().toStdString();
    // Case does not make a name unique, so the name in capitals still clashes.
    EXPECT_EQ(database.CheckNameAndType(fields, std::nullopt), invalid(nameReason));
    fields.name = "   ";
    fields.type = ToolDatabase::kNoType;
    // A blank name is refused even when uniqueness is not checked, and a missing kind adds its
    // reason after it.
    EXPECT_EQ(database.CheckNameAndType(fields, std::nullopt, false),
              invalid(nameReason + "A valid tool type must be selected\r\n"));
}

TEST(ToolDatabaseTest, ValuesNoMachineTakesAreRefusedWhenEnteredAndWhenRead)
{
    const auto invalid = [](const std::string& reasons) { return InvalidToolData(reasons); };
    ToolDatabase::ToolFields good;
    good.type = static_cast<int>(mcToolKind::VBit);
    good.name = "Mine";
    good.data = ToolDatabase::NewToolData(true); // rates in mm/sec
    // The range is 1 to 100000 mm a minute, which in the mm/sec of these fields is 1/60 = 0.0167
    // to 100000/60 = 1666.6666; a negative rate or speed gets the plainer "greater than" reason
    // instead.
    const struct {
        const char* what;
        std::function<void(mcToolData&)> change;
        std::string reason;
    } cases[] = {
        {"a feed rate below a millimetre a minute", [](mcToolData& d) { d.feedRate = 1e-300; },
         "Feed rate must lie between 0.0167 and 1666.6666 mm/sec\n"},
        {"a plunge rate above 100 m/min", [](mcToolData& d) { d.plungeRate = 2e6; },
         "Plunge rate must lie between 0.0167 and 1666.6666 mm/sec\n"},
        {"a feed rate of 300 digits", [](mcToolData& d) { d.feedRate = 1e300; },
         "Feed rate must lie between 0.0167 and 1666.6666 mm/sec\n"},
        {"an infinite feed rate", [](mcToolData& d) { d.feedRate = std::numeric_limits<double>::infinity(); },
         "Feed rate must lie between 0.0167 and 1666.6666 mm/sec\n"},
        {"a negative feed rate", [](mcToolData& d) { d.feedRate = -6000.0; }, "Feed rate must be greater than 0.0\n"},
        {"a spindle far too fast", [](mcToolData& d) { d.spindleSpeed = 2000000; }, "Spindle speed must be at most 100000\n"},
        {"a negative spindle speed", [](mcToolData& d) { d.spindleSpeed = -12000; }, "Spindle speed must be greater than 0\n"},
        {"a negative tool number", [](mcToolData& d) { d.toolNumber = -7; }, "Tool number must lie between 0 and 99999\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ToolDatabase::ToolFields fields = good;
        c.change(fields.data);
        EXPECT_EQ(ToolDatabase::CheckFields(fields), invalid(c.reason));

        // A database file holding such a tool is not read.
        ToolDatabase written;
        written.Tools().push_back(std::make_unique<mcVBitTool>(60.0, Data(6.0)));
        mcToolData data = Data(6.0);
        c.change(data);
        written.Tools().push_back(std::make_unique<mcVBitTool>(90.0, data));
        ToolDatabase read;
        // Even the valid first tool is not kept: the whole file is refused.
        EXPECT_EQ(read.ReadBytes(written.WriteBytes()), ToolDatabase::ReadResult::Failed);
        EXPECT_TRUE(read.Tools().empty());
    }

    // The slowest and fastest rates are those stated, in every rate unit.
    for (int units = 0; units < kRateUnitCount; ++units) {
        // For each rate unit, the ends of RateRange convert back to 1 and 100000 mm a minute, and
        // a tool at those ends has machine values.
        mcToolData data = good.data;
        data.rateUnits = units;
        const utRange rates = mcToolData::RateRange(units);
        data.feedRate = rates.low;
        data.plungeRate = rates.high;
        EXPECT_TRUE(data.HasMachineValues()) << units;
        EXPECT_NEAR(RateInMillimetresPerSecond(rates.low, units) * 60.0, 1.0, 1e-6) << units;
        EXPECT_NEAR(RateInMillimetresPerSecond(rates.high, units) * 60.0, 100000.0, 1e-3) << units;
    }
    EXPECT_NEAR(mcToolData::RateRange(1).low, 1.0, 1e-9); // a millimetre a minute
}

TEST(ToolDatabaseTest, NamesWithLineBreaksAreRefusedWhenEnteredAndMadeOneLineWhenRead)
{
    ToolDatabase database = SampleDatabase();
    ToolDatabase::ToolFields fields = ToolDatabase::FieldsOf(*database.Tools()[0]);
    fields.name = "V-Bit\r\nJZ,-40\r\nM3,10,10,-40";
    // CR and LF in a name are refused when entered, and a tab is too.
    EXPECT_EQ(database.CheckNameAndType(fields, std::nullopt),
              InvalidToolData("The tool name must hold no line breaks or other control characters\r\n"));
    fields.name = "Tab\there";
    EXPECT_NE(database.CheckNameAndType(fields, std::nullopt), std::nullopt);

    database.Tools()[1]->SetName("V-Bit\r\nJZ,-40\r\nM3,10,10,-40");
    ToolDatabase read;
    ASSERT_EQ(read.ReadBytes(database.WriteBytes()), ToolDatabase::ReadResult::Read);
    // On reading, each control character becomes a space, so every CR LF turns into two spaces and
    // the name stays on one line.
    EXPECT_EQ(read.Tools()[1]->Name(), "V-Bit  JZ,-40  M3,10,10,-40");
}

TEST(ToolDatabaseTest, APassDepthBeyondTheConeIsRefusedWithBothDepths)
{
    ToolDatabase::ToolFields fields;
    fields.type = static_cast<int>(mcToolKind::VBit);
    fields.name = " Deep ";
    fields.angle = 90.0;
    fields.data = ToolDatabase::NewToolData(true); // 12 mm: a 6 mm deep cone
    // A 90 degree 12 mm V-bit has a 6 mm cone; 6.0005 is past it by 0.0005 yet still builds, and
    // the spaces around the name are trimmed.
    fields.data.passDepth = 6.0005; // within the margin
    ToolDatabase::BuiltTool built = ToolDatabase::BuildTool(fields);
    ASSERT_TRUE(built.tool);
    EXPECT_EQ(built.tool->Name(), "Deep");

    fields.data.passDepth = 6.5;
    built = ToolDatabase::BuildTool(fields);
    EXPECT_FALSE(built.tool);
    // At 6.5 no tool is built, and the message gives both the typed depth and the cone's 6.0 mm.
    EXPECT_EQ(built.message, *InvalidToolData("Pass Depth (6.5 mm) is greater than the tool maximum cutting depth\n\n"
                                              "Maximum pass depth for tool is 6.0 mm"));
}

TEST(ToolDatabaseTest, StartingValuesComeFromTheKindsSettings)
{
    utMemorySettingsStore store;
    WriteProfileDouble(store, "ToolDbEngraving", "ToolDia", 4.0);
    WriteProfileDouble(store, "ToolDbDialog", "EngravingToolAngle", 20.0);
    ToolDatabase::ToolFields fields;
    fields.data = ToolDatabase::NewToolData(true);
    fields.type = static_cast<int>(mcToolKind::Engraving);
    // Values are read by kind: the engraving diameter from its own section and the angle from the
    // dialog's; keys the store lacks leave the fields as they were.
    ToolDatabase::LoadStartingValues(fields, store);
    EXPECT_EQ(fields.data.diameter, 4.0);
    EXPECT_EQ(fields.data.passDepth, 6.0); // missing: kept
    EXPECT_EQ(fields.angle, 20.0);
    // The flat diameter comes out as 0.2 though the store holds no key for it.
    EXPECT_NEAR(fields.flatDiameter, 0.2, 1e-12);

    fields.type = static_cast<int>(mcToolKind::VBit);
    ToolDatabase::LoadStartingValues(fields, store);
    // No V-bit angle was written, yet the angle becomes 90 rather than staying at the engraving
    // 20.
    EXPECT_EQ(fields.angle, 90.0);
}

class ToolDatabaseFileTest : public ::testing::Test {
protected:
    // Each test gets a fresh temporary folder, removed by QTemporaryDir with the fixture, with
    // install and user folders under it.
    std::filesystem::path Folder() const { return m_folder.path().toStdString(); }
    UserDataFiles Files() const { return UserDataFiles(Folder() / "install", Folder() / "user"); }

    QTemporaryDir m_folder;
};

TEST_F(ToolDatabaseFileTest, TheUsersDatabaseIsSeededFromTheInstalledOneAndSavedToTheUsersFolder)
{
    const UserDataFiles files = Files();
    std::filesystem::create_directories(files.InstalledPath(UserDataFiles::kToolDatabase).parent_path());
    ASSERT_TRUE(SampleDatabase().Write(files.InstalledPath(UserDataFiles::kToolDatabase)));

    ToolDatabase database;
    // With no user file, Load reads the installed list and reports no message.
    EXPECT_EQ(database.Load(files), std::nullopt);
    EXPECT_EQ(NamesOf(database), NamesOf(SampleDatabase()));

    database.Tools().erase(database.Tools().begin());
    // Save writes to the user's folder only: the installed file keeps five tools while the next
    // Load finds four.
    EXPECT_EQ(database.Save(files), std::nullopt);
    ToolDatabase installed;
    ASSERT_EQ(installed.Read(files.InstalledPath(UserDataFiles::kToolDatabase)), ToolDatabase::ReadResult::Read);
    EXPECT_EQ(installed.Tools().size(), 5u);
    ToolDatabase reloaded;
    EXPECT_EQ(reloaded.Load(files), std::nullopt);
    EXPECT_EQ(reloaded.Tools().size(), 4u);
}

TEST_F(ToolDatabaseFileTest, LoadingReportsWhatTheDialogShows)
{
    const UserDataFiles files = Files();
    ToolDatabase database;
    // No file anywhere is no error: Load gives an empty list and no message.
    EXPECT_EQ(database.Load(files), std::nullopt); // no database at all: an empty list
    EXPECT_TRUE(database.Tools().empty());

    const std::filesystem::path path = files.PathForWriting(UserDataFiles::kToolDatabase);
    ASSERT_TRUE(utFileContents::Write(path, ArchiveOf([](utArchive& a) { a.WriteInt32(3); })));
    // A later version has its own message, while three bytes that cannot be parsed give the read
    // failure with the path on a second line.
    EXPECT_EQ(database.Load(files), "ERROR: Tooldatabase wrong version");

    ASSERT_TRUE(utFileContents::Write(path, Bytes{1, 0, 0}));
    EXPECT_EQ(database.Load(files), "Failed to load tool database from file\n" + path.string());

    // A file too large to be a tool list is refused before it is read.
    ASSERT_TRUE(utFileContents::Write(path, Bytes{}));
    // The file is empty but sized one byte past kLargestFile, so its size alone makes Read fail.
    std::filesystem::resize_file(path, ToolDatabase::kLargestFile + 1);
    EXPECT_EQ(database.Read(path), ToolDatabase::ReadResult::Failed);
    EXPECT_TRUE(database.Tools().empty());
}

TEST_F(ToolDatabaseFileTest, AFailedSaveKeepsThePreviousDatabase)
{
    const UserDataFiles files = Files();
    ToolDatabase small;
    small.Tools().push_back(std::make_unique<mcVBitTool>(60.0, Data(6.0)));
    ASSERT_EQ(small.Save(files), std::nullopt);
    const std::filesystem::path path = files.UserPath(UserDataFiles::kToolDatabase);
    const Bytes before = utFileContents::Read(path, ToolDatabase::kLargestFile).bytes;

    std::optional<std::string> message;
    {
        // While in scope, FileSizeLimit lets writes reach only 16 bytes past the one-tool file, so
        // saving five tools fails.
        const FileSizeLimit limit(before.size() + 16);
        message = SampleDatabase().Save(files);
    }
    EXPECT_EQ(message, "Failed to save tool database to file\n" + path.string());
    // The earlier file is still whole byte for byte, so a failed save does not leave a
    // half-written file in its place.
    EXPECT_EQ(utFileContents::Read(path, ToolDatabase::kLargestFile).bytes, before);
}

// A database that could not be read is never written over: it stays under another name, and the list
// of the dialog goes into a new file.
TEST_F(ToolDatabaseFileTest, AFileThatCouldNotBeReadIsKeptWhenTheListIsSaved)
{
    const UserDataFiles files = Files();
    const std::filesystem::path path = files.PathForWriting(UserDataFiles::kToolDatabase);
    ToolDatabase sixteen;
    for (int i = 0; i < 16; ++i) {
        sixteen.Tools().push_back(std::make_unique<mcVBitTool>(60.0, Data(6.0)));
        sixteen.Tools().back()->SetName("Tool " + std::to_string(i));
    }
    Bytes tooLarge = sixteen.WriteBytes();
    tooLarge.resize(ToolDatabase::kLargestFile + 1);
    const struct {
        const char* what;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"larger than a tool list can be", tooLarge, ToolDatabase::ReadFailedMessage(path)},
        {"of a later version", ArchiveOf([](utArchive& a) { a.WriteInt32(3); }),
         std::string(ToolDatabase::kWrongVersionMessage)},
        {"damaged", Bytes{1, 0, 0}, ToolDatabase::ReadFailedMessage(path)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with an empty folder, with no copy kept by the case before.
        std::filesystem::remove_all(path.parent_path());
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(utFileContents::Write(path, c.bytes));
        ToolDatabase database;
        EXPECT_EQ(database.Load(files), c.message);
        database.Tools().push_back(std::make_unique<mcVBitTool>(90.0, Data(3.0)));
        database.Tools().back()->SetName("New");

        std::filesystem::path kept = path;
        kept += ".unreadable";
        // Save moves the unreadable file aside with ".unreadable" added to its name, says so, and
        // writes only the new list; the kept copy is read with a limit one byte past kLargestFile
        // so the too-large case compares too.
        EXPECT_EQ(database.Save(files), ToolDatabase::KeptUnreadableMessage(path, kept));
        EXPECT_EQ(utFileContents::Read(kept, ToolDatabase::kLargestFile + 1).bytes, c.bytes);
        ToolDatabase saved;
        ASSERT_EQ(saved.Read(path), ToolDatabase::ReadResult::Read);
        EXPECT_EQ(NamesOf(saved), std::vector<std::string>{"New"});
    }

    // A file that is there but cannot be opened is not taken for a missing one.
    if (geteuid() != 0) {
        // Root can open a file whatever its mode, so this runs only for other users; with mode 0
        // the file exists but cannot be read, and Load reports a failed read rather than an empty
        // list.
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
        ToolDatabase database;
        EXPECT_EQ(database.Load(files), ToolDatabase::ReadFailedMessage(path));
    }
}

// Two windows with the database open: what each changed survives the other's save.
TEST_F(ToolDatabaseFileTest, TwoWindowsSavingKeepEachOthersChanges)
{
    const UserDataFiles files = Files();
    const auto named = [](const char* name, double angle) {
        auto tool = std::make_unique<mcVBitTool>(angle, Data(6.0));
        tool->SetName(name);
        return tool;
    };
    ToolDatabase start;
    start.Tools().push_back(named("A", 30.0));
    start.Tools().push_back(named("B", 60.0));
    start.Tools().push_back(named("C", 90.0));
    ASSERT_EQ(start.Save(files), std::nullopt);

    ToolDatabase first;
    ToolDatabase second;
    ASSERT_EQ(first.Load(files), std::nullopt);
    ASSERT_EQ(second.Load(files), std::nullopt);
    first.Remove(0);
    first.Tools().push_back(named("D", 120.0));
    // The first window removes A and adds D.
    ASSERT_EQ(first.Save(files), std::nullopt);
    second.Tools()[1]->SetRates(2222.0, 500.0, 1);
    second.Tools().push_back(named("E", 45.0));
    // The second, loaded before that save, changes B's feed to 2222 and adds E; its save keeps the
    // first window's removal and addition.
    ASSERT_EQ(second.Save(files), std::nullopt);

    ToolDatabase saved;
    ASSERT_EQ(saved.Load(files), std::nullopt);
    // The merged list is the second window's tools without A, then the first window's D.
    EXPECT_EQ(NamesOf(saved), (std::vector<std::string>{"B", "C", "E", "D"}));
    ASSERT_TRUE(saved.Find("B"));
    EXPECT_EQ(saved.Find("B")->Data().feedRate, 2222.0);

    // Both change one tool: both versions are kept, the one saved first under a new name, and the user is told.
    ToolDatabase third;
    ToolDatabase fourth;
    ASSERT_EQ(third.Load(files), std::nullopt);
    ASSERT_EQ(fourth.Load(files), std::nullopt);
    third.Tools()[1]->SetRates(1111.0, 500.0, 1);
    ASSERT_EQ(third.Save(files), std::nullopt);
    fourth.Tools()[1]->SetRates(3333.0, 500.0, 1);
    // Both changed C's feed: the later save's 3333 keeps the name C, the earlier 1111 goes to the
    // end as "C (1)", and the message lists that name after kKeptBothVersionsText.
    EXPECT_EQ(fourth.Save(files), std::string(ToolDatabase::kKeptBothVersionsText) + "\nC (1)");
    ASSERT_EQ(saved.Load(files), std::nullopt);
    EXPECT_EQ(NamesOf(saved), (std::vector<std::string>{"B", "C", "E", "D", "C (1)"}));
    ASSERT_TRUE(saved.Find("C") && saved.Find("C (1)"));
    EXPECT_EQ(saved.Find("C")->Data().feedRate, 3333.0);
    EXPECT_EQ(saved.Find("C (1)")->Data().feedRate, 1111.0);
}

// The files that the build places in the data folder.
TEST(ShippedDataTest, TheToolDatabaseHoldsThePhotoCarvingToolsAndTheDefaultIsASixtyDegreeVBit)
{
    // The build supplies the data folder's path as LUMORA_BUILD_DATA_FOLDER.
    const std::filesystem::path dataFolder = LUMORA_BUILD_DATA_FOLDER;
    ToolDatabase database;
    ASSERT_EQ(database.Read(dataFolder / UserDataFiles::kToolDatabase), ToolDatabase::ReadResult::Read);

    // Each included angle of 30, 60, 90 and 120 needs a V-bit in millimetres and one in inches.
    for (const double angle : {30.0, 60.0, 90.0, 120.0}) {
        for (const bool inMM : {true, false}) {
            EXPECT_TRUE(std::any_of(database.Tools().begin(), database.Tools().end(), [&](const auto& tool) {
                return tool->Kind() == mcToolKind::VBit && tool->IncludedAngle() == angle && tool->InMM() == inMM;
            })) << angle << (inMM ? " mm" : " inches");
        }
    }
    for (const mcToolKind kind : {mcToolKind::Engraving, mcToolKind::BallNose}) {
        EXPECT_TRUE(std::any_of(database.Tools().begin(), database.Tools().end(),
                                [&](const auto& tool) { return tool->Kind() == kind; }));
    }
    for (const auto& tool : database.Tools()) {
        EXPECT_TRUE(tool->Data().Validate(true)) << tool->Name();
        const double maxDepth = tool->MaxCuttingDepth(tool->InMM());
        // A tool whose cutting depth limit is not positive is not held to one.
        EXPECT_TRUE(maxDepth <= 0.0 || tool->Data().passDepth <= maxDepth) << tool->Name();
    }

    const utFileContents defaults = utFileContents::Read(dataFolder / UserDataFiles::kDefaults, 1 << 20);
    ASSERT_EQ(defaults.status, utFileContents::Status::Read);
    const CarvingParameters::DefaultsFile file = CarvingParameters::ReadDefaultsFileBytes(defaults.bytes);
    ASSERT_EQ(file.status, CarvingParameters::DefaultsFile::Status::Read);
    ASSERT_TRUE(file.tool);
    EXPECT_EQ(file.tool->Kind(), mcToolKind::VBit);
    EXPECT_EQ(file.tool->IncludedAngle(), 60.0);
    // The defaults' tool must also be in the list under its name and be the same tool there.
    const mcTool* listed = database.Find(file.tool->Name());
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->IsSameTool(*file.tool));
}

} // namespace
