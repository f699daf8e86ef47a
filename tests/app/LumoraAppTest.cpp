/*
 * Exercises LumoraApp end to end with Google Test. Each test builds an app over an in-memory
 * settings store, a temporary folder and a TestDocHost, then opens a generated picture or a saved
 * project. It adjusts the material, carving and home settings, calculates and saves toolpaths and
 * projects, and checks the statuses, messages, written files and stored settings. ResetSettings,
 * NewApp, WritePicture and ReadyApp form the shared setup path. Every app a test creates shares
 * the same settings and host, so a later app sees what an earlier one stored. The host's
 * intrusion, interrupted and progressTexts members let tests act inside or watch a calculation or
 * a save, and table-driven cases call static helpers such as DataFolderOf, PictureDpi,
 * JobSizeOfPicture, CarvingWork::Estimate and RecentFileList directly.
 */
#include "FileSizeLimit.hpp"
#include "TestDocHost.hpp"

#include "app/CarvingWork.hpp"
#include "app/LumoraApp.hpp"
#include "app/ToolDatabase.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolpath.hpp"
#include "relief/Picture.hpp"
#include "relief/rlfRelief.hpp"
#include "util/utFormat.hpp"
#include "util/utMemorySettingsStore.hpp"
#include "util/utSettingsStore.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixture that owns the temporary folder, the settings store and the document host that every app
// built in a test runs over.
class LumoraAppTest : public ::testing::Test {
protected:
    // Settings are seeded before any test body runs, so the first NewApp already sees a 19 mm
    // millimetre block for new files.
    LumoraAppTest() { ResetSettings(); }

    // Settings of a millimetre job on 19 mm stock, nothing else.
    void ResetSettings()
    {
        // Assigning a fresh store drops every key that earlier cases wrote, such as recent files,
        // saved defaults and the chosen post processor. Table-driven tests call this once per case
        // so that no case inherits another's state.
        settings = utMemorySettingsStore();
        WriteProfileDouble(settings, "NewFileMaterialBlock", "MaxZ", 19.0);
        settings.WriteInt("NewFileMaterialBlock", "InMM", 1);
    }

    // Each call builds a separate app over the same settings and host. The user folder lies inside
    // the temporary folder, so the tests never touch real user data. Because the settings are
    // shared, a second app reads the recent files and defaults that the first one saved.
    std::unique_ptr<LumoraApp> NewApp()
    {
        return std::make_unique<LumoraApp>(settings, LUMORA_BUILD_DATA_FOLDER, folder.filePath("user").toStdString(),
                                           host);
    }

    // Resolves a name inside the QTemporaryDir, which is removed together with the fixture.
    std::filesystem::path PathOf(const char* name) const { return folder.filePath(name).toStdString(); }

    // A grey picture with a dark square in the middle.
    std::filesystem::path WritePicture(const char* name, int width, int height)
    {
        // The picture starts as grey 200, then the middle half in each direction is set to 20. For
        // 100 x 100 pixels, x and y run from 25 to 74, which gives a 50 x 50 dark square.
        std::optional<Picture> picture = Picture::Create(width, height, {200, 200, 200});
        for (int y = height / 4; y < 3 * height / 4; ++y)
            for (int x = width / 4; x < 3 * width / 4; ++x)
                picture->SetPixel(x, y, {20, 20, 20});
        // The picture is encoded to PNG in memory and written in binary mode so the bytes reach
        // the disk unchanged. The returned path is the one the tests then open.
        const auto bytes = picture->Encode(PictureFormat::Png);
        std::ofstream(PathOf(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
        return PathOf(name);
    }

    // An app with a 100 x 100 picture over 12.7 mm, 19 mm thick, a 60 degree V-bit 1 mm deep.
    std::unique_ptr<LumoraApp> ReadyApp()
    {
        // EXPECT_TRUE does not abort, so if the open fails the app is still returned and the
        // caller's later assertions report the failure.
        auto app = NewApp();
        EXPECT_TRUE(app->Open(WritePicture("p.png", 100, 100)));
        CarvingParameters& carving = app->Carving();
        // The tool, depth and safe Z are set after opening, so they override whatever the opened
        // job or the saved defaults chose. Other tests compare against these values: 1 mm depth
        // and 5 mm safe Z.
        carving.currentTool = ToolDatabase::MakeVBit(60.0, 6.0, true);
        carving.carvingDepth = 1.0;
        carving.safeZ = 5.0;
        return app;
    }

    // Holds the pictures, the outputs and the app's user folder; all of it is removed when the
    // fixture ends.
    QTemporaryDir folder;
    utMemorySettingsStore settings;
    // Shared by every app the test builds. Tests set its hooks to run code during a calculation,
    // to interrupt a save, or to collect progress texts.
    TestDocHost host;
};

TEST_F(LumoraAppTest, TheDataFolderIsTheParentOfTheProgramsFolder)
{
    // The data folder is expected to be the parent of the folder that holds the program. None of
    // these folders exists, so this also covers the fallback when no data folder is found.
    EXPECT_EQ(LumoraApp::DataFolderOf("/opt/Apps/Lumora/bin/lumora"), std::filesystem::path("/opt/Apps/Lumora"));
}

TEST_F(LumoraAppTest, AnInstalledProgramFindsItsDataUnderShare)
{
    // Each case creates folders under a fresh prefix next to bin and states the expected data
    // folder. An empty dataFolder means the prefix itself.
    const struct {
        const char* name;
        std::vector<const char*> folders; // below the prefix, beside bin/lumora
        const char* dataFolder;           // relative to the prefix
    } cases[] = {
        {"data beside the program's folder (a build)", {"PostP", "Textures"}, ""},
        {"installed under share", {"share/lumora/PostP", "share/applications"}, "share/lumora"},
        {"both: the data beside the program wins", {"PostP", "share/lumora/PostP"}, ""},
        {"neither: the parent of the program's folder", {"share/applications"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir prefixFolder;
        // Canonical form resolves links in the temporary path, so the expected value and the
        // prefix used to build the program path agree exactly.
        const std::filesystem::path prefix = std::filesystem::canonical(prefixFolder.path().toStdString());
        std::filesystem::create_directories(prefix / "bin");
        for (const char* folder : c.folders)
            std::filesystem::create_directories(prefix / folder);
        // When no data folder is named, the expectation is the prefix itself; otherwise it is the
        // named folder below the prefix, such as prefix/share/lumora.
        const std::filesystem::path expected = *c.dataFolder ? prefix / c.dataFolder : prefix;
        EXPECT_EQ(LumoraApp::DataFolderOf(prefix / "bin" / "lumora"), expected);
    }
}

TEST_F(LumoraAppTest, CalculateChecksInOrderAndSavesTheDefaultsOnlyAfterTheFirstTwo)
{
    // The cases follow the order in which Calculate is expected to check. A depth of 5.2 exceeds
    // the V-bit's maximum cutting depth. A 2 mm depth in 1.5 mm stock cuts through, while a depth
    // equal to the thickness is accepted. A NaN depth and a 0.05 % spacing are range errors
    // reported before anything is saved. A zero stepover is rejected only after the defaults have
    // been written.
    const struct {
        const char* name;
        double depth;
        double stepover;
        double thickness;
        LumoraStatus status;
        const char* words;
        bool defaultsSaved;
    } cases[] = {
        {"deeper than the tool", 5.2, 100.0, 19.0, LumoraStatus::Invalid, "greater than the tool maximum cutting depth",
         false},
        {"through the material", 2.0, 100.0, 1.5, LumoraStatus::Invalid, "ERROR - Tool will cut through material\n", false},
        {"depth equal to the thickness", 1.5, 100.0, 1.5, LumoraStatus::Done, "", true},
        {"no spacing", 1.0, 0.0, 19.0, LumoraStatus::Invalid, "The stepover is not valid", true},
        // Numbers out of range are named as they are, before anything is saved.
        {"depth not a number", std::nan(""), 100.0, 19.0, LumoraStatus::Invalid, "mm) must lie between 0.001 and 1000.0 mm",
         false},
        {"lines far too close", 1.0, 0.05, 19.0, LumoraStatus::Invalid, "Line Spacing (0.05%) must lie between 10.0",
         false},
        {"good", 1.0, 100.0, 19.0, LumoraStatus::Done, "", true},
    };
    for (const auto& c : cases) {
        // Settings are reset for each case so that the CrossHatch key reflects only this case's
        // Calculate.
        ResetSettings();
        auto app = ReadyApp();
        mcMaterialBlock& material = app->Material();
        material.SetThickness(c.thickness);
        app->Carving().carvingDepth = c.depth;
        app->Carving().stepoverPercent = c.stepover;

        const LumoraResult result = app->Calculate();
        EXPECT_EQ(result.status, c.status) << c.name;
        // Heading and message are joined so the expected words may appear in either part; an empty
        // expectation always matches.
        const std::string text = result.heading + "\n" + result.message;
        EXPECT_NE(text.find(c.words), std::string::npos) << c.name << ": " << text;
        // The presence of the Defaults/CrossHatch key is the sign that the carving defaults were
        // saved.
        EXPECT_EQ(HasProfileInt(settings, "Defaults", "CrossHatch"), c.defaultsSaved) << c.name;
        // A toolpath is expected exactly when the calculation ended Done; every refusal leaves
        // none.
        EXPECT_EQ(app->Document()->Toolpath() != nullptr, c.status == LumoraStatus::Done) << c.name;
    }

    auto app = NewApp();
    // A fresh app has no document, so Calculate is refused as Invalid rather than reported as a
    // failure.
    EXPECT_EQ(app->Calculate().status, LumoraStatus::Invalid); // nothing open
}

TEST_F(LumoraAppTest, OpeningAndClosingAreRefusedWhileACalculationRuns)
{
    auto app = ReadyApp();
    LumoraDoc* doc = app->Document();
    std::vector<LumoraStatus> seen;
    // The host runs this while Calculate is in progress. Each run records five statuses, so the
    // ten expected Busy entries mean it runs twice during one calculation.
    host.intrusion = [&] {
        seen.push_back(app->Open(PathOf("p.png")).status);
        seen.push_back(app->Close().status);
        seen.push_back(app->Calculate().status);
        mcMaterialBlock block = app->Material();
        seen.push_back(app->ApplyMaterialSetup(block, true).status);
        // ApplyHomeAndSafeZ returns a PositionSetupResult, so its status is read through the
        // result member.
        seen.push_back(app->ApplyHomeAndSafeZ(true, 10.0, 2.0, {0, 0, 30}).result.status);
    };
    ASSERT_TRUE(app->Calculate());
    // The hook is cleared before the checks so that later calls are not intercepted.
    host.intrusion = nullptr;
    EXPECT_EQ(seen, std::vector<LumoraStatus>(10, LumoraStatus::Busy));
    // The same document pointer, the unchanged depth and a finished toolpath show that the refused
    // open, close and setup calls left the running job untouched.
    EXPECT_EQ(app->Document(), doc);
    EXPECT_DOUBLE_EQ(app->Carving().carvingDepth, 1.0);
    EXPECT_TRUE(app->Document()->Toolpath());
}

TEST_F(LumoraAppTest, RecentFilesKeepTheFourNewestAndDropOnesThatFailToOpen)
{
    auto app = NewApp();
    // Five pictures are opened, then c again. The list keeps four entries with the newest first:
    // c, e, d, b. Reopening c moves it to the front, and a falls off.
    for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png"})
        ASSERT_TRUE(app->Open(WritePicture(name, 8, 8)));
    ASSERT_TRUE(app->Open(PathOf("c.png")));
    const std::vector<std::filesystem::path> expected{PathOf("c.png"), PathOf("e.png"), PathOf("d.png"), PathOf("b.png")};
    EXPECT_EQ(app->RecentFiles(), expected);
    // A fresh app built over the same settings reads the same list.
    EXPECT_EQ(NewApp()->RecentFiles(), expected); // kept in the settings

    std::filesystem::remove(PathOf("d.png"));
    // A removed file fails to open. The current document is closed, d is dropped from the list,
    // and the material box is left empty.
    EXPECT_EQ(app->Open(PathOf("d.png")).status, LumoraStatus::Failed);
    EXPECT_EQ(app->Document(), nullptr);
    EXPECT_EQ(app->RecentFiles(), (std::vector<std::filesystem::path>{PathOf("c.png"), PathOf("e.png"), PathOf("b.png")}));
    EXPECT_TRUE(app->Material().Box().IsEmpty());
}

TEST_F(LumoraAppTest, AProjectWithAToolpathIsPreviewedWhenOpened)
{
    {
        auto app = ReadyApp();
        ASSERT_TRUE(app->Calculate());
        // The first app ends in its own scope before a second app opens the saved project.
        ASSERT_TRUE(app->Document()->WriteProject(PathOf("job.lmr")));
    }
    auto app = NewApp();
    ASSERT_TRUE(app->Open(PathOf("job.lmr")));
    // Opening with the default argument shows the stored toolpath's preview; passing false as the
    // second argument opens the project without any preview relief.
    EXPECT_TRUE(app->Document()->PreviewShown());
    ASSERT_TRUE(app->Open(PathOf("job.lmr"), false));
    EXPECT_EQ(app->Document()->PreviewRelief(), nullptr);
}

TEST_F(LumoraAppTest, AJobCountsAsChangedOnlyWhenClosingItWouldLoseSomething)
{
    auto app = ReadyApp();
    const std::filesystem::path project = PathOf("job.lmr");
    // ASSERT inside a void lambda returns only from the lambda, so a failed save is reported while
    // the remaining steps still run.
    const auto save = [&](LumoraApp& a) { ASSERT_TRUE(a.SaveProject(project)); };
    // The steps act on one app in order, so each flag depends on the steps before it. Discarding
    // results when none exist, or confirming an unchanged home setup, does not count as a change.
    // Dropping the results of a saved calculation does, and reopening the project clears the flag.
    const struct {
        const char* step;
        std::function<void(LumoraApp&)> act;
        bool changed;
    } steps[] = {
        {"a picture just opened", [](LumoraApp&) {}, false},
        {"a panel opened over a job without results", [](LumoraApp& a) { a.Document()->DiscardResults(); }, false},
        {"a transparent colour",
         [](LumoraApp& a) { a.Document()->MakeColourTransparent({20, 20, 20}, false, 0); }, true},
        {"saved", save, false},
        {"the material setup applied",
         [](LumoraApp& a) { ASSERT_TRUE(a.ApplyMaterialSetup(mcMaterialBlock(a.Material()), false)); }, true},
        {"saved", save, false},
        {"a toolpath calculated", [](LumoraApp& a) { ASSERT_TRUE(a.Calculate()); }, true},
        {"saved", save, false},
        {"the home and safe-Z setup confirmed as it was",
         [](LumoraApp& a) { a.ApplyHomeAndSafeZ(true, a.Material().Thickness(), a.Carving().safeZ, a.HomePoint()); },
         false},
        {"a higher home",
         [](LumoraApp& a) { a.ApplyHomeAndSafeZ(true, a.Material().Thickness(), 5.0, {0, 0, 30}); }, true},
        {"saved", save, false},
        {"the results dropped", [](LumoraApp& a) { a.Document()->DiscardResults(); }, true},
        {"the project opened again", [&](LumoraApp& a) { ASSERT_TRUE(a.Open(project)); }, false},
    };
    for (const auto& step : steps) {
        step.act(*app);
        EXPECT_EQ(app->HasUnsavedChanges(), step.changed) << step.step;
    }
    ASSERT_TRUE(app->Close());
    EXPECT_FALSE(app->HasUnsavedChanges());
}

TEST_F(LumoraAppTest, OutputsSavedBesideTheSimulatedCutAreThoseSavedAfterIt)
{
    // Reads a whole file as bytes so that outputs can be compared exactly.
    const auto bytesOf = [](const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    };
    // EncodeBlock is called twice: first with nullptr to get the byte count used to size the
    // buffer, then again to fill that buffer.
    const auto blockOf = [](const rlfRelief& relief) {
        std::vector<std::uint8_t> block(relief.EncodeBlock(nullptr));
        relief.EncodeBlock(block.data());
        return block;
    };

    // This app is the reference. It calculates, then saves the toolpath and the project one after
    // the other; the run beside the cut must reproduce its bytes.
    auto after = ReadyApp();
    after->BuildPostProcessorList({});
    ASSERT_FALSE(after->PostProcessors().empty());
    const std::filesystem::path post = after->PostProcessors().front().path;
    ASSERT_TRUE(after->Calculate());
    ASSERT_TRUE(after->SaveToolpath(post, PathOf("after.nc")));
    ASSERT_TRUE(after->Document()->WriteProject(PathOf("after.lmr")));

    auto app = ReadyApp();
    int runs = 0;
    std::vector<LumoraStatus> changes;
    // The callback runs while the simulated cut is still going. runs counts the calls, and the
    // lambda returns whether both saves succeeded.
    const LumoraResult calculated = app->CalculateBeside(true, [&] {
        ++runs;
        // The cut runs meanwhile: changes wait for it, saves do not.
        EXPECT_TRUE(app->Document()->IsBusy());
        changes.push_back(app->Calculate().status);
        changes.push_back(app->Document()->SetJobSize(5.0, 5.0, utPoint2D(1.0, 1.0)).status);
        return app->SaveToolpath(post, PathOf("beside.nc")) && app->Document()->WriteProject(PathOf("beside.lmr"));
    });
    ASSERT_TRUE(calculated);
    EXPECT_EQ(runs, 1);
    // Calculate and SetJobSize are both refused as Busy during the cut, while the saves made in
    // the same callback go through.
    EXPECT_EQ(changes, std::vector<LumoraStatus>(2, LumoraStatus::Busy));
    EXPECT_FALSE(app->Document()->IsBusy());
    // After the cut ends the document is no longer busy, and the project saved beside it left the
    // document unmodified.
    EXPECT_FALSE(app->Document()->IsModified());
    EXPECT_EQ(bytesOf(PathOf("beside.nc")), bytesOf(PathOf("after.nc")));
    EXPECT_EQ(blockOf(*app->Document()->PreviewRelief()), blockOf(*after->Document()->PreviewRelief()));
    auto reopened = NewApp();
    ASSERT_TRUE(reopened->Open(PathOf("beside.lmr"), false));
    // The reopened project is compared with the reference by raw move bytes and relief blocks,
    // which shows that the save beside the cut wrote the finished toolpath and relief.
    EXPECT_EQ(reopened->Document()->Toolpath()->Moves().Bytes(), after->Document()->Toolpath()->Moves().Bytes());
    EXPECT_EQ(blockOf(*reopened->Document()->Relief()), blockOf(*after->Document()->Relief()));

    // Outside a calculation beside it, the cut keeps saves waiting as before.
    EXPECT_FALSE(app->Document()->IsBusyForSaving());

    // A beside that fails cancels the cut; the calculation still ends with its toolpath whole.
    const LumoraResult stopped = app->CalculateBeside(true, [] { return false; });
    EXPECT_TRUE(stopped);
    // Even when the callback returns false, the toolpath matches the reference's moves byte for
    // byte.
    EXPECT_EQ(app->Document()->Toolpath()->Moves().Bytes(), after->Document()->Toolpath()->Moves().Bytes());

    // A calculation that is refused runs nothing beside it.
    app->Carving().carvingDepth = 0.0;
    // A depth of 0 makes Calculate refuse. If the callback ran it would return true and raise
    // runs, so runs staying at 1 shows it was never called.
    EXPECT_FALSE(app->CalculateBeside(true, [&] { return ++runs > 0; }));
    EXPECT_EQ(runs, 1);
}

TEST_F(LumoraAppTest, ANewJobSetUpBeforeItsPictureIsTheJobThePictureOpensOn)
{
    auto app = NewApp();
    ASSERT_TRUE(app->Open(WritePicture("old.png", 100, 100)));
    app->Carving().carvingDepth = 1.5;
    app->Carving().safeZ = 5.0;

    // New Job: an 8 x 6 inch board 0.75 thick, zero at its centre, the numbers relabelled as inches.
    ASSERT_TRUE(app->StartNewJob());
    // StartNewJob closes the open picture, leaving no document.
    EXPECT_EQ(app->Document(), nullptr);
    mcMaterialBlock board = app->Material();
    ASSERT_TRUE(board.InMM());
    // Passing false as the first argument relabels 8, 6 and 0.75 as inches without converting
    // them, and places the XY origin at the board's centre.
    ASSERT_TRUE(board.Set(false, 8.0, 6.0, 0.75, mcXYOrigin::Centre, {0, 0}, true));
    ASSERT_TRUE(app->ApplyMaterialSetup(board, true));

    // The picture fills as much of the board as it can without distortion.
    ASSERT_TRUE(app->Open(WritePicture("wide.png", 400, 200)));
    // A 400 x 200 picture is 2:1. On an 8 x 6 board the width is the limit, so the job becomes 8 x
    // 4, and the centre origin puts minX at -4.
    const mcMaterialBlock& job = app->Material();
    EXPECT_FALSE(job.InMM());
    EXPECT_DOUBLE_EQ(job.Width(), 8.0);
    EXPECT_DOUBLE_EQ(job.Height(), 4.0);
    EXPECT_DOUBLE_EQ(job.Thickness(), 0.75);
    EXPECT_EQ(job.XYOrigin(), mcXYOrigin::Centre);
    EXPECT_DOUBLE_EQ(job.Box().minX, -4.0);
    // 0.03937007874 is 1/25.4, the number of inches in a millimetre, so 1.5 mm becomes about 0.059
    // in.
    EXPECT_DOUBLE_EQ(app->Carving().carvingDepth, 1.5 * 0.03937007874); // converted once
    EXPECT_DOUBLE_EQ(app->Carving().safeZ, 5.0 * 0.03937007874);
    // Opening onto the prepared job does not count as an unsaved change.
    EXPECT_FALSE(app->HasUnsavedChanges());

    // The next picture opens on the board remembered for new files, at its resolution: the new job is used up.
    ASSERT_TRUE(app->Open(WritePicture("next.png", 400, 200)));
    EXPECT_FALSE(app->Material().InMM());
    // 2.0 in across 400 pixels is 200 pixels per inch, on the inch block remembered for new files.
    EXPECT_NEAR(app->Material().Width(), 2.0, 1e-9);
    // The block stays in inches, so the depth is not converted a second time.
    EXPECT_DOUBLE_EQ(app->Carving().carvingDepth, 1.5 * 0.03937007874);

    // A picture that opens on a block in other units takes the carving lengths along.
    settings.WriteInt("NewFileMaterialBlock", "InMM", 1);
    ASSERT_TRUE(app->Open(PathOf("next.png")));
    EXPECT_TRUE(app->Material().InMM());
    // Storing millimetres for new files makes the next open convert depth and safe Z back to 1.5
    // and 5.0, within rounding.
    EXPECT_NEAR(app->Carving().carvingDepth, 1.5, 1e-9);
    EXPECT_NEAR(app->Carving().safeZ, 5.0, 1e-9);
}

TEST_F(LumoraAppTest, TheHomeAndGapOfTheHomeAndSafeZSetupReachTheToolpathFile)
{
    // The home setup uses a gap of 7 and a home at (3, 4, 9). When the carving safe Z is raised to
    // 12 afterwards, the header is expected to lift both safe Z and home Z to 12.
    const struct {
        const char* name;
        double gapInCarving; // the clearance gap typed in the carving parameters afterwards, or 0
        const char* header;
    } cases[] = {
        {"as set", 0.0, "(Safe Z 7.000, home X 3.000 Y 4.000 Z 9.000)"},
        {"a gap above the home", 12.0, "(Safe Z 12.000, home X 3.000 Y 4.000 Z 12.000)"},
    };
    for (const auto& c : cases) {
        ResetSettings();
        auto app = ReadyApp();
        app->BuildPostProcessorList({});
        const std::vector<mcPostProcessorEntry>& posts = app->PostProcessors();
        // The GRBL millimetre definition is picked by file name so the header line being searched
        // for is known.
        const auto grbl = std::find_if(posts.begin(), posts.end(), [](const mcPostProcessorEntry& post) {
            return post.path.filename() == "GRBL_mm.pp";
        });
        ASSERT_NE(grbl, posts.end());
        ASSERT_TRUE(app->ApplyHomeAndSafeZ(true, 19.0, 7.0, {3.0, 4.0, 9.0}).result) << c.name;
        if (c.gapInCarving > 0.0)
            app->Carving().safeZ = c.gapInCarving;
        ASSERT_TRUE(app->Calculate(false)) << c.name;
        ASSERT_TRUE(app->SaveToolpath(grbl->path, PathOf("home.nc"))) << c.name;
        std::stringstream written;
        // The whole output is read into a string; on failure only its first 400 characters are
        // printed.
        written << std::ifstream(PathOf("home.nc")).rdbuf();
        EXPECT_NE(written.str().find(c.header), std::string::npos) << c.name << "\n" << written.str().substr(0, 400);
    }
}

TEST_F(LumoraAppTest, ApplyingTheMaterialSetupSetsTheJobSizeTheDpiAndTheDepthsUnits)
{
    // 2000 pixels over 10 in is 200 dpi, and 254 mm is also 10 in, so also 200. An empty block and
    // zero pixels both fall back to 200.
    const struct {
        int pixelsX, pixelsY;
        bool inMM;
        double width, height;
        double dpi;
    } dpiCases[] = {
        {2000, 1000, false, 10.0, 5.0, 200.0},
        {2000, 1000, true, 254.0, 127.0, 200.0},
        {400, 200, true, 0.0, 0.0, 200.0}, // an empty block keeps the default
        {0, 0, false, 2.0, 1.0, 200.0},
    };
    for (const auto& c : dpiCases) {
        mcMaterialBlock block;
        // A zero width leaves the block default-constructed, which is the empty-block case.
        if (c.width > 0.0) {
            ASSERT_TRUE(block.Set(c.inMM, c.width, c.height, 1.0, mcXYOrigin::LowerLeft, {0, 0}, true));
        }
        EXPECT_NEAR(LumoraApp::PictureDpi(c.pixelsX, c.pixelsY, block), c.dpi, 1e-6) << c.pixelsX << " " << c.width;
    }

    auto app = NewApp();
    ASSERT_TRUE(app->Open(WritePicture("p.png", 400, 200)));
    app->Carving().carvingDepth = 0.5;
    mcMaterialBlock block = app->Material();
    // SetUnits(false, true) switches the block to inches. Applying it converts the 0.5 mm depth
    // once, to 0.5/25.4 in.
    block.SetUnits(false, true);
    ASSERT_TRUE(block.Set(false, 4.0, 2.0, 0.75, mcXYOrigin::Centre, {0, 0}, true));
    ASSERT_TRUE(app->ApplyMaterialSetup(block, true));
    EXPECT_DOUBLE_EQ(app->Carving().carvingDepth, 0.5 * 0.03937007874);
    // 400 pixels over 4 in stores 100 DPI as the default, and InMM is stored as 0 for new files.
    EXPECT_NEAR(GetProfileDouble(settings, "Defaults", "DPI", 0.0), 100.0, 1e-9);
    EXPECT_EQ(settings.ReadInt("NewFileMaterialBlock", "InMM", -1), 0);
    const rlfRelief& relief = *app->Document()->Relief();
    EXPECT_FLOAT_EQ(relief.SizeX(), 4.0f);
    // A centre origin on a 4 x 2 block puts the relief origin at (-2, -1).
    EXPECT_FLOAT_EQ(relief.OriginX(), -2.0f);
    EXPECT_FLOAT_EQ(relief.OriginY(), -1.0f);
    EXPECT_TRUE(app->Document()->SizeConfirmed());

    // Switching twice converts nothing.
    ASSERT_TRUE(app->ApplyMaterialSetup(block, false));
    EXPECT_DOUBLE_EQ(app->Carving().carvingDepth, 0.5 * 0.03937007874);
}

TEST_F(LumoraAppTest, TheJobSizeOfAPictureFollowsWhicheverSizeIsGiven)
{
    // This size is returned unchanged when no width, height or dpi is given.
    const LumoraApp::JobSize current{7.0, 9.0};
    const struct {
        std::optional<double> width, height, dpi;
        bool inMM;
        double expectedWidth, expectedHeight;
    } cases[] = {
        {100.0, {}, {}, true, 100.0, 50.0},
        {{}, 30.0, {}, true, 60.0, 30.0},
        {{}, {}, 200.0, true, 50.8, 25.4},
        {{}, {}, 200.0, false, 2.0, 1.0},
        {{}, {}, {}, true, 7.0, 9.0},
    };
    // For 400 x 200 pixels: a width of 100 gives a height of 50, and a height of 30 gives a width
    // of 60. 200 dpi gives 2 x 1 in, or 50.8 x 25.4 mm. With nothing given, the current 7 x 9 is
    // kept even though it is not 2:1.
    for (const auto& c : cases) {
        const LumoraApp::JobSize size = LumoraApp::JobSizeOfPicture(400, 200, c.inMM, c.width, c.height, c.dpi, current);
        EXPECT_NEAR(size.width, c.expectedWidth, 1e-9);
        EXPECT_NEAR(size.height, c.expectedHeight, 1e-9);
    }
}

TEST_F(LumoraAppTest, HomeAndSafeZAreCheckedCorrectedAndKept)
{
    // Zero thickness and zero gap are each refused with their own message. With home Z off the
    // surface, 0.5 lies below safe Z at 0.75 + 0.2 = 0.95, so it is raised to 0.95 with a warning.
    // A home at the gap on the surface is accepted. A gap of 1e308 and a NaN home Z are out of
    // range.
    const struct {
        const char* name;
        bool onSurface;
        double thickness, gap, homeZ;
        LumoraStatus status;
        const char* message;
        double finalHomeZ;
    } cases[] = {
        {"both zero", true, 0.0, 0.0, 1.0, LumoraStatus::Invalid, "The material thickness must be greater than zero", 0},
        {"no gap", true, 0.75, 0.0, 1.0, LumoraStatus::Invalid, "The \"Rapid clearance gap\" must be greater than zero", 0},
        {"home below safe Z at the bed", false, 0.75, 0.2, 0.5, LumoraStatus::Done,
         "The Home Z position is below the safe z height\r\nMoving Home Z to same height as Safe Z", 0.95},
        {"home at safe Z on the surface", true, 0.75, 0.2, 0.2, LumoraStatus::Done, "", 0.2},
        {"gap far above any machine", true, 0.75, 1e308, 1.0, LumoraStatus::Invalid,
         LumoraApp::kPositionOutOfRangeTextMM, 0},
        {"home Z that is not a number", true, 0.75, 0.2, std::nan(""), LumoraStatus::Invalid,
         LumoraApp::kPositionOutOfRangeTextMM, 0},
    };
    for (const auto& c : cases) {
        auto app = NewApp();
        const LumoraApp::PositionSetupResult outcome = app->ApplyHomeAndSafeZ(c.onSurface, c.thickness, c.gap, {1, 2, c.homeZ});
        EXPECT_EQ(outcome.result.status, c.status) << c.name;
        EXPECT_EQ(outcome.result.message, c.message) << c.name;
        if (c.status == LumoraStatus::Done) {
            EXPECT_NEAR(app->Position().homeZ, c.finalHomeZ, 1e-6) << c.name;
            // The final home Z is also stored under Material/HomeZ.
            EXPECT_NEAR(GetProfileDouble(settings, "Material", "HomeZ", 0.0), c.finalHomeZ, 1e-6) << c.name;
            EXPECT_EQ(app->Material().ZOriginOnSurface(), c.onSurface) << c.name;
        }
    }

    // A toolpath hears that it must be recalculated when the safe height moves.
    auto app = ReadyApp();
    ASSERT_TRUE(app->Calculate());
    const double gap = app->Carving().safeZ;
    // Confirming the same gap and home gives no toolpath warning. Raising the gap after a
    // calculation warns that the toolpath must be recalculated.
    const auto unchanged = app->ApplyHomeAndSafeZ(true, 19.0, gap, app->HomePoint());
    EXPECT_TRUE(unchanged.toolpathWarning.Empty());
    const auto moved = app->ApplyHomeAndSafeZ(true, 19.0, gap + 1.0, {0, 0, 100});
    EXPECT_EQ(moved.toolpathWarning.heading, "Material Setup values changed ...");
    EXPECT_NE(moved.toolpathWarning.body.find("recalculated"), std::string::npos);
}

TEST_F(LumoraAppTest, SavingTheToolpathReportsEveryFailure)
{
    auto app = NewApp();
    app->BuildPostProcessorList({});
    ASSERT_FALSE(app->PostProcessors().empty());
    const std::filesystem::path definition = app->PostProcessors().front().path;
    // With no document, the save check and SaveToolpath both report No Toolpaths, and both time
    // texts are a single space.
    EXPECT_EQ(app->CheckToolpathCanBeSaved(), std::optional<std::string>("No Toolpaths"));
    EXPECT_EQ(app->SaveToolpath(definition, PathOf("x.nc")).message, "No Toolpaths");
    EXPECT_EQ(app->MachiningTimeText(), " ");
    EXPECT_EQ(app->MachiningTimeSummary().list, " ");

    app = ReadyApp();
    ASSERT_TRUE(app->Calculate());
    EXPECT_EQ(app->CheckToolpathCanBeSaved(), std::nullopt);

    // A definition file holding nonsense makes initialising the post processor fail.
    std::ofstream(PathOf("broken.pp")) << "this is no definition\n";
    const LumoraResult broken = app->SaveToolpath(PathOf("broken.pp"), PathOf("x.nc"));
    EXPECT_EQ(broken.status, LumoraStatus::Failed);
    EXPECT_EQ(broken.message, "ERROR: failed to initialise post processor");

    // A path inside a missing folder fails, and the message names that path.
    const LumoraResult unwritable = app->SaveToolpath(definition, PathOf("no/such/folder/x.nc"));
    EXPECT_EQ(unwritable.status, LumoraStatus::Failed);
    EXPECT_NE(unwritable.message.find("no/such/folder/x.nc"), std::string::npos);

    ASSERT_TRUE(app->SaveToolpath(definition, PathOf("x.nc")));
    std::stringstream written;
    written << std::ifstream(PathOf("x.nc")).rdbuf();
    EXPECT_GT(written.str().size(), 1000u);

    // The summary list holds one entry, the name line followed by the indented duration, and its
    // total equals that same duration.
    const int seconds = app->MachiningTime();
    EXPECT_GT(seconds, 0);
    EXPECT_EQ(app->MachiningTimeText(), MachiningTimeText(seconds));
    EXPECT_EQ(app->MachiningTimeSummary().list, "Lumora\r\n      " + FormatDuration(seconds) + "\r\n");
    EXPECT_EQ(app->MachiningTimeSummary().total, FormatDuration(seconds));
}

TEST_F(LumoraAppTest, ThePathVariablesNameTheFileTheUserChose)
{
    auto app = ReadyApp();
    ASSERT_TRUE(app->Calculate());
    // A minimal definition whose header writes the four path variables separated by bars.
    std::ofstream(PathOf("paths.pp")) << "POST_NAME = \"Paths\"\nFILE_EXTENSION = \"nc\"\nUNITS = \"MM\"\n"
                                         "LINE_ENDING = \"[10]\"\nbegin HEADER\n"
                                         "\"[PATHNAME]|[TP_DIR]|[TP_FILENAME]|[TP_EXT]\"\nbegin FEED_MOVE\n\"G1\"\n";
    const std::filesystem::path output = PathOf("sign.top.nc");
    const auto firstLine = [](const std::filesystem::path& path) {
        std::string line;
        std::getline(std::ifstream(path), line);
        return line;
    };
    ASSERT_TRUE(app->SaveToolpath(PathOf("paths.pp"), output));
    // For sign.top.nc, only the last extension is split off: the file name variable is sign.top
    // and the extension keeps its dot.
    EXPECT_EQ(firstLine(output), output.string() + "|" + output.parent_path().string() + "|sign.top|.nc");
    // An output that is no file, such as standard output, names nothing.
    ASSERT_TRUE(app->SaveToolpath(PathOf("paths.pp"), output, {}, false, nullptr, std::filesystem::path()));
    // An empty path as the last argument leaves all four variables empty, even though the program
    // still goes to output.
    EXPECT_EQ(firstLine(output), "|||");
}

// The move list with the end of the feed record at `index` (counting feed records only) moved to `z`.
mcMoveList WithFeedAt(const mcMoveList& moves, std::size_t index, float z)
{
    // Records are copied, then the end Z of the index-th feed is changed. feeds++ compares before
    // it increments, so index 0 is the first feed.
    std::vector<mcMoveRecord> records(moves.begin(), moves.end());
    std::size_t feeds = 0;
    for (mcMoveRecord& record : records)
        if (record.kind == mcMoveRecord::kFeed && feeds++ == index)
            record.end.z = z;
    // Two passes: a counting writer finds the byte size, then a writer over a buffer of that size
    // encodes the records, and the list is rebuilt from those bytes.
    mcMoveWriter counter;
    for (const mcMoveRecord& record : records)
        counter.Write(record.kind, record.start, record.end);
    std::vector<std::uint8_t> bytes(counter.ByteCount());
    mcMoveWriter writer(bytes);
    for (const mcMoveRecord& record : records)
        writer.Write(record.kind, record.start, record.end);
    return *mcMoveList::FromBytes(std::move(bytes));
}

TEST_F(LumoraAppTest, ARefusedMoveSendsNothingToAPipe)
{
    auto app = ReadyApp();
    ASSERT_TRUE(app->Calculate());
    mcToolpath& toolpath = *app->Document()->Toolpath();
    // Halfway through the program, a cut through the bottom of the 19 mm block.
    const auto feeds = std::count_if(toolpath.Moves().begin(), toolpath.Moves().end(),
                                     [](const mcMoveRecord& record) { return record.kind == mcMoveRecord::kFeed; });
    // At least 11 feeds are required so that the middle feed lies inside the program; -100 is far
    // below the bottom of the 19 mm block.
    ASSERT_GT(feeds, 10);
    toolpath.SetMoves(WithFeedAt(toolpath.Moves(), static_cast<std::size_t>(feeds / 2), -100.0f));
    app->BuildPostProcessorList({});
    const std::filesystem::path pipe = PathOf("machine");
    // The output is a named pipe, so anything the save writes reaches the reader thread.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

    // The machine's end of the pipe, open before the program is sent and read until it is done.
    const int machine = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(machine, 0);
    std::atomic<bool> sent{false};
    std::size_t received = 0;
    std::thread reader([&] {
        char buffer[4096];
        for (bool last = false; !last;) {
            // sent is read before draining, so after it turns true one more full drain runs and
            // catches any bytes written before the flag changed.
            last = sent;
            for (ssize_t n; (n = read(machine, buffer, sizeof buffer)) > 0;)
                received += static_cast<std::size_t>(n);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const LumoraResult saved = app->SaveToolpath(app->PostProcessors().front().path, pipe);
    sent = true;
    reader.join();
    close(machine);
    EXPECT_EQ(saved.status, LumoraStatus::Failed);
    EXPECT_NE(saved.message.find("Nothing was written"), std::string::npos) << saved.message;
    EXPECT_NE(saved.message.find("Z-100.0"), std::string::npos) << saved.message;
    // Zero bytes received shows that the out-of-range move was refused before any of the program
    // went to the pipe.
    EXPECT_EQ(received, 0u);
}

TEST_F(LumoraAppTest, SmallPicturesCarveAndSaveAtAnyAngle)
{
    // Raster lines start just outside the picture; where a start rounds to an edge cell it must not
    // become a point of the toolpath.
    const struct {
        int width;
        int height;
    } pictures[] = {{60, 40}, {37, 50}, {20, 13}};
    for (const auto& picture : pictures) {
        auto app = NewApp();
        ASSERT_TRUE(app->Open(WritePicture("small.png", picture.width, picture.height)));
        mcMaterialBlock block = app->Material();
        // The height follows the pixel aspect from a 30 mm width: 60 x 40 gives 20 mm, 37 x 50
        // gives 40.54 mm, and 20 x 13 gives 19.5 mm.
        ASSERT_TRUE(block.Set(true, 30.0, 30.0 * picture.height / picture.width, 19.0, mcXYOrigin::LowerLeft, {0, 0}, true));
        ASSERT_TRUE(app->ApplyMaterialSetup(block, false));
        app->BuildPostProcessorList({});
        CarvingParameters& carving = app->Carving();
        carving.currentTool = ToolDatabase::MakeVBit(60.0, 3.0, true);
        carving.carvingDepth = 0.35;
        carving.safeZ = 5.0;
        // Every rapid and feed end is expected inside the material box within 0.001 at each angle,
        // and the save must succeed.
        for (const double angle : {0.0, 30.0, 45.0, 60.0, 90.0}) {
            SCOPED_TRACE(std::to_string(picture.width) + " x " + std::to_string(picture.height) + " px at "
                         + std::to_string(angle) + " degrees");
            carving.rasterAngle = angle;
            ASSERT_TRUE(app->Calculate());
            const utBox3D& box = app->Material().Box();
            for (const mcMoveRecord& record : app->Document()->Toolpath()->Moves()) {
                if (record.kind != mcMoveRecord::kRapid && record.kind != mcMoveRecord::kFeed)
                    continue;
                EXPECT_TRUE(record.end.x >= box.minX - 1e-3 && record.end.x <= box.maxX + 1e-3
                            && record.end.y >= box.minY - 1e-3 && record.end.y <= box.maxY + 1e-3)
                    << record.end.x << " " << record.end.y;
            }
            const LumoraResult saved = app->SaveToolpath(app->PostProcessors().front().path, PathOf("small.nc"));
            EXPECT_TRUE(saved) << saved.message;
        }
    }
}

TEST_F(LumoraAppTest, AnInterruptedOrReadOnlySaveLeavesThePreviousFile)
{
    auto app = ReadyApp();
    ASSERT_TRUE(app->Calculate());
    app->BuildPostProcessorList({});
    const std::filesystem::path definition = app->PostProcessors().front().path;
    const std::filesystem::path output = PathOf("job.nc");
    const auto read = [&output] {
        std::stringstream text;
        text << std::ifstream(output).rdbuf();
        return text.str();
    };
    std::ofstream(output) << "the previous program\n";

    // While the host reports an interrupt, both saves return Cancelled, no project file appears
    // and the previous program stays.
    host.interrupted = true;
    EXPECT_EQ(app->SaveToolpath(definition, output).status, LumoraStatus::Cancelled);
    EXPECT_EQ(app->SaveProject(PathOf("job.lmr")).status, LumoraStatus::Cancelled);
    EXPECT_FALSE(std::filesystem::exists(PathOf("job.lmr")));
    host.interrupted = false;
    EXPECT_EQ(read(), "the previous program\n");

    // An owner-read-only file makes a plain save return ReadOnly. Passing true as the fourth
    // argument writes over it, and the read-only permission is kept.
    std::filesystem::permissions(output, std::filesystem::perms::owner_read);
    const LumoraResult refused = app->SaveToolpath(definition, output);
    EXPECT_EQ(refused.status, LumoraStatus::ReadOnly);
    EXPECT_NE(refused.message.find("read-only"), std::string::npos);
    EXPECT_EQ(read(), "the previous program\n");
    ASSERT_TRUE(app->SaveToolpath(definition, output, {}, true));
    EXPECT_GT(read().size(), 1000u);
    EXPECT_EQ(std::filesystem::status(output).permissions(), std::filesystem::perms::owner_read);
    // After the saves, no file with .job. in its name is left in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path().toStdString()))
        EXPECT_EQ(entry.path().filename().string().find(".job."), std::string::npos) << entry.path();
}

TEST_F(LumoraAppTest, JobsPastTheWorkLimitsAreRefusedBeforeAnyWork)
{
    // A million-pixel photograph over 250 mm, cross-hatched at one line per pixel, is carved.
    const CarvingWork photo = CarvingWork::Estimate(1000, 1000, 250.0, 250.0, 0.25, true, 2);
    EXPECT_EQ(photo.Refusal(), std::nullopt);
    EXPECT_NEAR(photo.Points(), 2e6, 0.01e6);
    EXPECT_NEAR(photo.Lines(), 2 * 250.0 * std::sqrt(2.0) / 0.25, 10.0);
    // A spacing of 0.0006 and a job 1e7 by 5e6 are too large to carve; 10000 x 10000 pixels is too
    // large to preview.
    const struct {
        const char* name;
        CarvingWork work;
        const char* words;
    } refused[] = {
        {"lines 0.01 % of a 6 mm groove apart", CarvingWork::Estimate(1000, 1000, 250.0, 250.0, 0.0006, false, 1),
         "too large to carve"},
        {"a job ten kilometres wide", CarvingWork::Estimate(1000, 500, 1e7, 5e6, 6.0, false, 1), "too large to carve"},
        {"a preview of 400 million cells", CarvingWork::Estimate(10000, 10000, 250.0, 250.0, 6.0, false, 2),
         "too large to preview"},
    };
    for (const auto& c : refused) {
        const std::optional<std::string> refusal = c.work.Refusal();
        ASSERT_TRUE(refusal) << c.name;
        EXPECT_NE(refusal->find(c.words), std::string::npos) << c.name << ": " << *refusal;
    }

    // The document refuses such a job before it makes anything.
    auto app = ReadyApp();
    app->Carving().stepoverPercent = 10.0;
    app->Carving().currentTool = ToolDatabase::MakeVBit(60.0, 6.0, true);
    mcMaterialBlock block = app->Material();
    // A 9000 mm square block at 10 % stepover with cross hatch lies past the carving limit.
    ASSERT_TRUE(block.Set(true, 9000.0, 9000.0, 19.0, mcXYOrigin::LowerLeft, {0, 0}, true));
    ASSERT_TRUE(app->ApplyMaterialSetup(block, false));
    host.progressTexts.clear();
    app->Carving().carvingDepth = 1.0;
    app->Carving().crossHatch = true;
    // The document's Calculate is called directly. Its refusal leaves no progress text and no
    // preview relief.
    const LumoraResult result = app->Document()->Calculate(app->Carving().currentTool.get(), {0, 0, 5});
    EXPECT_EQ(result.status, LumoraStatus::Invalid);
    EXPECT_NE(result.message.find("too large to carve"), std::string::npos) << result.message;
    EXPECT_TRUE(host.progressTexts.empty());
    EXPECT_EQ(app->Document()->PreviewRelief(), nullptr);
}

TEST_F(LumoraAppTest, AToolpathThatCannotBeWrittenWholeLeavesThePreviousFile)
{
    auto app = ReadyApp();
    ASSERT_TRUE(app->Calculate());
    app->BuildPostProcessorList({});
    const std::filesystem::path definition = app->PostProcessors().front().path;
    const std::filesystem::path output = PathOf("job.nc");
    std::ofstream(output) << "the previous program\n";
    {
        // FileSizeLimit(256) caps file size within its scope, below the program's size, so the
        // write fails; the old content stays and no .job.nc leftover remains.
        const FileSizeLimit fullDisk(256); // the program is larger
        const LumoraResult saved = app->SaveToolpath(definition, output);
        EXPECT_EQ(saved.status, LumoraStatus::Failed);
    }
    std::stringstream kept;
    kept << std::ifstream(output).rdbuf();
    EXPECT_EQ(kept.str(), "the previous program\n");
    for (const auto& entry : std::filesystem::directory_iterator(folder.path().toStdString()))
        EXPECT_EQ(entry.path().filename().string().find(".job.nc"), std::string::npos) << entry.path();
}

TEST_F(LumoraAppTest, NamesThatAreNotUtf8WorkFromThePictureToTheToolpathAndTheProject)
{
    // Latin-1 bytes, as old drives and shares hold them.
    const std::filesystem::path place = PathOf("") / "d\xe9j\xe0";
    ASSERT_TRUE(std::filesystem::create_directory(place));
    const std::filesystem::path picture = place / "photo_\xe9.png";
    // The picture is written under a plain name, then moved into the folder whose name is not
    // UTF-8.
    std::filesystem::rename(WritePicture("p.png", 120, 80), picture);
    {
        auto app = NewApp();
        ASSERT_TRUE(app->Open(picture));
        CarvingParameters& carving = app->Carving();
        carving.currentTool = ToolDatabase::MakeVBit(60.0, 6.0, true);
        carving.carvingDepth = 1.0;
        carving.safeZ = 5.0;
        ASSERT_TRUE(app->Calculate());
        app->BuildPostProcessorList({});
        ASSERT_TRUE(app->SaveToolpath(app->PostProcessors().front().path, place / "job_\xe9.nc"));
        ASSERT_TRUE(app->Document()->WriteProject(place / "job_\xe9.lmr"));
    }
    EXPECT_GT(std::filesystem::file_size(place / "job_\xe9.nc"), 1000u);
    auto app = NewApp();
    ASSERT_TRUE(app->Open(place / "job_\xe9.lmr"));
    // The picture width of 120 and the toolpath survive the round trip through the project.
    EXPECT_EQ(app->Document()->PictureWidth(), 120);
    ASSERT_NE(app->Document()->Toolpath(), nullptr);
    std::filesystem::remove_all(place); // Qt's removal of the test folder misses such names
}

TEST_F(LumoraAppTest, APictureThatCannotBeReadIsRefusedWithTheReason)
{
    const std::filesystem::path whole = WritePicture("whole.png", 100, 100);
    const auto size = std::filesystem::file_size(whole);
    // Cutting the PNG to half its size makes it unreadable; the message names the path and the
    // reason.
    std::filesystem::resize_file(whole, size / 2);
    auto app = NewApp();
    const LumoraResult opened = app->Open(whole);
    EXPECT_EQ(opened.status, LumoraStatus::Failed);
    EXPECT_EQ(opened.message,
              "Cannot read the picture \"" + whole.string() + "\": the picture is damaged or incomplete.");
    EXPECT_EQ(app->Document(), nullptr);
}

TEST_F(LumoraAppTest, AnEmptyPostProcessorListIsAnInternalErrorOnlyWhenToolNumbersAreChecked)
{
    // With OutputVisibleToolpaths on and no post list built yet, the check reports an internal
    // error; once the list is built the check passes.
    WriteProfileBool(settings, "Toolpaths", "OutputVisibleToolpaths", true);
    auto app = ReadyApp();
    ASSERT_TRUE(app->Calculate());
    EXPECT_EQ(app->CheckToolpathCanBeSaved(), std::optional<std::string>("Internal Error - no post selected"));
    app->BuildPostProcessorList({});
    EXPECT_EQ(app->CheckToolpathCanBeSaved(), std::nullopt);
}

TEST_F(LumoraAppTest, WithoutAStoredChoiceTheFirstDefinitionInTheJobsUnitsIsSelected)
{
    // Without a stored index, the first definition in the job's units is chosen. A stored index of
    // 2 wins whatever the units.
    const struct {
        bool jobInMM;
        std::optional<int> stored;
        const char* selected;
    } cases[] = {
        {true, std::nullopt, "GRBL (mm)"},
        {false, std::nullopt, "GRBL (inch)"},
        {true, 2, "LinuxCNC (inch)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        ResetSettings();
        settings.WriteInt("NewFileMaterialBlock", "InMM", c.jobInMM ? 1 : 0);
        if (c.stored)
            settings.WriteInt("Toolpaths", "DefaultPP_Index", *c.stored);
        auto app = NewApp();
        app->BuildPostProcessorList({});
        const int selected = app->SelectedPostIndex();
        ASSERT_GE(selected, 0);
        ASSERT_LT(selected, static_cast<int>(app->PostProcessors().size()));
        EXPECT_EQ(app->PostProcessors()[static_cast<std::size_t>(selected)].name, c.selected);
        // Saving remembers the choice the user saw.
        app->SaveToolpathSettings();
        EXPECT_EQ(settings.ReadInt("Toolpaths", "DefaultPP_Index", -1), selected);
    }
}

TEST_F(LumoraAppTest, RecentFileListKeepsOrderAndCapacity)
{
    RecentFileList list;
    // Six adds, with /c added twice, keep four entries: /c moves to the front and /a is dropped.
    for (const char* path : {"/a", "/b", "/c", "/d", "/e", "/c"})
        list.Add(path);
    EXPECT_EQ(list.Paths(), (std::vector<std::filesystem::path>{"/c", "/e", "/d", "/b"}));
    list.Save(settings);
    // File1 holds the newest entry.
    EXPECT_EQ(settings.ReadText("Recent File List", "File1", ""), "/c");
    list.Remove("/e");
    list.Save(settings);
    RecentFileList reloaded;
    // A new list loads the three entries that remain after /e was removed.
    reloaded.Load(settings);
    EXPECT_EQ(reloaded.Paths(), (std::vector<std::filesystem::path>{"/c", "/d", "/b"}));
}

} // namespace
