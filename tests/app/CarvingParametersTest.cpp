/*
 * Tests the carving parameters: line spacing and count, passes in Z, the checks that build refusal
 * messages, the settings store, the binary project layout with its version and field order, and
 * the defaults file seeded from an installed copy into the user's folder. Tools come from Data and
 * material from Block. The archive tests compare stored bytes before and after a refused read, to
 * show that a failure changes nothing.
 */
#include "app/CarvingParameters.hpp"
#include "app/UserDataFiles.hpp"
#include "machining/RegisterMachiningClasses.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "util/utArchive.hpp"
#include "util/utFileContents.hpp"
#include "util/utMemorySettingsStore.hpp"

#include "FileSizeLimit.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The message of a refused value: a plain heading over plain lines.
std::optional<utMessage> Invalid(const std::string& body)
{
    // The third field is left empty, so tests can compare whole messages with ==.
    return utMessage{"Cutting Parameters are invalid ...", body, {}};
}

// The stepovers are a third of the diameter and the rates, speed and number are fixed, so only the
// diameter, units and pass depth differ between tools.
mcToolData Data(double diameter, bool inMM = true, double passDepth = 1.0)
{
    mcToolData data;
    data.inMM = inMM;
    data.diameter = diameter;
    data.passDepth = passDepth;
    data.stepover = data.clearanceStepover = diameter / 3.0;
    data.feedRate = 60.0;
    data.plungeRate = 20.0;
    data.rateUnits = 4;
    data.spindleSpeed = 18000;
    data.toolNumber = 1;
    return data;
}

mcMaterialBlock Block(bool inMM, mcXYOrigin origin = mcXYOrigin::LowerLeft, utPoint2D at = {0.0, 0.0},
                      bool zOnSurface = true)
{
    mcMaterialBlock block;
    // The block is 100 × 50 × 10 in the job's units. A refused Set shows up as a failure in the
    // calling test.
    EXPECT_TRUE(block.Set(inMM, 100.0, 50.0, 10.0, origin, at, zOnSurface));
    return block;
}

TEST(CarvingParametersTest, LineSpacingIsTheToolsWidthAtTheDepthTimesTheStepover)
{
    const mcVBitTool vbit(60.0, Data(6.0));
    const mcBallNoseTool ball(Data(6.0));
    // A 60° V-bit has a 30° half angle, so at depth d it is 2·d·tan 30° wide; at 1 mm that is
    // about 1.1547 mm.
    const double tan30 = std::tan(M_PI / 6.0);
    struct Case {
        const char* name;
        const mcTool* tool;
        double depth, stepoverPercent;
        bool jobInMM;
        double spacing;
        // The ball nose's radius comes from its table, which follows the flattened arc.
        double tolerance = 1e-6;
    };
    // 150 % of 1.1547 gives about 1.732. The 6 mm V-bit reaches its full 3 mm radius at 3/tan 30°
    // = 3√3 ≈ 5.196, where the spacing is 0. The 3 mm-radius ball at depth 1 is 2·√(3² − 2²) = 2√5
    // ≈ 4.472 wide. Beyond its profile it is 6 wide, so 80 % gives 4.8, and over 100 % gives 0.
    const Case cases[] = {
        {"V-bit at 1 mm", &vbit, 1.0, 100.0, true, 2.0 * tan30},
        {"V-bit at 1 mm, 150 %", &vbit, 1.0, 150.0, true, 3.0 * tan30},
        {"V-bit in an inch job", &vbit, 0.04, 100.0, false, 2.0 * tan30 * 0.04},
        {"depth at the tool's cutting depth", &vbit, 3.0 * std::sqrt(3.0), 100.0, true, 0.0},
        {"no tool", nullptr, 1.0, 100.0, true, 0.0},
        {"no depth", &vbit, 0.0, 100.0, true, 0.0},
        {"no stepover", &vbit, 1.0, 0.0, true, 0.0},
        {"ball nose within its ball", &ball, 1.0, 100.0, true, 2.0 * std::sqrt(5.0), 0.02},
        {"ball nose beyond its profile", &ball, 4.0, 80.0, true, 4.8},
        {"ball nose beyond its profile, over 100 %", &ball, 4.0, 150.0, true, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CarvingParameters::LineSpacing(c.tool, c.depth, c.stepoverPercent, c.jobInMM), c.spacing, c.tolerance)
            << c.name;

    // The member form uses the parameters' own tool, depth and stepover.
    CarvingParameters parameters(true);
    parameters.currentTool = std::make_unique<mcVBitTool>(60.0, Data(6.0));
    parameters.carvingDepth = 1.0;
    parameters.stepoverPercent = 150.0;
    EXPECT_NEAR(parameters.LineSpacing(true), 3.0 * tan30, 1e-6);
}

TEST(CarvingParametersTest, LinesCoverTheMaterialAcrossTheirDirection)
{
    const mcMaterialBlock block = Block(true); // 100 x 50
    // At 0° with spacing 1, the lines stack across the 50 side, giving 50; at 90° they stack
    // across the 100 side.
    EXPECT_EQ(CarvingParameters::LineCount(block, 1.0, 0.0, false), 50);
    EXPECT_EQ(CarvingParameters::LineCount(block, 1.0, 0.0, true), 100);
    EXPECT_EQ(CarvingParameters::LineCount(block, 1.0, 90.0, false), 100);
    EXPECT_EQ(CarvingParameters::LineCount(block, 1.0, 45.0, false), 106); // 75 * sqrt 2
    // A zero spacing or an empty block gives no lines. A tiny spacing must still give a positive
    // count rather than overflowing.
    EXPECT_EQ(CarvingParameters::LineCount(block, 0.0, 0.0, false), 0);
    EXPECT_EQ(CarvingParameters::LineCount(mcMaterialBlock(), 1.0, 0.0, false), 0);
    EXPECT_GT(CarvingParameters::LineCount(block, 1e-300, 0.0, true), 0); // too many to count, but no overflow
}

TEST(CarvingParametersTest, PassesInZLeaveOutANegligibleLastPass)
{
    // The inch tool cuts 0.1 inch per pass and the mm tool 2.54 mm, which is the same 0.1 inch.
    const mcVBitTool inchTool(60.0, Data(0.5, false, 0.1));
    const mcVBitTool mmTool(60.0, Data(12.0, true, 2.54));
    struct Case {
        const mcTool* tool;
        double depth;
        bool jobInMM;
        int count;
        double passDepth;
    };
    // At 0.206, two passes leave 0.006, which is more than 5 % of 0.1, so a third pass is kept. A
    // depth of 0.05, below one pass, gives a single pass of 0.05. The mm tool in an inch job uses
    // 0.1-inch passes, so 0.3 inch takes three.
    const Case cases[] = {
        {&inchTool, 0.205, false, 2, 0.1}, // 0.005 is not more than 5 % of 0.1
        {&inchTool, 0.206, false, 3, 0.1},
        {&inchTool, 0.05, false, 1, 0.05},
        {&inchTool, 2.54, true, 1, 2.54},
        {&mmTool, 0.3, false, 3, 2.54 * 0.03937008},
    };
    for (const Case& c : cases) {
        const auto passes = CarvingParameters::PassesInZ(*c.tool, c.depth, c.jobInMM);
        ASSERT_TRUE(passes) << c.depth;
        EXPECT_EQ(passes->count, c.count) << c.depth;
        EXPECT_NEAR(passes->depth, c.passDepth, 1e-7) << c.depth;
    }
    // A zero depth, or a tool with zero pass depth, gives no passes.
    EXPECT_FALSE(CarvingParameters::PassesInZ(inchTool, 0.0, false));
    EXPECT_FALSE(CarvingParameters::PassesInZ(mcVBitTool(60.0, Data(0.5, false, 0.0)), 0.1, false));
}

TEST(CarvingParametersTest, TheCarvingDepthMustStayBelowTheToolsCuttingDepth)
{
    CarvingParameters parameters(true);
    parameters.carvingDepth = 5.0;
    EXPECT_EQ(parameters.CheckToolDepth(true), std::nullopt); // no tool: Calculate does nothing

    parameters.currentTool = std::make_unique<mcVBitTool>(90.0, Data(6.0)); // cuts 3 mm deep
    parameters.carvingDepth = 3.0;
    // The limit is shown to three decimals as 2.999. A depth of 2.9991 is still refused and 2.998
    // is accepted, so the limit lies between them.
    EXPECT_EQ(parameters.CheckToolDepth(true),
              Invalid("Carving Max. Depth (3.0 mm) is greater than the tool maximum cutting depth\n\n"
                      "Maximum pass depth for tool is 2.999 mm"));
    parameters.carvingDepth = 2.9991;
    EXPECT_TRUE(parameters.CheckToolDepth(true));
    parameters.carvingDepth = 2.998;
    EXPECT_EQ(parameters.CheckToolDepth(true), std::nullopt);

    parameters.carvingDepth = 0.2;
    // In an inch job the same tool's limit is given in inches.
    EXPECT_EQ(parameters.CheckToolDepth(false),
              Invalid("Carving Max. Depth (0.2 inches) is greater than the tool maximum cutting depth\n\n"
                      "Maximum pass depth for tool is 0.117 inches"));

    parameters.currentTool = std::make_unique<mcBallNoseTool>(Data(6.0)); // no limit
    parameters.carvingDepth = 50.0;
    EXPECT_EQ(parameters.CheckToolDepth(true), std::nullopt);
}

TEST(CarvingParametersTest, TheCarvingDepthMayReachButNotExceedTheMaterialThickness)
{
    CarvingParameters parameters(true);
    parameters.carvingDepth = 10.0;
    // A depth equal to the 10 mm thickness is allowed; 10.5 is refused, and the message gives both
    // values.
    EXPECT_EQ(parameters.CheckMaterialThickness(Block(true)), std::nullopt);
    parameters.carvingDepth = 10.5;
    EXPECT_EQ(parameters.CheckMaterialThickness(Block(true)),
              (utMessage{"ERROR - Tool will cut through material",
                         "The current Carving Max. Depth exceeds the material thickness.\n\n"
                         "  Material thickness = 10.0 mm\n  Carving Max. Depth = 10.5 mm\n",
                         {}}));

    // An empty block is 0 thick: any depth cuts through.
    parameters.carvingDepth = 0.015;
    const std::optional<utMessage> message = parameters.CheckMaterialThickness(mcMaterialBlock());
    ASSERT_TRUE(message);
    // Only the two value lines are checked, by searching the body.
    EXPECT_NE(message->body.find("Material thickness = 0.0 inches\n  Carving Max. Depth = 0.015 inches"), std::string::npos);
}

TEST(CarvingParametersTest, TheStepoverMustGiveALineSpacing)
{
    const std::optional<utMessage> message =
        Invalid("The stepover is not valid for the current tool and cutting depth\nA stepover of less than 100% is required");
    CarvingParameters parameters(true);
    parameters.carvingDepth = 4.0;
    // With no tool, and with a ball nose at depth 4 (beyond its profile), 150 % gives no line
    // spacing and the same message. 100 % still gives one.
    EXPECT_EQ(parameters.CheckStepover(true), message);
    parameters.currentTool = std::make_unique<mcBallNoseTool>(Data(6.0));
    parameters.stepoverPercent = 150.0;
    EXPECT_EQ(parameters.CheckStepover(true), message);
    parameters.stepoverPercent = 100.0;
    EXPECT_EQ(parameters.CheckStepover(true), std::nullopt);
}

TEST(CarvingParametersTest, TheHomePointIsTheOriginAtTheClearanceAboveTheSurface)
{
    CarvingParameters parameters(true);
    parameters.safeZ = 5.0;
    const mcMaterialBlock onSurface = Block(true, mcXYOrigin::LowerLeft, {10.0, 20.0}, true);
    // With Z zero on the surface, the safe Z is 5 above it, and the home point sits over the (10,
    // 20) origin.
    EXPECT_EQ(parameters.AbsoluteSafeZ(onSurface), 5.0);
    EXPECT_EQ(parameters.HomePoint(onSurface), (utVector3D{10.0, 20.0, 5.0}));
    const mcMaterialBlock onBed = Block(true, mcXYOrigin::Centre, {0.0, 0.0}, false);
    // With Z zero on the bed, the safe height is the 10 thickness plus 5, which is 15.
    EXPECT_EQ(parameters.HomePoint(onBed), (utVector3D{0.0, 0.0, 15.0}));
}

TEST(CarvingParametersTest, SettingsKeepTheNumbersWithDefaultsByTheJobUnits)
{
    utMemorySettingsStore store;
    CarvingParameters parameters;
    // An empty store gives the defaults for the units: 0.35 depth and 5 safe Z in mm, or 0.015 and
    // 0.2 in inches.
    parameters.LoadSettings(store, true);
    EXPECT_EQ(parameters.stepoverPercent, 100.0);
    EXPECT_EQ(parameters.carvingDepth, 0.35);
    EXPECT_EQ(parameters.rasterAngle, 30.0);
    EXPECT_EQ(parameters.safeZ, 5.0);
    EXPECT_FALSE(parameters.crossHatch);
    EXPECT_EQ(parameters.contrastBoost, 0);
    parameters.LoadSettings(store, false);
    EXPECT_EQ(parameters.carvingDepth, 0.015);
    EXPECT_EQ(parameters.safeZ, 0.2);

    parameters.stepoverPercent = 150.0;
    parameters.carvingDepth = 0.125;
    parameters.rasterAngle = 45.0;
    parameters.safeZ = 0.25;
    parameters.crossHatch = true;
    parameters.contrastBoost = 40;
    parameters.SaveSettings(store);
    // The depth is stored as text with ten decimals, and the flag and boost as integers.
    EXPECT_EQ(store.ReadText("Defaults", "CarvingDepth", ""), "0.1250000000");
    EXPECT_EQ(store.ReadInt("Defaults", "CrossHatch", -1), 1);
    EXPECT_EQ(store.ReadInt("Defaults", "ContrastBoost", -1), 40);

    CarvingParameters reloaded;
    // Every saved value comes back even though the reload asks for mm, where the defaults would
    // differ.
    reloaded.LoadSettings(store, true);
    EXPECT_EQ(reloaded.stepoverPercent, 150.0);
    EXPECT_EQ(reloaded.carvingDepth, 0.125);
    EXPECT_EQ(reloaded.rasterAngle, 45.0);
    EXPECT_EQ(reloaded.safeZ, 0.25);
    EXPECT_TRUE(reloaded.crossHatch);
    EXPECT_EQ(reloaded.contrastBoost, 40);
}

// Every field is set away from its default, so a field that is dropped or swapped on the round
// trip shows.
CarvingParameters SampleParameters()
{
    CarvingParameters parameters(true);
    parameters.currentTool = std::make_unique<mcVBitTool>(60.0, Data(6.0));
    parameters.stepoverPercent = 120.0;
    parameters.rasterAngle = 15.0;
    parameters.crossHatch = true;
    parameters.carvingDepth = 2.5;
    parameters.safeZ = 4.0;
    parameters.invert = true;
    parameters.contrastBoost = 30;
    return parameters;
}

// Serialize writes into an empty archive and reads from one built on bytes; this helper uses the
// writing side.
Bytes Stored(CarvingParameters& parameters)
{
    utArchive archive;
    parameters.Serialize(archive);
    return archive.StoredBytes();
}

TEST(CarvingParametersTest, TheProjectsParametersFollowTheirLayoutAndRoundTrip)
{
    // The machining classes are registered so the tool object can be read back.
    RegisterMachiningClasses();
    CarvingParameters written = SampleParameters();
    const Bytes bytes = Stored(written);

    utArchive layout(bytes);
    // The stored order is: version 1 (int32), the tool object, stepover and angle (doubles), cross
    // hatch (byte), depth and safe Z (doubles), invert and contrast (int32), then nothing more.
    EXPECT_EQ(layout.ReadInt32(), 1);
    EXPECT_EQ(layout.ReadObject<mcTool>()->Name(), "V-Bit (60 deg 6 mm)");
    EXPECT_EQ(layout.ReadDouble(), 120.0);
    EXPECT_EQ(layout.ReadDouble(), 15.0);
    EXPECT_EQ(layout.ReadByte(), 1);
    EXPECT_EQ(layout.ReadDouble(), 2.5);
    EXPECT_EQ(layout.ReadDouble(), 4.0);
    EXPECT_EQ(layout.ReadInt32(), 1);
    EXPECT_EQ(layout.ReadInt32(), 30);
    EXPECT_EQ(layout.Remaining(), 0u);

    CarvingParameters read(false);
    utArchive loading(bytes);
    read.Serialize(loading);
    ASSERT_TRUE(read.currentTool);
    EXPECT_TRUE(read.currentTool->IsSameTool(*written.currentTool));
    // Storing the read parameters again gives the same bytes.
    EXPECT_EQ(Stored(read), bytes);

    // Without a tool, the stored tool is no object, and reading it removes the current tool.
    CarvingParameters withoutTool(true);
    const Bytes noTool = Stored(withoutTool);
    utArchive loadingNoTool(noTool);
    read.Serialize(loadingNoTool);
    EXPECT_FALSE(read.currentTool);
    EXPECT_EQ(Stored(read), noTool);
}

TEST(CarvingParametersTest, BadParametersAreRefusedWithoutChangingAnything)
{
    CarvingParameters written = SampleParameters();
    const Bytes valid = Stored(written);
    Bytes otherVersion = valid;
    otherVersion[0] = 2;
    Bytes notANumber = valid;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The angle comes before cross hatch, depth, safe Z, invert and contrast.
    std::memcpy(notANumber.data() + notANumber.size() - (1 + 8 + 8 + 4 + 4) - 8, &nan, sizeof nan);

    CarvingParameters target(false);
    utArchive loadingOtherVersion(otherVersion);
    try {
        target.Serialize(loadingOtherVersion);
        ADD_FAILURE() << "another version was read";
    } catch (const utArchiveError& error) {
        // The version error carries this exact text.
        EXPECT_STREQ(error.what(), "ToolingParametersDialog::Serialize - wrong version");
    }

    std::vector<std::pair<std::string, Bytes>> cases = {{"other version", otherVersion}, {"angle not a number", notANumber}};
    // Every shorter prefix of the valid bytes, the empty one included, must be refused as well.
    for (std::size_t length = 0; length < valid.size(); ++length)
        cases.emplace_back("cut at " + std::to_string(length), Bytes(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(length)));

    for (const auto& [name, bytes] : cases) {
        CarvingParameters target(false);
        target.currentTool = std::make_unique<mcBallNoseTool>(Data(0.25, false));
        // The bytes stored before and after the refused read must match, so a read that fails
        // part-way must not replace the inch ball-nose tool or any value.
        const Bytes before = Stored(target);
        utArchive loading(bytes);
        EXPECT_THROW(target.Serialize(loading), utArchiveError) << name;
        EXPECT_EQ(Stored(target), before) << name;
    }
}

class DefaultsFileTest : public ::testing::Test {
protected:
    std::filesystem::path Folder() const { return m_folder.path().toStdString(); }
    // The installed and the user copies live in separate subfolders of the test's own folder.
    UserDataFiles Files() const { return UserDataFiles(Folder() / "install", Folder() / "user"); }
    std::filesystem::path UserDefaults() const { return Files().UserPath(UserDataFiles::kDefaults); }

    QTemporaryDir m_folder;
    utMemorySettingsStore m_store;
};

TEST_F(DefaultsFileTest, TheFileHoldsTheVersionAFlagAndTheTool)
{
    // With no tool the file is ten bytes, which AFailedSaveKeepsThePreviousDefaults expects to
    // find after a failed save.
    EXPECT_EQ(CarvingParameters::DefaultsFileBytes(nullptr), (Bytes{1, 0, 0, 0, 1, 0, 0, 0, 0, 0}));

    const mcEngravingTool tool(30.0, 0.2, Data(3.175));
    const CarvingParameters::DefaultsFile file =
        CarvingParameters::ReadDefaultsFileBytes(CarvingParameters::DefaultsFileBytes(&tool));
    ASSERT_EQ(file.status, CarvingParameters::DefaultsFile::Status::Read);
    ASSERT_TRUE(file.tool);
    EXPECT_TRUE(file.tool->IsSameTool(tool));
}

TEST_F(DefaultsFileTest, StartUpSeedsTheUsersDefaultsAndCalculateSavesThere)
{
    const UserDataFiles files = Files();
    std::filesystem::create_directories(files.InstalledPath(UserDataFiles::kDefaults).parent_path());
    const mcVBitTool stock(60.0, Data(6.35));
    ASSERT_TRUE(CarvingParameters::WriteDefaultsFile(files.InstalledPath(UserDataFiles::kDefaults), &stock));

    CarvingParameters parameters;
    // With no user copy yet, loading reads the installed V-bit, takes the mm default depth of 0.35
    // from the empty store, and creates the user's file.
    EXPECT_EQ(parameters.LoadDefaults(m_store, files, true), std::nullopt);
    ASSERT_TRUE(parameters.currentTool);
    EXPECT_TRUE(parameters.currentTool->IsSameTool(stock));
    EXPECT_EQ(parameters.carvingDepth, 0.35);
    EXPECT_TRUE(std::filesystem::exists(UserDefaults()));

    parameters.currentTool = std::make_unique<mcBallNoseTool>(Data(3.0));
    parameters.carvingDepth = 1.5;
    // Saving puts the depth in the store and the ball nose in the user file. The restarted object
    // then reads the ball nose rather than the installed V-bit.
    EXPECT_EQ(parameters.SaveDefaults(m_store, files), std::nullopt);
    EXPECT_EQ(m_store.ReadText("Defaults", "CarvingDepth", ""), "1.5000000000");

    CarvingParameters restarted;
    EXPECT_EQ(restarted.LoadDefaults(m_store, files, true), std::nullopt);
    ASSERT_TRUE(restarted.currentTool);
    EXPECT_EQ(restarted.currentTool->Kind(), mcToolKind::BallNose);
    EXPECT_EQ(restarted.carvingDepth, 1.5);

    // The installed copy is never written.
    const CarvingParameters::DefaultsFile installed = CarvingParameters::ReadDefaultsFileBytes(
        utFileContents::Read(files.InstalledPath(UserDataFiles::kDefaults), 1 << 20).bytes);
    ASSERT_TRUE(installed.tool);
    EXPECT_EQ(installed.tool->Kind(), mcToolKind::VBit);

    // Saving without a tool stores no object, which then replaces the tool at start-up.
    restarted.currentTool.reset();
    EXPECT_EQ(restarted.SaveDefaults(m_store, files), std::nullopt);
    EXPECT_EQ(parameters.LoadDefaults(m_store, files, true), std::nullopt);
    EXPECT_FALSE(parameters.currentTool);
}

TEST_F(DefaultsFileTest, UnreadableDefaultsLeaveTheToolAsItWas)
{
    const UserDataFiles files = Files();
    const std::filesystem::path path = files.PathForWriting(UserDataFiles::kDefaults);
    const mcVBitTool tool(60.0, Data(6.0));
    const Bytes valid = CarvingParameters::DefaultsFileBytes(&tool);
    struct Case {
        const char* name;
        Bytes bytes;
        bool reported;
    };
    // A version 2 header is refused without a message. An empty file, a cut-short file, or a
    // header followed by no readable tool is reported with the path. In every case the ball nose
    // already held stays.
    const Case cases[] = {
        {"version 2", {2, 0, 0, 0, 1, 0, 0, 0}, false},
        {"empty", {}, true},
        {"cut short", Bytes(valid.begin(), valid.end() - 3), true},
        {"no tool after the header", {1, 0, 0, 0, 1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(utFileContents::Write(path, c.bytes));
        CarvingParameters parameters;
        parameters.currentTool = std::make_unique<mcBallNoseTool>(Data(3.0));
        const std::optional<std::string> message = parameters.LoadDefaults(m_store, files, true);
        const std::optional<std::string> expected =
            c.reported ? std::optional("Error loading default tools\n" + path.string()) : std::nullopt;
        EXPECT_EQ(message, expected) << c.name;
        ASSERT_TRUE(parameters.currentTool) << c.name;
        EXPECT_EQ(parameters.currentTool->Kind(), mcToolKind::BallNose) << c.name;
    }

    // No file at all changes nothing and says nothing.
    std::filesystem::remove(path);
    // With neither a user file nor an installed copy, nothing is said and the fresh parameters
    // keep no tool.
    CarvingParameters parameters;
    EXPECT_EQ(parameters.LoadDefaults(m_store, files, true), std::nullopt);
    EXPECT_FALSE(parameters.currentTool);
}

TEST_F(DefaultsFileTest, AFailedSaveKeepsThePreviousDefaults)
{
    const UserDataFiles files = Files();
    CarvingParameters parameters;
    // The first save writes the ten-byte file with no tool, which the failed save below must leave
    // in place.
    ASSERT_EQ(parameters.SaveDefaults(m_store, files), std::nullopt); // no tool: ten bytes
    parameters.currentTool = std::make_unique<mcVBitTool>(60.0, Data(6.0));

    std::optional<std::string> message;
    {
        const FileSizeLimit limit(100);
        // The V-bit's file cannot be written under the size limit of 100. The message names the
        // user file, which still holds the ten no-tool bytes, so the failed save leaves no partial
        // file.
        message = parameters.SaveDefaults(m_store, files);
    }
    EXPECT_EQ(message, "Error saving default tools\n" + UserDefaults().string());
    EXPECT_EQ(utFileContents::Read(UserDefaults(), 1 << 20).bytes, CarvingParameters::DefaultsFileBytes(nullptr));
}

} // namespace
