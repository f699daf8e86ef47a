/*
 * Tests the writing side of mcConfigPostProcessor: each test builds a definition text, loads it,
 * runs a job and a list of moves through it, and compares the bytes written with an expected
 * program. Definition supplies the fixed directives and kChangedOnly declares variables that print
 * only when their value changes. Write chains Load and WriteToolpath, so most tests are a
 * definition, moves and expected text. Other tests call Begin, Move, ToolChange and End directly
 * to check call order, refused jobs and moves, file failures, and that names cannot break out of
 * their line.
 */
#include "post/mcConfigPostProcessor.hpp"

#include "PostTestSupport.hpp"
#include "post/mcPostText.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <limits>
#include <memory>

namespace {

using Kind = mcMoveKind;

// Directives of a millimetre definition whose lines end in a line feed; tests add VAR lines and sections.
std::string Definition(std::string_view rest, std::string_view units = "MM")
{
    // "[10]" makes every written line end in a single line feed, which every expected string
    // relies on; with MM units, the millimetre sample job's lengths print unscaled, so X = 1
    // prints 1.000.
    return "POST_NAME = \"Test\"\nFILE_EXTENSION = \"txt\"\nUNITS = \"" + std::string(units) + "\"\nLINE_ENDING = \"[10]\"\n" +
           std::string(rest);
}

// Each test gets its own temporary folder and a sample job whose output is job.txt inside it.
class ConfigPostProcessorWrite : public ::testing::Test {
protected:
    mcConfigPostProcessor& Load(std::string_view definition)
    {
        // Each Load writes def.pp again and replaces m_post, which destroys the previous
        // processor, so a reference returned by an earlier Load must not be used after the next
        // one.
        m_post = std::make_unique<mcConfigPostProcessor>(m_folder.Write("def.pp", definition));
        // EXPECT rather than ASSERT lets the test go on, and the streamed error report shows why
        // the definition failed.
        EXPECT_FALSE(m_post->LoadFailed()) << m_post->ErrorReport();
        return *m_post;
    }

    std::string Write(std::string_view definition, std::initializer_list<mcOutputMove> moves)
    {
        // Write loads afresh on every call, so one test can compare several definitions against
        // the same job.
        return WriteToolpath(Load(definition), m_job, moves);
    }

    TestFolder m_folder;
    // Members initialise in declaration order, so m_folder exists before m_job asks it for a path;
    // moving m_job above m_folder would break that.
    mcToolpathOutputInfo m_job = SampleJob(m_folder.Path("job.txt"));
    std::unique_ptr<mcConfigPostProcessor> m_post;
};

// Each variable carries the C flag, so it prints only when its value differs from the last one
// written. The prefix and format give, for example, " X1.000" for X = 1. N uses format 1.0 and so
// prints whole numbers.
const char* const kChangedOnly = "VAR LINE_NUMBER = [N|C|N|1.0]\n"
                                 "VAR X_POSITION = [X|C| X|1.3]\n"
                                 "VAR Y_POSITION = [Y|C| Y|1.3]\n"
                                 "VAR Z_POSITION = [Z|C| Z|1.3]\n";

TEST_F(ConfigPostProcessorWrite, AlwaysWrittenVariablesShowEveryValueChangedOnesOnlyNewValues)
{
    // From move 1 to move 2 only Z changes, and from move 2 to move 3 only X changes.
    const auto moves = {MoveTo(Kind::Feed, 1, 2, 3), MoveTo(Kind::Feed, 1, 2, 4), MoveTo(Kind::Feed, 5, 2, 4)};
    EXPECT_EQ(Write(Definition("begin FEED_MOVE\n\"[N] [X] [Y] [Z]\"\n"), moves),
              "10 1.000 2.000 3.000\n"
              "11 1.000 2.000 4.000\n"
              "12 5.000 2.000 4.000\n");
    EXPECT_EQ(Write(Definition(std::string(kChangedOnly) + "begin FEED_MOVE\n\"G1[N][X][Y][Z]\"\n"), moves),
              "G1N10 X1.000 Y2.000 Z3.000\n"
              "G1N11 Z4.000\n"
              "G1N12 X5.000\n");
}

TEST_F(ConfigPostProcessorWrite, ChangedFollowsTheValueNotTheText)
{
    // X moves by less than the printed precision while Y moves: X is written again with the same text.
    EXPECT_EQ(Write(Definition(std::string(kChangedOnly) + "begin FEED_MOVE\n\"G1[X][Y][Z]\"\n"),
                    {MoveTo(Kind::Feed, 1, 2, 3), MoveTo(Kind::Feed, 1.0001, 5, 3)}),
              "G1 X1.000 Y2.000 Z3.000\n"
              "G1 X1.000 Y5.000\n");
}

TEST_F(ConfigPostProcessorWrite, AChangedOnlyVariableTwiceInALineIsWrittenOnce)
{
    // The first [X] writes " X1.000" and marks X as written, so the second [X] prints nothing and
    // only the separator remains.
    EXPECT_EQ(Write(Definition(std::string(kChangedOnly) + "begin FEED_MOVE\n\"[X]|[X]\"\n"), {MoveTo(Kind::Feed, 1, 2, 3)}),
              " X1.000|\n");
}

TEST_F(ConfigPostProcessorWrite, RepeatedPositionsAreDroppedButStillSetTheFeedRate)
{
    const std::string definition = Definition(std::string(kChangedOnly) +
                                              "begin FEED_RATE_CHANGE\n\"F[F]\"\n"
                                              "begin FEED_MOVE\n\"G1[X][Y][Z]\"\n"
                                              "begin PLUNGE_MOVE\n\"P[X][Y][Z]\"\n");
    // The second feed repeats the first exactly and is dropped. The plunge differs only by 0.0002
    // in X and is also dropped as a repeat, yet its rate, 300, is still written. The feed back to
    // 1, 2, 3 writes F1000 but no move line. Only the last move, which changes Z, prints G1
    // Z2.000.
    EXPECT_EQ(Write(definition, {MoveTo(Kind::Feed, 1, 2, 3), MoveTo(Kind::Feed, 1, 2, 3),
                                 MoveTo(Kind::Plunge, 1.0002, 2, 3), MoveTo(Kind::Feed, 1, 2, 3), MoveTo(Kind::Feed, 1, 2, 2)}),
              "G1 X1.000 Y2.000 Z3.000\n"
              "F300\n"
              "F1000\n"
              "G1 Z2.000\n");
}

TEST_F(ConfigPostProcessorWrite, TheFirstMoveIsNeverDroppedAsARepeat)
{
    // The first move is at the home point, where the variables stand after begin.
    EXPECT_EQ(Write(Definition("begin HEADER\n\"[X] [Y] [Z]\"\nbegin FEED_MOVE\n\"G1 [X] [Y] [Z]\"\n"),
                    {MoveTo(Kind::Feed, 0, 0, 20), MoveTo(Kind::Feed, 0, 0, 20)}),
              "0.000 0.000 20.000\n"
              "G1 0.000 0.000 20.000\n");
}

TEST_F(ConfigPostProcessorWrite, FeedRateChangeSurroundsRapidAndRetractMoves)
{
    const std::string definition = Definition("begin FEED_RATE_CHANGE\n\"F[F]\"\n"
                                              "begin RAPID_MOVE\n\"G0\"\n"
                                              "begin RETRACT_MOVE\n\"R\"\n"
                                              "begin FEED_MOVE\n\"G1\"\n");
    // Traced: the rapid brings the rate 2000 and the first feed brings 1000, while the second feed
    // needs no F. The retract brings 2000 again, the rapid that follows shares that rate and
    // writes no F, and the final feed brings 1000 again.
    EXPECT_EQ(Write(definition, {MoveTo(Kind::Rapid, 1, 1, 5), MoveTo(Kind::Feed, 1, 1, 0), MoveTo(Kind::Feed, 2, 1, 0),
                                 MoveTo(Kind::Retract, 2, 1, 5), MoveTo(Kind::Rapid, 3, 1, 5), MoveTo(Kind::Feed, 3, 1, 0)}),
              "F2000\nG0\nF1000\nG1\nG1\nF2000\nR\nG0\nF1000\nG1\n");
}

TEST_F(ConfigPostProcessorWrite, LineNumbersAdvanceOnEveryLineAndWrap)
{
    // The header line "%" uses up number 10 without printing it. The nine moves that follow print
    // N20 to N100, the next two wrap back to the start as N10 and N20, and the footer gets N30.
    const std::string definition = Definition("LINE_NUMBER_START = 10\nLINE_NUMBER_INCREMENT = 10\nLINE_NUMBER_MAXIMUM = 100\n"
                                              "begin HEADER\n\"%\"\n"
                                              "begin FEED_MOVE\n\"N[N]\"\n"
                                              "begin FOOTER\n\"N[N] END\"\n");
    std::string expected = "%\n";
    for (int n = 20; n <= 100; n += 10)
        expected += 'N' + std::to_string(n) + '\n';
    expected += "N10\nN20\nN30 END\n";
    EXPECT_EQ(Write(definition, {MoveTo(Kind::Feed, 1, 0, 0), MoveTo(Kind::Feed, 2, 0, 0), MoveTo(Kind::Feed, 3, 0, 0),
                                 MoveTo(Kind::Feed, 4, 0, 0), MoveTo(Kind::Feed, 5, 0, 0), MoveTo(Kind::Feed, 6, 0, 0),
                                 MoveTo(Kind::Feed, 7, 0, 0), MoveTo(Kind::Feed, 8, 0, 0), MoveTo(Kind::Feed, 9, 0, 0),
                                 MoveTo(Kind::Feed, 10, 0, 0), MoveTo(Kind::Feed, 11, 0, 0)}),
              expected);
}

TEST_F(ConfigPostProcessorWrite, LengthsAndRatesAreWrittenInTheDefinitionsUnits)
{
    // An inch job, feeding at 10 ft/min, through a millimetre definition.
    m_job.metric = false;
    // Inch job: 1 in gives 25.400 and 0.5 in gives 12.700, while home Z 2 in gives 50.800.
    m_job.positionData.inMM = false;
    // A gap of 0.5 in keeps the home at 2 in above the safe height; the job-refusal test shows
    // that a home below the safe height makes the job a fault.
    m_job.positionData.safeZGap = 0.5;
    // Rate unit 5 is feet per minute (see the table below), so 10 ft/min becomes 10 × 304.8 = 3048
    // mm/min, printed by [FC] as 3048.
    m_job.toolData.rateUnits = 5;
    m_job.toolData.feedRate = 10.0;
    m_job.positionData.homeZ = 2.0f;
    EXPECT_EQ(Write(Definition("begin HEADER\n\"[ZH] [FC]\"\nbegin FEED_MOVE\n\"[X] [Y] [Z]\"\n"), {MoveTo(Kind::Feed, 1, 2, 0.5)}),
              "50.800 3048\n"
              "25.400 50.800 12.700\n");

    // A millimetre job through an inch definition: lengths use the single-precision factor.
    m_job = SampleJob(m_folder.Path("job.txt"));
    // Format 1.9 prints nine decimals, and the A flag writes X even though it has not changed.
    // With a double factor, 100 / 25.4 would give 3.937007874.
    EXPECT_EQ(Write(Definition("VAR X_POSITION = [X|A||1.9]\nbegin FEED_MOVE\n\"[X]\"\n", "INCHES"), {MoveTo(Kind::Feed, 100, 0, 0)}),
              "3.937007859\n");
}

TEST_F(ConfigPostProcessorWrite, RatesConvertFromEveryRateUnit)
{
    // One row per rate unit, holding the expected text for a rate of 30 in that unit.
    struct Case {
        int rateUnits;
        const char* metric;
        const char* inch;
    };
    // A rate of 30 in each unit, as mm/min and inches/min.
    const Case cases[] = {
        {0, "1800.0000", "70.8661"},   {1, "30.0000", "1.1811"},  {2, "30000.0000", "1181.1024"},
        {3, "45720.0000", "1800.0000"}, {4, "762.0000", "30.0000"}, {5, "9144.0000", "360.0000"},
    };
    for (const Case& c : cases) {
        // Each unit's factor follows from its row: 0 gives 30 × 60 = 1800 mm/min, 1 gives 30, 2
        // gives 30 × 1000, 3 gives 30 × 25.4 × 60 = 45720, 4 gives 30 × 25.4 = 762 and 5 gives 30
        // × 304.8 = 9144. Each inch value is the metric value divided by 25.4.
        m_job.toolData.rateUnits = c.rateUnits;
        m_job.toolData.feedRate = 30.0;
        m_job.toolData.plungeRate = 30.0;
        // The FEED_MOVE line "" writes nothing, so with no moves the output is the header line
        // alone.
        const char* sections = "VAR CUT_RATE = [FC|A||1.4]\nVAR PLUNGE_RATE = [FP|A||1.4]\nbegin HEADER\n\"[FC] [FP]\"\nbegin FEED_MOVE\n\"\"\n";
        EXPECT_EQ(Write(Definition(sections, "MM"), {}), std::string(c.metric) + " " + c.metric + "\n") << c.rateUnits;
        EXPECT_EQ(Write(Definition(sections, "INCHES"), {}), std::string(c.inch) + " " + c.inch + "\n") << c.rateUnits;
    }
}

// SAFEZ is the material top plus the safe gap.
TEST_F(ConfigPostProcessorWrite, SafeHeightIsAMachineZAboveTheMaterialTop)
{
    const std::string definition = Definition("begin HEADER\n\"[SAFEZ]\"\nbegin FEED_MOVE\n\"\"\n");
    // The sample job's safe height prints as 5.000.
    EXPECT_EQ(Write(definition, {}), "5.000\n");
    m_job.materialBox = utBox3D({0, 0, 0}, {100, 50, 10}); // Z zero at the bottom of the block
    // The block's top is at Z 10, so 10 + 5 = 15.
    EXPECT_EQ(Write(definition, {}), "15.000\n");
    m_job.materialBox = utBox3D();
    // An empty box gives 5.000, the same as the sample job.
    EXPECT_EQ(Write(definition, {}), "5.000\n");
}

TEST_F(ConfigPostProcessorWrite, MissingSectionsFallBackToOthers)
{
    struct Case {
        const char* sections;
        std::initializer_list<mcOutputMove> moves;
        const char* written;
    };
    // The first case shows that FIRST_RAPID_MOVE serves the first rapid of a run, and that a rapid
    // following a feed starts a new run. The last two cases before the empty-section one show that
    // without PLUNGE_MOVE and RETRACT_MOVE both moves take FEED_MOVE, and that a retract takes
    // RAPID_MOVE when that section exists.
    const Case cases[] = {
        {"begin FIRST_RAPID_MOVE\n\"first rapid\"\nbegin RAPID_MOVE\n\"rapid\"\nbegin FEED_MOVE\n\"feed\"\n",
         {MoveTo(Kind::Rapid, 1, 0, 0), MoveTo(Kind::Rapid, 2, 0, 0), MoveTo(Kind::Feed, 3, 0, 0), MoveTo(Kind::Rapid, 4, 0, 0)},
         "first rapid\nrapid\nfeed\nfirst rapid\n"},
        // Rapid moves without rapid sections become feed moves, and count as feed moves afterwards.
        {"begin FIRST_FEED_MOVE\n\"first feed\"\nbegin FEED_MOVE\n\"feed\"\n",
         {MoveTo(Kind::Rapid, 1, 0, 0), MoveTo(Kind::Rapid, 2, 0, 0), MoveTo(Kind::Feed, 3, 0, 0)},
         "first feed\nfeed\nfeed\n"},
        // Without PLUNGE_MOVE a plunge takes FIRST_FEED_MOVE, even right after a feed move.
        {"begin FIRST_FEED_MOVE\n\"first feed\"\nbegin FEED_MOVE\n\"feed\"\n",
         {MoveTo(Kind::Feed, 1, 0, 0), MoveTo(Kind::Feed, 2, 0, 0), MoveTo(Kind::Plunge, 2, 0, -1), MoveTo(Kind::Feed, 3, 0, -1)},
         "first feed\nfeed\nfirst feed\nfirst feed\n"},
        {"begin FEED_MOVE\n\"feed\"\n", {MoveTo(Kind::Plunge, 2, 0, -1), MoveTo(Kind::Retract, 2, 0, 5)}, "feed\nfeed\n"},
        {"begin RAPID_MOVE\n\"rapid\"\nbegin FEED_MOVE\n\"feed\"\n", {MoveTo(Kind::Feed, 1, 0, 0), MoveTo(Kind::Retract, 1, 0, 5)},
         "feed\nrapid\n"},
        // A section that exists without lines writes nothing and takes no fallback.
        {"begin RAPID_MOVE\nbegin FEED_MOVE\n\"feed\"\n", {MoveTo(Kind::Rapid, 1, 0, 0), MoveTo(Kind::Feed, 2, 0, 0)}, "feed\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Write(Definition(c.sections), c.moves), c.written) << c.sections;
}

TEST_F(ConfigPostProcessorWrite, ToolChangeWritesItsSectionOnlyForAnotherTool)
{
    mcConfigPostProcessor& post = Load(Definition(std::string(kChangedOnly) +
                                                  "begin TOOLCHANGE\n\"T[TP]>[T] S[S][N]\"\n"
                                                  "begin FEED_MOVE\n\"G1[N][X][Y][Z]\"\n"
                                                  "begin FOOTER\n\"END\"\n"));
    // Supports(kOutputCanChangeTools) is true here because the definition has a TOOLCHANGE
    // section; the next test shows it false without one.
    EXPECT_TRUE(post.Supports(kOutputCanChangeTools));
    EXPECT_FALSE(post.Supports(1));
    ASSERT_TRUE(post.Begin(m_job, nullptr));
    ASSERT_TRUE(post.Move(MoveTo(Kind::Feed, 0, 0, 20), false));

    mcToolpathOutputInfo sameTool = m_job;
    // Calling ToolChange with the same tool succeeds and writes no TOOLCHANGE text.
    EXPECT_TRUE(post.ToolChange(sameTool));
    ASSERT_TRUE(post.Move(MoveTo(Kind::Feed, 0, 0, 20), false)); // the first move after a tool change is no repeat

    mcToolpathOutputInfo nextTool = m_job;
    nextTool.toolData.toolNumber = 2;
    nextTool.toolData.spindleSpeed = 12000;
    // [TP] prints the previous tool, 1, and [T] the new tool, 2. [S] prints the new spindle speed,
    // and [N] restarts at 10.
    EXPECT_TRUE(post.ToolChange(nextTool));
    ASSERT_TRUE(post.Move(MoveTo(Kind::Feed, 0, 0, 20), false));
    ASSERT_TRUE(post.End());

    // Tool changes start the line numbers again. The moves are at the home point, where the variables stand
    // after begin and tool change, so no coordinate is written.
    EXPECT_EQ(ReadBytes(m_job.outputPath), "G1N10\n"
                                           "G1N10\n"
                                           "T1>2 S12000N10\n"
                                           "G1N11\n"
                                           "END\n");
}

// Without a TOOLCHANGE section, ToolChange still accepts the current tool but returns false for
// any other tool, and End succeeds afterwards.
TEST_F(ConfigPostProcessorWrite, ToolChangeWithoutItsSectionRefusesAnotherTool)
{
    mcConfigPostProcessor& post = Load(Definition("begin FEED_MOVE\n\"G1\"\n"));
    EXPECT_FALSE(post.Supports(kOutputCanChangeTools));
    ASSERT_TRUE(post.Begin(m_job, nullptr));
    EXPECT_TRUE(post.ToolChange(m_job));
    mcToolpathOutputInfo nextTool = m_job;
    nextTool.toolData.toolNumber = 2;
    EXPECT_FALSE(post.ToolChange(nextTool));
    EXPECT_TRUE(post.End());
}

TEST_F(ConfigPostProcessorWrite, VariablesShowTheCurrentValueAfterAToolChange)
{
    // XMIN is loaded twice with the same value before it is first written.
    mcConfigPostProcessor& post = Load(Definition("begin TOOLCHANGE\n\"[XMIN] [XMAX]\"\nbegin FEED_MOVE\n\"\"\n"));
    ASSERT_TRUE(post.Begin(m_job, nullptr));
    mcToolpathOutputInfo nextTool = m_job;
    nextTool.toolData.toolNumber = 2;
    ASSERT_TRUE(post.ToolChange(nextTool));
    ASSERT_TRUE(post.End());
    // XMIN and XMAX come from the sample job's material box, which spans X 0 to 100.
    EXPECT_EQ(ReadBytes(m_job.outputPath), "0.000 100.000\n");
}

TEST_F(ConfigPostProcessorWrite, TextVariablesDescribeTheToolAndTheOutputFile)
{
    m_job.outputPath = m_folder.Path("sign.top.nc");
    // TP_FILENAME strips only the last extension, so sign.top.nc gives "sign.top" and ".nc".
    EXPECT_EQ(Write(Definition("begin HEADER\n\"[TOOLNAME]|[TOOLPATH_NAME]|[PATHNAME]|[TP_DIR]|[TP_FILENAME]|[TP_EXT]\"\n"
                               "begin FEED_MOVE\n\"\"\n"),
                    {}),
              "V-Bit (60 deg 6 mm)|Sign|" + Utf8Text(m_job.outputPath) + "|" + Utf8Text(m_job.outputPath.parent_path()) +
                  "|sign.top|.nc\n");
}

TEST_F(ConfigPostProcessorWrite, RefusesMovesThatAreNoMoves)
{
    mcConfigPostProcessor& post = Load(Definition("begin FEED_MOVE\n\"G1 [X]\"\n"));
    // Move fails while no file is open.
    EXPECT_FALSE(post.Move(MoveTo(Kind::Feed, 1, 0, 0), false)); // before begin
    ASSERT_TRUE(post.Begin(m_job, nullptr));
    EXPECT_FALSE(post.Move(MoveTo(Kind::None, 1, 0, 0), false));
    // A kind value of 2 is refused just like Kind::None, and only the valid feed reaches the file.
    EXPECT_FALSE(post.Move(MoveTo(static_cast<Kind>(2), 1, 0, 0), false));
    EXPECT_TRUE(post.Move(MoveTo(Kind::Feed, 2, 0, 0), false));
    ASSERT_TRUE(post.End());
    EXPECT_EQ(ReadBytes(m_job.outputPath), "G1 2.000\n");
}

TEST_F(ConfigPostProcessorWrite, BeginNeedsAFileItCanCreate)
{
    mcConfigPostProcessor& post = Load(Definition("begin HEADER\n\"H\"\nbegin FEED_MOVE\n\"\"\n"));
    mcToolpathOutputInfo noPath = m_job;
    noPath.outputPath.clear();
    // An empty path and a path in a folder that does not exist both make Begin fail before
    // anything is written.
    EXPECT_FALSE(post.Begin(noPath, nullptr));
    mcToolpathOutputInfo noFolder = m_job;
    noFolder.outputPath = m_folder.Path("missing") / "out.txt";
    EXPECT_FALSE(post.Begin(noFolder, nullptr));
    EXPECT_TRUE(post.End()); // nothing open

    ASSERT_TRUE(post.Begin(m_job, nullptr));
    mcToolpathOutputInfo other = m_job;
    other.outputPath = m_folder.Path("other.txt");
    // A second Begin while a file is open fails, and it creates no file for the other path.
    EXPECT_FALSE(post.Begin(other, nullptr)); // one file at a time
    EXPECT_TRUE(post.End());
    EXPECT_EQ(ReadBytes(m_job.outputPath), "H\n");
    EXPECT_FALSE(std::filesystem::exists(other.outputPath));

    // The definition writes another file after end, starting afresh.
    ASSERT_TRUE(post.Begin(other, nullptr));
    EXPECT_TRUE(post.End());
    EXPECT_EQ(ReadBytes(other.outputPath), "H\n");
}

TEST_F(ConfigPostProcessorWrite, ADefinitionThatFailedToLoadWritesNothing)
{
    // A definition that fails to load refuses Begin and leaves no output file behind.
    mcConfigPostProcessor post(m_folder.Write("bad.pp", "UNITS = MM\n"));
    ASSERT_TRUE(post.LoadFailed());
    EXPECT_FALSE(post.Begin(m_job, nullptr));
    EXPECT_FALSE(std::filesystem::exists(m_job.outputPath));
}

TEST_F(ConfigPostProcessorWrite, EndReportsAFileThatCouldNotBeWritten)
{
    // On Linux, writes to /dev/full fail as if the disk were full.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "needs /dev/full";
    mcConfigPostProcessor& post = Load(Definition("begin HEADER\n\"H\"\nbegin FEED_MOVE\n\"G1 [X]\"\n"));
    m_job.outputPath = "/dev/full";
    ASSERT_TRUE(post.Begin(m_job, nullptr));
    // Move still succeeds, so the write failure first shows in End's result.
    EXPECT_TRUE(post.Move(MoveTo(Kind::Feed, 1, 0, 0), false));
    EXPECT_FALSE(post.End());
}

TEST_F(ConfigPostProcessorWrite, DestroyingTheWriterClosesTheFileWithoutFooter)
{
    {
        mcConfigPostProcessor post(m_folder.Write("def.pp", Definition("begin FEED_MOVE\n\"G1 [X]\"\nbegin FOOTER\n\"END\"\n")));
        ASSERT_TRUE(post.Begin(m_job, nullptr));
        ASSERT_TRUE(post.Move(MoveTo(Kind::Feed, 1, 0, 0), false));
    }
    // Destruction without End keeps the lines already written, but the FOOTER line "END" is
    // missing.
    EXPECT_EQ(ReadBytes(m_job.outputPath), "G1 1.000\n");
}

TEST_F(ConfigPostProcessorWrite, LongOutputArrivesWhole)
{
    // An empty box puts no bound on the moves, so X can run to 100000.
    m_job.materialBox = utBox3D(); // no block to keep the moves within
    mcConfigPostProcessor& post = Load(Definition(std::string(kChangedOnly) + "begin FEED_MOVE\n\"G1[X][Y]\"\n"));
    ASSERT_TRUE(post.Begin(m_job, nullptr));
    constexpr int kMoves = 100000; // well over the writer's block size
    for (int i = 1; i <= kMoves; ++i)
        ASSERT_TRUE(post.Move(MoveTo(Kind::Feed, i, i % 2, 0), false));
    ASSERT_TRUE(post.End());
    const std::string written = ReadBytes(m_job.outputPath);
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), kMoves);
    // 29 characters cover the whole first line, which is 17 with its line feed, and the start of
    // the second.
    EXPECT_EQ(written.substr(0, 29), "G1 X1.000 Y1.000\nG1 X2.000 Y0");
    const std::string lastLine = "G1 X100000.000 Y0.000\n";
    EXPECT_EQ(written.substr(written.size() - lastLine.size()), lastLine);
}

TEST_F(ConfigPostProcessorWrite, HugeValuesAreWrittenWhole)
{
    m_job.materialBox = utBox3D(); // no block to keep the moves within
    // The expected length is the X prefix, the minus sign, the 309 integer digits of DBL_MAX, the
    // decimal point, 15 decimals from the format and the line feed.
    EXPECT_EQ(Write(Definition("VAR X_POSITION = [X|A|X|+040.15]\nbegin FEED_MOVE\n\"[X]\"\n"), {MoveTo(Kind::Feed, -DBL_MAX, 0, 0)}).size(),
              1u + 1u + 309u + 1u + 15u + 1u);
}

TEST_F(ConfigPostProcessorWrite, MovesNoMachineShouldMakeAreRefused)
{
    // The block is 100 x 50 x 10 below the surface with a safe gap of 5. The home point lies beside the
    // block and above the safe height: moves may rise to it, but it never widens the block.
    m_job.positionData.safeZGap = 5.0;
    m_job.positionData.startZGap = 5.0;
    m_job.positionData.homeX = -20.0f;
    m_job.positionData.homeY = 0.0f;
    m_job.positionData.homeZ = 30.0f;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const utVector3D home{-20, 0, 30};
    // The cases cover moves that are accepted and moves that are refused.
    const struct {
        const char* what;
        utVector3D from; // reached by a feed first unless it is the home point
        mcOutputMove move;
        bool allowed;
    } cases[] = {
        {"a cut at the bottom", home, MoveTo(Kind::Feed, 50, 25, -10), true},
        {"a cut within the spare of a corner", home, MoveTo(Kind::Feed, 100.005, 50, 0), true},
        {"a rapid above the block at the home height", home, MoveTo(Kind::Rapid, 0, 0, 30), true},
        {"a cut at the safe height", home, MoveTo(Kind::Feed, 0, 0, 5), true},
        {"a plunge from the safe height", {50, 25, 5}, MoveTo(Kind::Plunge, 50, 25, -3), true},
        {"a retract straight up out of the material", {50, 25, -3}, MoveTo(Kind::Retract, 50, 25, 5), true},
        {"not a number", home, MoveTo(Kind::Feed, nan, 0, 0), false},
        {"infinite", home, MoveTo(Kind::Feed, 0, 0, infinity), false},
        {"far beside the block", home, MoveTo(Kind::Feed, 3e38, 0, 0), false},
        {"far below the block", home, MoveTo(Kind::Feed, 0, 0, -1000000), false},
        {"a cut below the bottom", home, MoveTo(Kind::Feed, 50, 25, -10.5), false},
        {"a cut beside the block", home, MoveTo(Kind::Feed, 100.5, 25, 0), false},
        {"a rapid above the home height", home, MoveTo(Kind::Rapid, 50, 25, 31), false},
        {"a rapid to the home point beside the block", home, MoveTo(Kind::Rapid, -20, 0, 30), false},
        {"a cut beside the block below the home point", home, MoveTo(Kind::Feed, -20, 0, -1), false},
        {"a rapid below the top", {50, 25, 5}, MoveTo(Kind::Rapid, 60, 25, -1), false},
        {"a retract below the top", {50, 25, -3}, MoveTo(Kind::Retract, 50, 25, -1), false},
        {"a rapid out of the material sideways", {50, 25, -2}, MoveTo(Kind::Rapid, 60, 25, 5), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh processor for each case, so a refusal in one case cannot carry over into the
        // next.
        mcConfigPostProcessor post(m_folder.Write("def.pp", Definition("begin FEED_MOVE\n\"G1 [X] [Y] [Z]\"\n")));
        ASSERT_TRUE(post.Begin(m_job, nullptr));
        // Only x is compared, since every start other than the home point here has x 50.
        if (c.from.x != home.x) {
            ASSERT_TRUE(post.Move(MoveTo(Kind::Feed, c.from.x, c.from.y, c.from.z), false));
        }
        EXPECT_EQ(post.Move(c.move, false), c.allowed);
        // RefusedMove reports whether the last call was refused, so it must be the exact opposite
        // of allowed.
        EXPECT_EQ(post.RefusedMove(), !c.allowed);
        post.End();
        // A refused move that is not a number must leave no "nan" text in the file.
        EXPECT_EQ(ReadBytes(m_job.outputPath).find("nan"), std::string::npos);
    }
}

TEST_F(ConfigPostProcessorWrite, ARefusedMoveLeavesAFileWithoutItsFooterAndRefusesTheRest)
{
    mcConfigPostProcessor& post = Load(Definition("begin FEED_MOVE\n\"G1 [X]\"\nbegin FOOTER\n\"M30\"\n"));
    ASSERT_TRUE(post.Begin(m_job, nullptr));
    ASSERT_TRUE(post.Move(MoveTo(Kind::Feed, 1, 0, 0), false));
    // The cut to Z -100 lies below the block and is refused.
    EXPECT_FALSE(post.Move(MoveTo(Kind::Feed, 1, 0, -100), false));
    // Once a move has been refused, later moves are refused too, even valid ones.
    EXPECT_FALSE(post.Move(MoveTo(Kind::Feed, 2, 0, 0), false));
    // End returns false and skips the footer "M30".
    EXPECT_FALSE(post.End());
    // What was written ends where the refusal came: no program that looks complete.
    EXPECT_EQ(ReadBytes(m_job.outputPath), "G1 1.000\n");
}

TEST_F(ConfigPostProcessorWrite, AJobNoMachineShouldRunIsRefusedBeforeTheFileIsMade)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        std::function<void(mcToolpathOutputInfo&)> change;
    } cases[] = {
        {"a negative feed rate", [](mcToolpathOutputInfo& job) { job.toolData.feedRate = -6000.0; }},
        {"a feed rate of 0", [](mcToolpathOutputInfo& job) { job.toolData.feedRate = 0.0; }},
        {"a feed rate far below a machine's", [](mcToolpathOutputInfo& job) { job.toolData.feedRate = 1e-300; }},
        {"an infinite feed rate", [infinity](mcToolpathOutputInfo& job) { job.toolData.feedRate = infinity; }},
        {"a feed rate of 300 digits", [](mcToolpathOutputInfo& job) { job.toolData.feedRate = 1e300; }},
        {"a plunge rate that is no number", [nan](mcToolpathOutputInfo& job) { job.toolData.plungeRate = nan; }},
        {"a rate unit that names none", [](mcToolpathOutputInfo& job) { job.toolData.rateUnits = 9; }},
        {"a negative spindle speed", [](mcToolpathOutputInfo& job) { job.toolData.spindleSpeed = -12000; }},
        {"a negative tool number", [](mcToolpathOutputInfo& job) { job.toolData.toolNumber = -7; }},
        {"a home below the material's top", [](mcToolpathOutputInfo& job) { job.positionData.homeZ = -20.0f; }},
        {"a home below the safe height", [](mcToolpathOutputInfo& job) { job.positionData.homeZ = 4.0f; }},
        {"a home height that is no number",
         [nan](mcToolpathOutputInfo& job) { job.positionData.homeZ = static_cast<float>(nan); }},
        {"a home far below", [](mcToolpathOutputInfo& job) { job.positionData.homeZ = -50000.0f; }},
        {"a home far above", [](mcToolpathOutputInfo& job) { job.positionData.homeZ = 1e30f; }},
        {"a home far beside the material",
         [](mcToolpathOutputInfo& job) { job.positionData.homeX = job.positionData.homeY = 20000.0f; }},
        {"a safe gap that is no number", [nan](mcToolpathOutputInfo& job) { job.positionData.safeZGap = nan; }},
    };
    mcConfigPostProcessor& post = Load(Definition("begin HEADER\n\"F[F] S[S] T[T] Z[ZH]\"\nbegin FEED_MOVE\n\"G1 [X]\"\n"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mcToolpathOutputInfo job = m_job;
        c.change(job);
        ASSERT_TRUE(job.Fault());
        // Begin refuses every job that Fault reports, so no file is created, Move fails, and End
        // succeeds because nothing is open.
        EXPECT_FALSE(post.Begin(job, nullptr));
        EXPECT_FALSE(post.Move(MoveTo(Kind::Feed, 1, 0, 0), false));
        EXPECT_TRUE(post.End());
        EXPECT_FALSE(std::filesystem::exists(job.outputPath));
    }
    // The slowest and fastest rates a machine takes, in the units they are stated in.
    mcToolpathOutputInfo edges = m_job;
    // 1 in/min is 25.4 mm/min, printed as F25, while 3937 in/min is 99999.8 mm/min, and neither
    // makes Fault report.
    edges.toolData.rateUnits = 4; // inches/min
    edges.toolData.feedRate = 1.0;
    edges.toolData.plungeRate = 3937.0;
    EXPECT_EQ(edges.Fault(), std::nullopt);
    // S, T and ZH come straight from the sample job: spindle 18000, tool 1 and home Z 20.
    EXPECT_EQ(WriteToolpath(post, edges, {}), "F25 S18000 T1 Z20.000\n");
}

TEST_F(ConfigPostProcessorWrite, ThePathVariablesDescribeTheOutputNotTheFileWritten)
{
    // Written through a temporary file that takes the output's place once complete.
    m_job.outputPath = m_folder.Path("sign.top.nc");
    m_job.writePath = m_folder.Path(".sign.top.nc.Xq3ZpA");
    mcConfigPostProcessor& post = Load(Definition("begin HEADER\n\"[PATHNAME]|[TP_DIR]|[TP_FILENAME]|[TP_EXT]\"\nbegin FEED_MOVE\n\"\"\n"));
    ASSERT_TRUE(post.Begin(m_job, nullptr));
    ASSERT_TRUE(post.End());
    EXPECT_FALSE(std::filesystem::exists(m_job.outputPath));
    // The file exists only at writePath, yet PATHNAME and its parts describe outputPath.
    EXPECT_EQ(ReadBytes(m_job.writePath), Utf8Text(m_job.outputPath) + "|" + Utf8Text(m_job.outputPath.parent_path())
                                              + "|sign.top|.nc\n");

    // An output that is no file describes nothing.
    m_job.outputPath.clear();
    // With writePath set, Begin accepts an empty outputPath, and all four path variables print
    // empty.
    ASSERT_TRUE(post.Begin(m_job, nullptr));
    ASSERT_TRUE(post.End());
    EXPECT_EQ(ReadBytes(m_job.writePath), "|||\n");
}

TEST_F(ConfigPostProcessorWrite, NamesStayWithinTheirLine)
{
    // A ShopBot-style header, where a line of its own would be a command.
    m_job.toolData.name = "V-Bit\r\nJZ,-40\r\nM3,10,10,-40";
    m_job.toolpathName = "Sign\nG0 Z-5";
    m_job.outputPath = m_folder.Path("a\rM3\x1b.sbp");
    const std::string written = Write(Definition("begin HEADER\n\"'[TOOLNAME]|[TOOLPATH_NAME]|[TP_FILENAME]\"\n"
                                                 "begin FEED_MOVE\n\"\"\n"),
                                      {});
    // Each carriage return, line feed and escape character becomes one space, so "\r\n" turns into
    // two spaces. The file name's stem, "a\rM3\x1b", turns into "a M3 ".
    EXPECT_EQ(written, "'V-Bit  JZ,-40  M3,10,10,-40|Sign G0 Z-5|a M3 \n");
}

} // namespace
