/*
 * Tests how mcConfigPostProcessor loads a definition file. A broken file must fail with a single
 * report whose layout is name, message, line number, file and line text, cut to kMaxReportLength.
 * Valid files are loaded and one feed move is written through WriteToolpath. This checks how
 * section lines split into text, character constants and variables, and how LINE_ENDING, VAR
 * aliases, repeated sections and long comment lines behave. The last test checks the bound on the
 * total number of section items.
 */
#include "post/mcConfigPostProcessor.hpp"

#include "PostTestSupport.hpp"
#include "post/mcPostText.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

// The message given for any extension holding characters outside this set.
constexpr const char* kExtensionRule = "The extension may hold only letters, digits, '_', '-' and '.'";
// The three directives every file needs. A FEED_MOVE section is still needed for the file to load.
constexpr const char* kDirectives = "POST_NAME = \"Test\"\nFILE_EXTENSION = \"txt\"\nUNITS = \"MM\"\n";

// Builds the expected report: name, message, "On line N of file", the path as UTF-8 and the
// offending line, joined by newlines.
std::string Report(std::string_view name, std::string_view message, int line, const std::filesystem::path& file,
                   std::string_view lineText)
{
    return std::string(name) + "\n" + std::string(message) + "\nOn line " + std::to_string(line) + " of file\n" +
           Utf8Text(file) + "\n" + std::string(lineText);
}

TEST(ConfigPostProcessorLoad, ReportsEveryErrorWithItsLine)
{
    struct Case {
        std::string text;
        const char* name;
        const char* message;
        int line;
        const char* lineText; // null: the text of that line, trimmed
    };
    const std::string header = kDirectives;
    const std::string section = header + "begin FEED_MOVE\n";
    // Ninety-nine one-letter tokens on one line, which the reader reports as too many.
    std::string tooManyTokens;
    for (int i = 0; i < 99; ++i)
        tooManyTokens += "t ";
    const Case cases[] = {
        // End-of-file checks, in their order.
        {"POST_NAME = T\nFILE_EXTENSION = t\n\nbegin FEED_MOVE\n\"G1\"\n", "Config File", "No UNITS = directive found in file", 5, "\"G1\""},
        {"UNITS = MM\nFILE_EXTENSION = t\nbegin FEED_MOVE\n\"G1\"\n  # last\n", "Config File", "No POST_NAME = directive found in file", 5, "# last"},
        {"UNITS = MM\nPOST_NAME = T\nbegin FEED_MOVE\n\"G1\"\n", "Config File", "No FILE_EXTENSION = directive found in file", 4, "\"G1\""},
        {header, "Config File", "No FEED_MOVE section found in file", 3, "UNITS = \"MM\""},
        {header + "begin RAPID_MOVE\n\"G0\"\n", "Config File", "No FEED_MOVE section found in file", 5, "\"G0\""},
        // Statements and directives.
        {"| comment\nPOSTNAME = T\n", "Config File", "Unknown statement found in file", 2, "POSTNAME = T"},
        {"UNITS =MM\n", "UNITS", "Wrong number of tokens", 1, "UNITS =MM"},
        {"POST_NAME = two words\n", "POST_NAME", "Wrong number of tokens", 1, "POST_NAME = two words"},
        {"\nFILE_EXTENSION : nc\n", "FILE_EXTENSION", "No = sign in correct position", 2, "FILE_EXTENSION : nc"},
        {"LINE_ENDING == x\n", "LINE_ENDING", "No = sign in correct position", 1, "LINE_ENDING == x"},
        // An extension with a folder, wildcard or blank would move the file or break the dialog's pattern.
        {"FILE_EXTENSION = ../../nc\n", "FILE_EXTENSION", kExtensionRule, 1, "FILE_EXTENSION = ../../nc"},
        {"FILE_EXTENSION = \"..\\\\nc\"\n", "FILE_EXTENSION", kExtensionRule, 1, "FILE_EXTENSION = \"..\\\\nc\""},
        {"FILE_EXTENSION = C:nc\n", "FILE_EXTENSION", kExtensionRule, 1, "FILE_EXTENSION = C:nc"},
        {"FILE_EXTENSION = *\n", "FILE_EXTENSION", kExtensionRule, 1, "FILE_EXTENSION = *"},
        {"FILE_EXTENSION = \"n c\"\n", "FILE_EXTENSION", kExtensionRule, 1, "FILE_EXTENSION = \"n c\""},
        {"units = cm\n", "UNITS", "Units must be either MM or INCHES", 1, "units = cm"},
        {"LINE_NUMBER_START = -10\n", "LINE_NUMBER_START", "Invalid integer", 1, "LINE_NUMBER_START = -10"},
        {"LINE_NUMBER_INCREMENT = 1.5\n", "LINE_NUMBER_INCREMENT", "Invalid integer", 1, "LINE_NUMBER_INCREMENT = 1.5"},
        {"LINE_NUMBER_MAXIMUM = 2147483648\n", "LINE_NUMBER_MAXIMUM", "Invalid integer", 1, "LINE_NUMBER_MAXIMUM = 2147483648"},
        {"VAR X_POSITION [X|A||1.3]\n", "VAR", "Wrong number of tokens", 1, "VAR X_POSITION [X|A||1.3]"},
        {"VAR X_POSITION : [X|A||1.3]\n", "var", "No = sign in correct position", 1, "VAR X_POSITION : [X|A||1.3]"},
        {"VAR SPEED = [S|A||1.0]\n", "var =", "Unknown variable name specified", 1, "VAR SPEED = [S|A||1.0]"},
        {"VAR TOOL_NAME = [T|A||1.0]\n", "var =", "Format can not be specified for this variable", 1, "VAR TOOL_NAME = [T|A||1.0]"},
        {"VAR X_POSITION = [X|A||s%n]\n", "var =", "Format Error: invalid number format", 1, "VAR X_POSITION = [X|A||s%n]"},
        {"VAR X_POSITION = \"[X|A|]\"\n", "var =", "Format Error: no | found to terminate prefix", 1, "VAR X_POSITION = \"[X|A|]\""},
        {"VAR X_POSITION = [X|A||1.3|0]\n", "var =", "Format Error: invalid scale factor", 1, "VAR X_POSITION = [X|A||1.3|0]"},
        // Sections and their lines.
        {"begin\n", "BEGIN", "Wrong number of tokens", 1, "begin"},
        {header + "begin FEED_MOVE now\n", "BEGIN", "Wrong number of tokens", 4, "begin FEED_MOVE now"},
        {header + "begin FEED\n", "begin", "Unknown section name for begin", 4, "begin FEED"},
        {section + "\"G1\"\nUNITS = MM\n", "begin", "Expected 'begin SECTION' to terminate current section", 6, "UNITS = MM"},
        {section + "\"G1\"\nbegin FEED_MOVE\nG1 X\n", "begin", "Expected 'begin SECTION' to terminate current section", 7, "G1 X"},
        {section + "\"G1 [X\"\n", "line", "No closing ] for variable instance", 5, "\"G1 [X\""},
        {section + "\"[0]\"\n", "line", "Invalid value for character constant", 5, "\"[0]\""},
        {section + "\"[256]\"\n", "line", "Invalid value for character constant", 5, "\"[256]\""},
        {section + "\"[18446744073709551617]\"\n", "line", "Invalid value for character constant", 5, "\"[18446744073709551617]\""},
        {section + "\"G1 [XX]\"\n", "XX", "Unknown variable name", 5, "\"G1 [XX]\""},
        {section + "\"G1 []\"\n", "", "Unknown variable name", 5, "\"G1 []\""},
        {section + "\"" + std::string(998, 'x') + "\"\n", "line", "Section line is longer than 999 characters", 5, nullptr},
        // Reader errors, at the top level and in sections.
        {section + "\"G1\n", "Config File", "No closing quote found on line", 5, "\"G1"},
        {"VAR X_POSITION = [X|A||1.3\n", "Config File", "No closing bracket found on line", 1, "VAR X_POSITION = [X|A||1.3"},
        {tooManyTokens + "\n", "Config File", "Too many tokens on line", 1, nullptr},
        {section + "\"" + std::string(4094, 'x') + "\"\n", "Config File", "Line is longer than 4095 characters", 5,
         nullptr},
    };

    // Every case overwrites the same broken.pp in one folder.
    TestFolder folder;
    for (const Case& c : cases) {
        const std::filesystem::path file = folder.Write("broken.pp", c.text);
        std::vector<std::string> reports;
        // The callback collects reports, and a failed load must call it exactly once.
        const mcConfigPostProcessor post(file, [&](const std::string& report) { reports.push_back(report); });
        EXPECT_TRUE(post.LoadFailed()) << c.text;
        ASSERT_EQ(reports.size(), 1u) << c.text;
        EXPECT_EQ(reports[0], post.ErrorReport());
        std::string lineText;
        if (c.lineText != nullptr) {
            lineText = c.lineText;
        } else {
            std::istringstream lines(c.text);
            for (int i = 0; i < c.line; ++i)
                std::getline(lines, lineText);
            lineText.erase(lineText.find_last_not_of(' ') + 1);
        }
        // Reports are cut to their longest length.
        EXPECT_EQ(post.ErrorReport(),
                  Report(c.name, c.message, c.line, file, lineText).substr(0, mcConfigPostProcessor::kMaxReportLength))
            << c.text;
    }
}

TEST(ConfigPostProcessorLoad, ReportsAFileThatCannotBeOpened)
{
    TestFolder folder;
    const std::filesystem::path missing = folder.Path("missing.pp");
    const mcConfigPostProcessor post(missing);
    EXPECT_TRUE(post.LoadFailed());
    EXPECT_EQ(post.ErrorReport(), Report("Configurable PP", "Failed to open file", 0, missing, ""));
}

TEST(ConfigPostProcessorLoad, CutsLongReports)
{
    TestFolder folder;
    // A 3000-character line makes the report longer than the limit.
    const mcConfigPostProcessor post(folder.Write("long.pp", "UNKNOWN " + std::string(3000, 'x') + "\n"));
    EXPECT_EQ(post.ErrorReport().size(), mcConfigPostProcessor::kMaxReportLength);
    // The first 44 characters are the name and message lines with their newlines (12 + 32).
    EXPECT_EQ(post.ErrorReport().substr(0, 44), "Config File\nUnknown statement found in file\n");
}

TEST(ConfigPostProcessorLoad, ReadsDirectivesIgnoringTheCaseOfKeywords)
{
    TestFolder folder;
    // Keyword case is ignored and a later directive replaces an earlier one: the second name wins,
    // and MM replaces INCHES. The extension keeps its case.
    const mcConfigPostProcessor post(folder.Write("ok.pp", "post_name = \"First\"\n"
                                                           "Post_Name = \"Router (mm)\"\n"
                                                           "file_extension = \"Nc\"\n"
                                                           "units = inches\n"
                                                           "uNiTs = mm\n"
                                                           "BEGIN feed_move\n"
                                                           "\"G1\"\n"));
    ASSERT_FALSE(post.LoadFailed()) << post.ErrorReport();
    EXPECT_TRUE(post.ErrorReport().empty());
    EXPECT_EQ(post.PostName(), "Router (mm)");
    EXPECT_EQ(post.FileExtension(), "Nc");
    EXPECT_TRUE(post.IsMetric());
    // Nothing in this definition enables tool changes.
    EXPECT_FALSE(post.Supports(kOutputCanChangeTools));
}

TEST(ConfigPostProcessorLoad, NamesDefaultUntilTheFileGivesThem)
{
    TestFolder folder;
    // An empty file fails, and the names keep their placeholder text.
    const mcConfigPostProcessor post(folder.Write("empty.pp", ""));
    EXPECT_TRUE(post.LoadFailed());
    EXPECT_EQ(post.PostName(), "No Description!");
    EXPECT_EQ(post.FileExtension(), "No Extension!");
}

// Loads a definition of the given directives and sections and writes one feed move to (1, 2, 3).
std::string WriteOneFeed(const TestFolder& folder, const std::string& definition)
{
    // The definition is written to the same def.pp each time.
    mcConfigPostProcessor post(folder.Write("def.pp", definition));
    // Returns the report on failure, so a failing comparison shows why the load failed.
    if (post.LoadFailed())
        return post.ErrorReport();
    return WriteToolpath(post, SampleJob(folder.Path("out.txt")), {MoveTo(mcMoveKind::Feed, 1.0, 2.0, 3.0)});
}

TEST(ConfigPostProcessorLoad, CutsSectionLinesIntoTextCharactersAndVariables)
{
    struct Case {
        std::string lines;
        std::string written;
    };
    // The default ending is CR LF. Variable names ignore case, and positions print with three
    // decimals. [255] writes byte 255, [1a] writes byte 1 and [13] writes CR. Inside quotes, # is
    // plain text. An empty quoted line writes only the ending, and 997 x's is the longest section
    // line accepted.
    const Case cases[] = {
        {"\"G1 X[X] Y[y]\"\n", "G1 X1.000 Y2.000\r\n"},
        {"\"[255][1a]|[13]\"\n", "\xFF\x01|\r\r\n"},
        {"\"# is text here\"\n", "# is text here\r\n"},
        {"\"\"\n\"[Z]\"\n", "\r\n3.000\r\n"},
        {"[X]\n", "1.000\r\n"}, // a bracket token keeps its brackets: an instance of X
        {"\"" + std::string(997, 'x') + "\"\n", std::string(997, 'x') + "\r\n"},
    };
    TestFolder folder;
    for (const Case& c : cases)
        EXPECT_EQ(WriteOneFeed(folder, std::string(kDirectives) + "begin FEED_MOVE\n" + c.lines), c.written) << c.lines;
}

TEST(ConfigPostProcessorLoad, LineEndingInForceIsAppendedToEachLine)
{
    TestFolder folder;
    // LINE_ENDING replaces the default CR LF: [10] gives LF, an empty text gives nothing and ";"
    // is written as given.
    EXPECT_EQ(WriteOneFeed(folder, std::string(kDirectives) + "LINE_ENDING = \"[10]\"\nbegin FEED_MOVE\n\"a\"\n\"b\"\n"), "a\nb\n");
    EXPECT_EQ(WriteOneFeed(folder, std::string(kDirectives) + "LINE_ENDING = \"\"\nbegin FEED_MOVE\n\"a\"\n\"b\"\n"), "ab");
    EXPECT_EQ(WriteOneFeed(folder, std::string(kDirectives) + "LINE_ENDING = \";\"\nbegin FEED_MOVE\n\"a\"\n"), "a;");
}

TEST(ConfigPostProcessorLoad, VarGivesAVariableANewAlias)
{
    // Gives X_POSITION the alias XP with the prefix "X=". The format 1.1 prints one decimal, so 1
    // becomes "X=1.0".
    const std::string var = std::string(kDirectives) + "VAR X_POSITION = [XP|A|X=|1.1]\nbegin FEED_MOVE\n";
    TestFolder folder;
    // The alias, like the other variable names, ignores case.
    EXPECT_EQ(WriteOneFeed(folder, var + "\"[XP] [xp]\"\n"), "X=1.0 X=1.0\r\n");

    const std::filesystem::path file = folder.Write("old.pp", var + "\"[X]\"\n");
    const mcConfigPostProcessor post(file);
    EXPECT_EQ(post.ErrorReport(), Report("X", "Unknown variable name", 6, file, "\"[X]\""));

    // A format inside quotes reads as the same bracket token.
    EXPECT_EQ(WriteOneFeed(folder, std::string(kDirectives) + "VAR X_POSITION = \"[XP|A|X=|1.1]\"\nbegin FEED_MOVE\n\"[XP]\"\n"),
              "X=1.0\r\n");
    // Two variables may share an alias; lines then refer to the first registered.
    EXPECT_EQ(WriteOneFeed(folder, std::string(kDirectives) + "VAR Y_POSITION = [X|A|Y|1.0]\nbegin FEED_MOVE\n\"[X]\"\n"),
              "1.000\r\n");
}

TEST(ConfigPostProcessorLoad, ASectionGivenTwiceKeepsTheSecond)
{
    TestFolder folder;
    // The second FEED_MOVE section replaces the first.
    EXPECT_EQ(WriteOneFeed(folder, std::string(kDirectives) + "begin FEED_MOVE\n\"first\"\nbegin FEED_MOVE\n\"second\"\n"),
              "second\r\n");
}

TEST(ConfigPostProcessorLoad, ACommentLineOfAnyLengthNeverBecomesAMove)
{
    TestFolder folder;
    // Lengths on both sides of the 4095-character line limit, and far past it.
    for (const std::size_t length : {std::size_t{4090}, std::size_t{4096}, std::size_t{4105}, std::size_t{20000}}) {
        // The prefix "# " and the quoted tail of 9 characters make the comment exactly `length`
        // long. Its quoted G0 must never be written.
        const std::string comment = "# " + std::string(length - 2 - 9, '-') + "\"G0 Z-50\"";
        EXPECT_EQ(WriteOneFeed(folder, std::string(kDirectives) + "begin FEED_MOVE\n" + comment + "\n\"G1 X[X]\"\n"),
                  "G1 X1.000\r\n")
            << length;
    }
}

TEST(ConfigPostProcessorLoad, ADefinitionThatWouldExpandBeyondTheBoundIsRefused)
{
    // A megabyte of short lines, each given a line ending of 240 character items: hundreds of millions
    // of items if they were all built.
    std::string lineEnding;
    // 240 items of [10], all appended to every section line.
    for (int i = 0; i < 240; ++i)
        lineEnding += "[10]";
    std::string definition = std::string(kDirectives) + "LINE_ENDING = \"" + lineEnding + "\"\nbegin FEED_MOVE\n";
    const std::size_t sectionStart = 5;
    // Fills the file up to 1 MiB with one-character section lines.
    while (definition.size() < (std::size_t{1} << 20))
        definition += "x\n";
    TestFolder folder;
    const std::filesystem::path file = folder.Write("bomb.pp", definition);
    const mcConfigPostProcessor post(file);
    ASSERT_TRUE(post.LoadFailed());
    // Every line costs its text item and the 240 items of the line ending.
    const int refusedLine = static_cast<int>(sectionStart + mcConfigPostProcessor::kMaxSectionItems / 241 + 1);
    EXPECT_EQ(post.ErrorReport(), Report("line", "The sections hold more than 50000 items in all: the definition is too large",
                                         refusedLine, file, "x"));

    // Lines without items count too.
    std::string empty = std::string(kDirectives) + "LINE_ENDING = \"\"\nbegin FEED_MOVE\n";
    // One line more than the bound, each line costing a single text item because the ending is
    // empty, is refused.
    for (std::size_t i = 0; i <= mcConfigPostProcessor::kMaxSectionItems; ++i)
        empty += "\"\"\n";
    EXPECT_TRUE(mcConfigPostProcessor(folder.Write("empty-lines.pp", empty)).LoadFailed());

    // Up to the bound a definition loads.
    std::string largest = std::string(kDirectives) + "LINE_ENDING = \"\"\nbegin FEED_MOVE\n";
    // Exactly kMaxSectionItems such lines is still accepted.
    for (std::size_t i = 0; i < mcConfigPostProcessor::kMaxSectionItems; ++i)
        largest += "\"\"\n";
    const mcConfigPostProcessor loaded(folder.Write("largest.pp", largest));
    EXPECT_FALSE(loaded.LoadFailed()) << loaded.ErrorReport();
}

} // namespace
