/*
 * Tests the live preview, a job that LumoraDoc::MakeLivePreviewJob makes and a JobRunner runs,
 * against the Calculate path. Each Carving builds its own document over settings, material,
 * parameters and preview settings that the test keeps changing afterwards. Most checks run a live
 * document and a reference document with the same changes and compare toolpath bytes and relief
 * cells exactly. The later tests drive LumoraApp instead. They check that refusals come back as
 * text, that other jobs replace a running preview, that requests for parameters already previewed
 * start no run, and that the toolpath Calculate took is reused when the preview is asked for
 * again.
 */
#include "TestDocHost.hpp"
#include "WaitUntil.hpp"

#include "app/CarvingParameters.hpp"
#include "app/JobRunner.hpp"
#include "app/LivePreviewJob.hpp"
#include "app/LumoraApp.hpp"
#include "app/LumoraDoc.hpp"
#include "app/ToolDatabase.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolpath.hpp"
#include "relief/rlfRelief.hpp"
#include "util/utMemorySettingsStore.hpp"
#include "util/utSettingsStore.hpp"
#include "view3d/v3dPreviewSettings.hpp"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The relief's size and heights, cell by cell.
std::vector<float> CellsOf(const rlfRelief& relief)
{
    // The first seven entries hold the grid counts, size, origin and Z offset, so two reliefs with
    // the same heights but placed differently still compare unequal.
    std::vector<float> cells{static_cast<float>(relief.Nx()), static_cast<float>(relief.Ny()), relief.SizeX(),
                             relief.SizeY(), relief.OriginX(), relief.OriginY(), relief.ZOffset()};
    // Rows in order with x fastest, so equal vectors mean equal cells at equal positions, compared
    // as exact floats.
    for (int y = 0; y < relief.Ny(); ++y)
        for (int x = 0; x < relief.Nx(); ++x)
            cells.push_back(relief.GetCell(x, y));
    return cells;
}

// One carving job: a document on 19 mm stock with a 60 degree V-bit, the picture's left quarter
// transparent so that the carving has holes.
struct Carving {
    // The millimetre units and 19 mm top are written to the store before the document is made from
    // it.
    explicit Carving(const std::filesystem::path& picture)
    {
        settings.WriteInt("NewFileMaterialBlock", "InMM", 1);
        WriteProfileDouble(settings, "NewFileMaterialBlock", "MaxZ", 19.0);
        doc = std::make_unique<LumoraDoc>(LumoraWorkspace{settings, material, carving, preview}, host);
        EXPECT_TRUE(doc->OpenPicture(picture));
        // The picked colour makes the holes the struct comment describes.
        EXPECT_TRUE(doc->PickTransparentColourAtCell(0, 0, false, 60));
        // These parameters are set after the document exists and still reach it, because the
        // workspace it was made from refers to these members.
        carving.carvingDepth = 1.0;
        carving.stepoverPercent = 100.0;
        carving.rasterAngle = 30.0;
        carving.safeZ = 5.0;
    }

    utMemorySettingsStore settings;
    mcMaterialBlock material;
    CarvingParameters carving{true};
    v3dPreviewSettings preview;
    TestDocHost host;
    // Declared last, so it is destroyed before the settings, material, parameters, preview
    // settings and host it was built from.
    std::unique_ptr<LumoraDoc> doc;
};

// Every test that opens this picture starts from the same input, so a live document and a
// reference document are comparable.
const std::filesystem::path kChelsea = std::filesystem::path(LUMORA_TEST_DATA) / "chelsea.png";
// The home point passed to every preview and calculation, 25 up on Z.
const utVector3D kHome(0, 0, 25);

class LivePreviewTest : public ::testing::Test {
protected:
    // Runs once for the whole suite and creates the Qt application only if none exists. argc and
    // argv are static because Qt keeps using them for as long as the application lives.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }

    // Starts the live preview of the job's parameters on the runner.
    static void StartLive(Carving& job, JobRunner& runner)
    {
        std::unique_ptr<Job> live;
        // A successful call can still leave live empty. The assertion below treats that as the
        // inputs being unchanged since the last preview.
        const LumoraResult made = job.doc->MakeLivePreviewJob(tool.get(), kHome, LumoraDoc::LiveView::Shown, false, live);
        ASSERT_TRUE(made) << made.message;
        ASSERT_TRUE(live) << "the inputs changed since the last preview";
        // Making a live preview job does not mark the document busy. The calculation job in a
        // later test does.
        ASSERT_FALSE(job.doc->IsBusy()) << "a live preview leaves the document free";
        runner.Start(std::move(live));
    }

    static void RunLive(Carving& job)
    {
        JobRunner runner;
        StartLive(job, runner);
        // The runner is local, so the wait must finish before it goes out of scope.
        ASSERT_TRUE(WaitUntil([&] { return !runner.IsActive(); }));
    }

    // The preview sizes the document showed, in order.
    static std::vector<int> PreviewWidthsShown(Carving& job)
    {
        std::vector<int> widths;
        job.host.onChange = [&widths, &job](unsigned changes) {
            // Only notifications that carry the preview flag and have a preview relief are
            // counted, so clearing the preview adds nothing.
            if ((changes & kPreviewChanged) && job.doc->PreviewRelief())
                widths.push_back(job.doc->PreviewRelief()->Nx());
        };
        return widths;
    }

    // One tool shared by every test. Documents get its raw pointer, so it must outlive them all.
    static inline std::unique_ptr<mcTool> tool = ToolDatabase::MakeVBit(60.0, 6.0, true);
};

// A parameter change and what it does to the carving parameters or the document.
struct ParameterChange {
    const char* name;
    std::function<void(Carving&)> apply;
};

TEST_F(LivePreviewTest, TheLivePreviewIsWhatCalculateMakesAndCalculateTakesIt)
{
    // Each change is applied the same way to both documents, and the first entry checks the plain
    // settings.
    const std::vector<ParameterChange> changes{
        {"as set", [](Carving&) {}},
        {"3 mm deep", [](Carving& c) { c.carving.carvingDepth = 3.0; }},
        {"140 % spacing", [](Carving& c) { c.carving.stepoverPercent = 140.0; }},
        {"angle 0", [](Carving& c) { c.carving.rasterAngle = 0.0; }},
        {"cross hatch", [](Carving& c) { c.carving.crossHatch = true; }},
        {"inverted", [](Carving& c) { c.carving.invert = true; }},
        {"contrast", [](Carving& c) { c.carving.contrastBoost = 60; }},
        {"clearance", [](Carving& c) { c.carving.safeZ = 2.5; }},
        {"preview at the picture's resolution", [](Carving& c) { c.doc->ToggleHighResPreview(); }},
        {"material surface not at zero", [](Carving& c) { c.material.SetZOriginOnSurface(false); }},
    };
    // Both documents are rebuilt for each change, so no preview or parameter carries over from the
    // change before.
    for (const ParameterChange& change : changes) {
        SCOPED_TRACE(change.name);
        Carving live(kChelsea);
        Carving reference(kChelsea);
        change.apply(live);
        change.apply(reference);

        RunLive(live);
        ASSERT_TRUE(live.doc->LivePreviewUpToDate());
        EXPECT_EQ(live.doc->ShownItem(), LumoraDoc::Shown::PreviewRelief);
        // The finished preview is held apart as LiveToolpath, and Toolpath stays empty until
        // Calculate runs.
        EXPECT_FALSE(live.doc->Toolpath()) << "the live toolpath waits for Calculate";
        const std::vector<std::uint8_t> liveMoves = live.doc->LiveToolpath()->Moves().Bytes();
        const std::vector<float> livePreview = CellsOf(*live.doc->PreviewRelief());

        // The reference never had a live preview, so this is a full calculation to compare
        // against.
        ASSERT_TRUE(reference.doc->Calculate(tool.get(), kHome));
        EXPECT_EQ(liveMoves, reference.doc->Toolpath()->Moves().Bytes());
        EXPECT_EQ(livePreview, CellsOf(*reference.doc->PreviewRelief()));

        // Calculate takes the live result as it is: no projection, no simulated cut.
        live.host.progressTexts.clear();
        ASSERT_TRUE(live.doc->Calculate(tool.get(), kHome));
        EXPECT_TRUE(live.host.progressTexts.empty());
        EXPECT_EQ(live.doc->Toolpath()->Moves().Bytes(), reference.doc->Toolpath()->Moves().Bytes());
        EXPECT_EQ(CellsOf(*live.doc->PreviewRelief()), CellsOf(*reference.doc->PreviewRelief()));
        // The relief Calculate keeps must match as well, not only the preview relief and the
        // moves.
        EXPECT_EQ(CellsOf(*live.doc->Relief()), CellsOf(*reference.doc->Relief()));
        EXPECT_TRUE(live.doc->CanShowStepFour());
    }
}

TEST_F(LivePreviewTest, CalculateComputesAgainWhenTheParametersChangedSinceThePreview)
{
    Carving job(kChelsea);
    RunLive(job);
    ASSERT_TRUE(job.doc->LivePreviewUpToDate());
    // Changing depth after the preview finished makes it stale, so Calculate must compute again.
    job.carving.carvingDepth = 2.0;
    job.host.progressTexts.clear();
    ASSERT_TRUE(job.doc->Calculate(tool.get(), kHome));
    EXPECT_EQ(job.host.progressTexts,
              (std::vector<std::string>{LumoraDoc::kCalculatingText, LumoraDoc::kSimulatingText}));

    Carving reference(kChelsea);
    reference.carving.carvingDepth = 2.0;
    ASSERT_TRUE(reference.doc->Calculate(tool.get(), kHome));
    EXPECT_EQ(job.doc->Toolpath()->Moves().Bytes(), reference.doc->Toolpath()->Moves().Bytes());
}

TEST_F(LivePreviewTest, OfABurstOfChangesOnlyTheLastIsShown)
{
    Carving job(kChelsea);
    const std::vector<int>& shown = PreviewWidthsShown(job);
    JobRunner runner;
    // Five jobs started back to back on one runner. Each depth differs, so StartLive gets a new
    // job every time.
    for (const double depth : {1.0, 1.5, 2.0, 2.5, 3.0}) {
        job.carving.carvingDepth = depth;
        StartLive(job, runner);
    }
    ASSERT_TRUE(WaitUntil([&] { return !runner.IsActive(); }));
    // Only one preview reached the document, and the toolpath check below shows it is the 3 mm
    // one.
    EXPECT_EQ(shown.size(), 1u);
    ASSERT_TRUE(job.doc->LivePreviewUpToDate());

    Carving reference(kChelsea);
    reference.carving.carvingDepth = 3.0;
    ASSERT_TRUE(reference.doc->Calculate(tool.get(), kHome));
    EXPECT_EQ(job.doc->LiveToolpath()->Moves().Bytes(), reference.doc->Toolpath()->Moves().Bytes());
}

TEST_F(LivePreviewTest, AChangeWhileAPreviewIsComputedCancelsIt)
{
    Carving job(kChelsea);
    const std::vector<int>& shown = PreviewWidthsShown(job);
    JobRunner runner;
    // Set by the handler once it has replaced the first preview, so the wait below can confirm a
    // replacement happened.
    bool replaced = false;
    // The projection of the first preview shows progress: the user changes the depth then.
    QObject::connect(&runner, &JobRunner::ProgressMoved, [&] {
        // std::exchange returns the old value and sets true, so only the first progress signal
        // starts a replacement. Later signals, including those of the replacement itself, return
        // here.
        if (std::exchange(replaced, true))
            return;
        job.carving.carvingDepth = 2.0;
        StartLive(job, runner);
    });
    StartLive(job, runner);
    ASSERT_TRUE(WaitUntil([&] { return !runner.IsActive(); }));
    ASSERT_TRUE(replaced);
    // The cancelled first preview never reached the document. Only the 2 mm one did.
    EXPECT_EQ(shown.size(), 1u);

    Carving reference(kChelsea);
    reference.carving.carvingDepth = 2.0;
    ASSERT_TRUE(reference.doc->Calculate(tool.get(), kHome));
    ASSERT_TRUE(job.doc->LivePreviewUpToDate());
    EXPECT_EQ(job.doc->LiveToolpath()->Moves().Bytes(), reference.doc->Toolpath()->Moves().Bytes());
}

TEST_F(LivePreviewTest, APreviewOfParametersNoLongerWantedIsNotShown)
{
    // Two ways of making the running preview unwanted after it has started.
    const std::vector<std::pair<const char*, std::function<void(Carving&)>>> meanwhile{
        {"the parameters changed", [](Carving& c) { c.doc->ForgetLivePreview(); }},
        {"a transparent colour was picked", [](Carving& c) { c.doc->PickTransparentColourAtCell(5, 5, true, 0); }},
    };
    for (const auto& [name, change] : meanwhile) {
        SCOPED_TRACE(name);
        Carving job(kChelsea);
        const std::vector<int>& shown = PreviewWidthsShown(job);
        JobRunner runner;
        StartLive(job, runner);
        // Applied right after the start, while the runner still holds the job.
        change(job);
        ASSERT_TRUE(WaitUntil([&] { return !runner.IsActive(); }));
        EXPECT_TRUE(shown.empty());
        EXPECT_FALSE(job.doc->LivePreviewUpToDate());
        EXPECT_FALSE(job.doc->LiveToolpath());
        // With the preview dropped, the document keeps showing the picture relief.
        EXPECT_EQ(job.doc->ShownItem(), LumoraDoc::Shown::PictureRelief);
    }

    // A calculation that runs keeps the document busy: the preview that ends meanwhile stays away.
    Carving job(kChelsea);
    JobRunner runner;
    StartLive(job, runner);
    std::unique_ptr<Job> calculation;
    // The calculation job is only made, never handed to a runner. Making it is enough for the
    // preview that finishes afterwards to stay away.
    ASSERT_TRUE(job.doc->MakeCalculateJob(tool.get(), kHome, true, calculation));
    ASSERT_TRUE(WaitUntil([&] { return !runner.IsActive(); }));
    EXPECT_FALSE(job.doc->PreviewRelief());
    EXPECT_FALSE(job.doc->LivePreviewUpToDate());
}

TEST_F(LivePreviewTest, ALargePictureIsPreviewedCoarseFirstThenInFull)
{
    QTemporaryDir folder;
    const std::filesystem::path large = std::filesystem::path(folder.path().toStdString()) / "large.png";
    QImage image(QString::fromStdString((std::filesystem::path(LUMORA_TEST_DATA) / "astronaut.png").string()));
    // A 1000 by 700 copy of a test image, written to a temporary folder that is removed when the
    // test ends.
    ASSERT_TRUE(image.scaled(1000, 700).save(QString::fromStdString(large.string())));

    Carving job(large);
    // Switches on previews at the picture's resolution, the step that makes a coarse first pass
    // apply to this picture.
    job.doc->ToggleHighResPreview();
    // The width of each preview shown and whether the view may draw it roughly.
    std::vector<std::pair<int, bool>> shown;
    // Records on either flag, so the switch to the coarse look counts as well as each new relief.
    job.host.onChange = [&](unsigned changes) {
        if (changes & kShownChanged || changes & kPreviewChanged)
            shown.emplace_back(job.doc->PreviewRelief()->Nx(), job.doc->ShowsCoarsePreview());
    };
    RunLive(job);
    // Three notifications in order: the coarse relief arrives, then it is marked coarse, then the
    // full 1000-cell relief replaces it with the mark cleared.
    EXPECT_EQ(shown, (std::vector<std::pair<int, bool>>{
                         {LivePreviewJob::kCoarseCells, false}, {LivePreviewJob::kCoarseCells, true}, {1000, false}}));
    ASSERT_TRUE(job.doc->LivePreviewUpToDate());
    // The full preview has one row per picture pixel.
    EXPECT_EQ(job.doc->PreviewRelief()->Ny(), 700);
}

TEST_F(LivePreviewTest, TheCoarseReliefKeepsTheCellsWithoutData)
{
    rlfRelief relief(1024, 600, 100.0f, 60.0f);
    relief.Fill(0.0f, false);
    relief.SetOrigin(-5.0f, 3.0f);
    // The first 100 columns, about a tenth of the width, have no data.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 100; ++x)
            relief.SetCell(x, y, rlfNoData);

    // A limit equal to the width already gives null, so Reduced only returns a relief when it
    // shrinks one.
    EXPECT_FALSE(LivePreviewJob::Reduced(relief, 1024)) << "small enough already";
    // Halving the width to 512 also halves the height, from 600 to 300, while the physical size
    // and origin stay the same.
    const std::unique_ptr<rlfRelief> coarse = LivePreviewJob::Reduced(relief, 512);
    ASSERT_TRUE(coarse);
    EXPECT_EQ(coarse->Nx(), 512);
    EXPECT_EQ(coarse->Ny(), 300);
    EXPECT_FLOAT_EQ(coarse->SizeX(), 100.0f);
    EXPECT_FLOAT_EQ(coarse->OriginX(), -5.0f);
    // Cell 49 lies over old cell 99 (transparent), cell 50 over old cell 101.
    EXPECT_TRUE(IsNoData(coarse->GetCell(49, 10)));
    EXPECT_FALSE(IsNoData(coarse->GetCell(50, 10)));
}

// The application's side: the checks that refuse a calculation refuse the live preview too, with their
// text and without a message, and the switch is kept in the settings.
class LivePreviewAppTest : public LivePreviewTest {};

// The program with the photograph open and a 60 degree V-bit chosen, 1 mm deep.
struct CarvingApp {
    CarvingApp()
    {
        settings.WriteInt("NewFileMaterialBlock", "InMM", 1);
        WriteProfileDouble(settings, "NewFileMaterialBlock", "MaxZ", 19.0);
        // The user folder lies inside the temporary folder, declared before app so it exists first
        // and is removed after app.
        app = std::make_unique<LumoraApp>(settings, LUMORA_BUILD_DATA_FOLDER, folder.filePath("user").toStdString(),
                                          host);
        EXPECT_TRUE(app->Open(kChelsea));
        CarvingParameters& carving = app->Carving();
        // Unlike Carving, the tool is set on the application's parameters instead of being passed
        // with each call.
        carving.currentTool = ToolDatabase::MakeVBit(60.0, 6.0, true);
        carving.carvingDepth = 1.0;
        carving.safeZ = 5.0;
        carving.stepoverPercent = 100.0;
    }

    QTemporaryDir folder;
    utMemorySettingsStore settings;
    TestDocHost host;
    std::unique_ptr<LumoraApp> app;
};

TEST_F(LivePreviewAppTest, RefusalsComeBackAsTextAndStartNothing)
{
    CarvingApp job;
    LumoraApp& app = *job.app;
    utMemorySettingsStore& settings = job.settings;
    CarvingParameters& carving = app.Carving();

    // Each refusal has a restore step, so the next entry fails on its own check alone.
    struct Refusal {
        const char* name;
        std::function<void()> refuse;
        std::function<void()> restore;
    };
    const std::vector<Refusal> refusals{
        {"deeper than the tool cuts", [&] { carving.carvingDepth = 6.0; }, [&] { carving.carvingDepth = 1.0; }},
        {"through the material", [&] { app.Material().SetThickness(0.5); },
         [&] { app.Material().SetThickness(19.0); }},
        {"spacing out of its range", [&] { carving.stepoverPercent = 0.001; },
         [&] { carving.stepoverPercent = 100.0; }},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        refusal.refuse();
        const LumoraResult refused = app.StartLivePreview();
        EXPECT_EQ(refused.status, LumoraStatus::Invalid);
        EXPECT_FALSE(refused.message.empty());
        // A refused request starts no job on the runner and leaves the application free.
        EXPECT_FALSE(app.Runner().IsActive());
        EXPECT_FALSE(app.IsBusy());
        refusal.restore();
    }

    ASSERT_TRUE(app.StartLivePreview());
    EXPECT_FALSE(app.IsBusy()) << "the menus stay usable while the preview is computed";
    ASSERT_TRUE(WaitUntil([&] { return !app.Runner().IsActive(); }));
    EXPECT_TRUE(app.LivePreviewUpToDate());
    // The time text is filled in once the preview is up to date.
    EXPECT_NE(app.LiveMachiningTimeText(), " ");

    EXPECT_TRUE(app.LivePreviewOn());
    app.SetLivePreviewOn(false);
    EXPECT_FALSE(app.LivePreviewOn());
    // The default of true in this read means a false result proves the switch was written to the
    // settings.
    EXPECT_FALSE(GetProfileBool(settings, LumoraDoc::kPreviewSection, LumoraApp::kLivePreviewEntry, true));
    EXPECT_FALSE(app.LivePreviewUpToDate()) << "switched off, the preview no longer follows";
}

TEST_F(LivePreviewAppTest, OnTheJobRunnerAPreviewShowsNoProgressAndGivesWayToAnyOtherJob)
{
    CarvingApp job;
    LumoraApp& app = *job.app;
    int progressShown = 0;
    // Counts the progress windows the runner opens, to tell which jobs show progress.
    QObject::connect(&app.Runner(), &JobRunner::ProgressOpened, [&progressShown] { ++progressShown; });

    ASSERT_TRUE(app.StartLivePreview());
    EXPECT_EQ(app.Running(), LumoraApp::RunningJob::LivePreview);
    const std::filesystem::path saved = job.folder.filePath("saved.lmr").toStdString();
    // The save replaces the running preview on the runner instead of being refused.
    ASSERT_TRUE(app.StartSaveProject(saved)) << "a save replaces the live preview, it is not refused";
    EXPECT_EQ(app.Running(), LumoraApp::RunningJob::Saving);
    EXPECT_EQ(app.StartLivePreview().status, LumoraStatus::Busy) << "no live preview while the file is written";
    ASSERT_TRUE(WaitUntil([&] { return !app.Runner().IsActive(); }));
    EXPECT_TRUE(app.Runner().LastResult()) << app.Runner().LastResult().message;
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_FALSE(app.LivePreviewUpToDate()) << "the replaced preview is never shown";
    // Only the save opened a progress window, never the preview.
    EXPECT_EQ(progressShown, 1) << "only the save shows its progress";

    progressShown = 0;
    ASSERT_TRUE(app.StartLivePreview());
    ASSERT_TRUE(WaitUntil([&] { return !app.Runner().IsActive(); }));
    EXPECT_TRUE(app.LivePreviewUpToDate());
    EXPECT_EQ(progressShown, 0);
}

TEST_F(LivePreviewAppTest, ARequestForTheParametersBeingOrAlreadyPreviewedStartsNothing)
{
    CarvingApp job;
    LumoraApp& app = *job.app;
    // The run number the first preview will get, so later checks can count how many jobs were
    // started.
    const std::uint64_t firstRun = app.Runner().CurrentRun() + 1;
    ASSERT_TRUE(app.StartLivePreview(LumoraDoc::LiveView::Held));
    // A second request for the parameters being previewed starts nothing, and the running preview
    // goes on.
    ASSERT_TRUE(app.StartLivePreview(LumoraDoc::LiveView::Held));
    EXPECT_EQ(app.Runner().CurrentRun(), firstRun) << "the preview being made goes on";
    ASSERT_TRUE(WaitUntil([&] { return !app.Runner().IsActive(); }));
    EXPECT_TRUE(app.LivePreviewUpToDate());
    // Held makes the preview without putting it in view.
    EXPECT_EQ(app.Document()->ShownItem(), LumoraDoc::Shown::PictureRelief) << "held, the picture stays in view";

    // Asking again with the default view shows the finished preview without a new run.
    ASSERT_TRUE(app.StartLivePreview());
    EXPECT_EQ(app.Runner().CurrentRun(), firstRun) << "the preview made is shown as it is";
    EXPECT_EQ(app.Document()->ShownItem(), LumoraDoc::Shown::PreviewRelief);

    // Moving to 1.5 mm starts a run, and moving back to 1.0 mm starts another, because the earlier
    // 1.0 mm result is dropped once the parameters change.
    app.Carving().carvingDepth = 1.5;
    ASSERT_TRUE(app.StartLivePreview());
    EXPECT_EQ(app.Runner().CurrentRun(), firstRun + 1);
    app.Carving().carvingDepth = 1.0;
    ASSERT_TRUE(app.StartLivePreview());
    EXPECT_EQ(app.Runner().CurrentRun(), firstRun + 2) << "the preview made earlier is gone with its parameters";
    ASSERT_TRUE(WaitUntil([&] { return !app.Runner().IsActive(); }));
    EXPECT_TRUE(app.LivePreviewUpToDate());
}

TEST_F(LivePreviewAppTest, BackFromTheNextStepThePreviewCalculateTookIsStillTheLivePreview)
{
    CarvingApp job;
    LumoraApp& app = *job.app;
    LumoraDoc& doc = *app.Document();
    ASSERT_TRUE(app.StartLivePreview());
    ASSERT_TRUE(WaitUntil([&] { return !app.Runner().IsActive(); }));
    // Calculate starts after an up-to-date preview, so it takes that preview as its result.
    ASSERT_TRUE(app.StartCalculate());
    ASSERT_TRUE(WaitUntil([&] { return !app.Runner().IsActive(); }));
    ASSERT_TRUE(app.Runner().LastResult()) << app.Runner().LastResult().message;
    const mcToolpath* calculated = doc.Toolpath();
    ASSERT_TRUE(calculated);
    app.StopLivePreview(); // the carving step closes

    const std::uint64_t run = app.Runner().CurrentRun();
    // Asking again after the step closed finds Calculate's toolpath and reuses it as the live
    // preview, as the same pointer.
    ASSERT_TRUE(app.StartLivePreview());
    EXPECT_EQ(app.Runner().CurrentRun(), run) << "nothing to compute again";
    EXPECT_TRUE(app.LivePreviewUpToDate());
    EXPECT_EQ(doc.LiveToolpath(), calculated);
    // The live time text is the total of the calculated toolpath's machining time.
    EXPECT_EQ(app.LiveMachiningTimeText(), app.MachiningTimeSummary().total);
    ASSERT_TRUE(app.StartCalculate());
    // Calculate also starts no run and keeps the same toolpath.
    EXPECT_EQ(app.Runner().CurrentRun(), run) << "Calculate has its result already";
    EXPECT_EQ(doc.Toolpath(), calculated);

    // Once the toolpath is dropped, the same parameters are cut again.
    ASSERT_TRUE(doc.DiscardToolpath());
    EXPECT_FALSE(app.LivePreviewUpToDate());
    ASSERT_TRUE(app.StartLivePreview());
    EXPECT_EQ(app.Runner().CurrentRun(), run + 1);
    ASSERT_TRUE(WaitUntil([&] { return !app.Runner().IsActive(); }));
    EXPECT_TRUE(app.LivePreviewUpToDate());
}

} // namespace
