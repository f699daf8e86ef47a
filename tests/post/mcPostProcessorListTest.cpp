#include "post/mcPostProcessorList.hpp"

#include "PostTestSupport.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

const std::filesystem::path kDataFolder = LUMORA_DATA_FOLDER;
const std::filesystem::path kExpected = std::filesystem::path(LUMORA_TEST_DATA) / "post";

struct Shipped {
    const char* file;
    const char* name;
    const char* extension;
    bool canChangeTools;
    const char* expected; // reviewed output for the toolpath below
};

const Shipped kShipped[] = {
    {"GRBL_inch.pp", "GRBL (inch)", "nc", false, "GRBL_inch.nc"},
    {"GRBL_mm.pp", "GRBL (mm)", "nc", false, "GRBL_mm.nc"},
    {"LinuxCNC_inch.pp", "LinuxCNC (inch)", "ngc", true, "LinuxCNC_inch.ngc"},
    {"LinuxCNC_mm.pp", "LinuxCNC (mm)", "ngc", true, "LinuxCNC_mm.ngc"},
    {"Mach3_inch.pp", "Mach3 (inch)", "tap", true, "Mach3_inch.tap"},
    {"Mach3_mm.pp", "Mach3 (mm)", "tap", true, "Mach3_mm.tap"},
    {"ShopBot_inch.pp", "ShopBot (inch)", "sbp", false, "ShopBot_inch.sbp"},
    {"ShopBot_mm.pp", "ShopBot (mm)", "sbp", false, "ShopBot_mm.sbp"},
};

// A small millimetre job: rapids, cuts into the material, repeated positions, a plunge and retracts,
// then a second toolpath with tool 2 when the definition can change tools.
std::string WriteSmallJob(mcConfigPostProcessor& post, const TestFolder& folder)
{
    using Kind = mcMoveKind;
    const mcToolpathOutputInfo first = SampleJob(folder.Path("small"));
    mcToolpathOutputInfo second = first;
    second.toolData.toolNumber = 2;
    second.toolData.spindleSpeed = 16000;
    second.toolData.feedRate = 800.0;
    second.toolData.plungeRate = 200.0;
    second.toolData.name = "V-Bit (90 deg 12 mm)";

    const auto run = [&](std::initializer_list<mcOutputMove> moves) {
        bool force = true;
        for (const mcOutputMove& move : moves) {
            EXPECT_TRUE(post.Move(move, force));
            force = false;
        }
    };
    EXPECT_TRUE(post.Begin(first, nullptr));
    run({MoveTo(Kind::Rapid, 10, 5, 5), MoveTo(Kind::Feed, 10, 5, -1.5), MoveTo(Kind::Feed, 40, 5, -1.5),
         MoveTo(Kind::Feed, 40, 20, -2.25), MoveTo(Kind::Feed, 40, 20, -2.25), MoveTo(Kind::Feed, 40.0002, 20, -2.25),
         MoveTo(Kind::Retract, 40, 20, 5), MoveTo(Kind::Rapid, 60, 30, 5), MoveTo(Kind::Plunge, 60, 30, -1),
         MoveTo(Kind::Feed, 70, 30, -1), MoveTo(Kind::Retract, 70, 30, 5)});
    // A toolpath run stops at a refused tool change and ends the file.
    if (post.ToolChange(second))
        run({MoveTo(Kind::Rapid, 20, 40, 5), MoveTo(Kind::Plunge, 20, 40, -0.5), MoveTo(Kind::Feed, 30, 40, -0.5),
             MoveTo(Kind::Retract, 30, 40, 5)});
    EXPECT_TRUE(post.End());
    return ReadBytes(first.outputPath);
}

TEST(ShippedDefinitions, WriteTheReviewedProgramForASmallToolpath)
{
    for (const Shipped& shipped : kShipped) {
        SCOPED_TRACE(shipped.file);
        std::vector<std::string> reports;
        mcConfigPostProcessor post(kDataFolder / "PostP" / shipped.file, [&](const std::string& r) { reports.push_back(r); });
        ASSERT_FALSE(post.LoadFailed()) << post.ErrorReport();
        EXPECT_TRUE(reports.empty());
        EXPECT_EQ(post.PostName(), shipped.name);
        EXPECT_EQ(post.FileExtension(), shipped.extension);
        EXPECT_EQ(post.Supports(kOutputCanChangeTools), shipped.canChangeTools);

        TestFolder folder;
        const std::string expected = ReadBytes(kExpected / shipped.expected);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(WriteSmallJob(post, folder), expected);
    }
}

TEST(PostProcessorList, ListsTheShippedDefinitionsInFileNameOrder)
{
    mcPostProcessorList list;
    std::vector<std::string> reports;
    list.Build(kDataFolder, [&](const std::string& r) { reports.push_back(r); });
    EXPECT_TRUE(reports.empty());
    ASSERT_EQ(list.Entries().size(), std::size(kShipped));
    for (std::size_t i = 0; i < std::size(kShipped); ++i) {
        const mcPostProcessorEntry& entry = list.Entries()[i];
        EXPECT_EQ(entry.name, kShipped[i].name);
        EXPECT_EQ(entry.extension, kShipped[i].extension);
        EXPECT_EQ(entry.path, kDataFolder / "PostP" / kShipped[i].file);
        EXPECT_EQ(entry.canChangeTools, kShipped[i].canChangeTools);
        EXPECT_EQ(entry.metric, std::string_view(kShipped[i].name).ends_with("(mm)"));
    }
}

TEST(PostProcessorList, KeepsTheDefinitionsThatLoadAndReportsTheOthers)
{
    const std::string definition = "UNITS = MM\nFILE_EXTENSION = nc\nbegin TOOLCHANGE\n\"T\"\nbegin FEED_MOVE\n\"G1\"\n";
    TestFolder folder;
    std::filesystem::create_directories(folder.Path("PostP") / "folder.pp");
    folder.Write("PostP/b.pp", "POST_NAME = Second\n" + definition);
    folder.Write("PostP/A.PP", "POST_NAME = First\n" + definition);
    folder.Write("PostP/a.pp", "POST_NAME = \"First, lower case\"\n" + definition);
    folder.Write("PostP/c.pp", "POST_NAME = Broken\n");
    folder.Write("PostP/d.txt", "POST_NAME = Ignored\n" + definition);

    mcPostProcessorList list;
    std::vector<std::string> reports;
    list.Build(folder.Path(""), [&](const std::string& r) { reports.push_back(r); });
    ASSERT_EQ(list.Entries().size(), 3u);
    EXPECT_EQ(list.Entries()[0].name, "First");
    EXPECT_EQ(list.Entries()[1].name, "First, lower case");
    EXPECT_EQ(list.Entries()[2].name, "Second");
    EXPECT_TRUE(list.Entries()[2].canChangeTools);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("c.pp"), std::string::npos);
    ASSERT_EQ(list.Errors().size(), 1u);
    EXPECT_EQ(list.Errors()[0].path, folder.Path("PostP/c.pp"));
    EXPECT_EQ(list.Errors()[0].report, reports[0]);

    // Built once: a second build changes nothing.
    folder.Write("PostP/e.pp", "POST_NAME = Late\n" + definition);
    list.Build(folder.Path(""), {});
    EXPECT_EQ(list.Entries().size(), 3u);
}

TEST(PostProcessorList, AFolderWithoutDefinitionsGivesAnEmptyList)
{
    TestFolder folder;
    mcPostProcessorList list;
    list.Build(folder.Path("nothing here"), {});
    EXPECT_TRUE(list.Entries().empty());
}

} // namespace
