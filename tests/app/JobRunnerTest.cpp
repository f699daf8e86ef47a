#include "TestDocHost.hpp"
#include "WaitUntil.hpp"

#include "app/CarvingParameters.hpp"
#include "app/JobRunner.hpp"
#include "app/LumoraApp.hpp"
#include "app/LumoraDoc.hpp"
#include "app/ToolDatabase.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcProgress.hpp"
#include "machining/mcSimulationDisplay.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolpath.hpp"
#include "relief/Picture.hpp"
#include "relief/rlfRelief.hpp"
#include "util/utMemorySettingsStore.hpp"
#include "util/utSettingsStore.hpp"
#include "view3d/v3dPreviewSettings.hpp"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using State = JobRunner::State;

// What the test sees of a gated job.
struct JobRecord {
    std::atomic<bool> started{false};
    std::atomic<bool> sawCancel{false};
    bool applied = false;
    bool destroyed = false;
};

// A job that shows progress and then waits at a gate until the test opens it or the job is cancelled.
class GatedJob final : public Job {
public:
    GatedJob(JobRecord& record, const std::atomic<bool>& gate, LumoraResult outcome = LumoraResult::Done(),
             bool throws = false)
        : m_record(record)
        , m_gate(gate)
        , m_outcome(std::move(outcome))
        , m_throws(throws)
    {
    }
    ~GatedJob() override { m_record.destroyed = true; }

    void Run(JobContext& context) override
    {
        const std::unique_ptr<mcProgress> progress = context.OpenProgress("Working");
        progress->ReportPercent(10);
        m_record.started = true;
        while (!m_gate && !progress->IsCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_record.sawCancel = progress->IsCancelled();
        progress->ReportPercent(100);
        if (m_throws)
            throw std::bad_alloc();
    }
    LumoraResult Apply() override
    {
        m_record.applied = true;
        return m_record.sawCancel ? LumoraResult::Cancelled() : m_outcome;
    }

private:
    JobRecord& m_record;
    const std::atomic<bool>& m_gate;
    LumoraResult m_outcome;
    bool m_throws;
};

class JobRunnerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }

    // Records the states the runner goes through.
    void Follow(JobRunner& runner)
    {
        QObject::connect(&runner, &JobRunner::StateChanged, [this](State state) { states.push_back(state); });
        QObject::connect(&runner, &JobRunner::ProgressMoved, [this](int percent) { percents.push_back(percent); });
        QObject::connect(&runner, &JobRunner::Finished, [this] { ++finished; });
    }

    std::vector<State> states;
    std::vector<int> percents;
    int finished = 0;
    std::atomic<bool> gate{false};
};

TEST_F(JobRunnerTest, AJobGoesThroughItsStatesAndIsAppliedOnThisThread)
{
    JobRunner runner;
    Follow(runner);
    EXPECT_EQ(runner.CurrentState(), State::Idle);
    JobRecord record;
    runner.Start(std::make_unique<GatedJob>(record, gate));
    EXPECT_EQ(runner.CurrentState(), State::Running);
    EXPECT_TRUE(runner.IsActive());
    ASSERT_TRUE(WaitUntil([&] { return record.started.load(); }));
    // Nothing is applied before the work ends, and the end waits for this thread's events.
    gate = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(record.applied);
    ASSERT_TRUE(WaitUntil([&] { return finished == 1; }));
    EXPECT_TRUE(record.applied);
    EXPECT_TRUE(record.destroyed);
    EXPECT_EQ(runner.CurrentState(), State::Done);
    EXPECT_TRUE(runner.LastResult());
    EXPECT_EQ(states, (std::vector<State>{State::Running, State::Done}));
    EXPECT_EQ(percents, (std::vector<int>{10, 100}));
}

TEST_F(JobRunnerTest, ACancelledJobSaysSoAndAFailingOneGivesItsReason)
{
    const struct {
        const char* name;
        bool cancel;
        LumoraResult outcome;
        bool throws;
        State state;
        LumoraResult result;
        bool applied;
    } cases[] = {
        {"cancelled", true, LumoraResult::Done(), false, State::Done, LumoraResult::Cancelled(), true},
        {"failed", false, LumoraResult::Failed("The disc is full."), false, State::Failed,
         LumoraResult::Failed("The disc is full."), true},
        {"out of memory", false, LumoraResult::Done(), true, State::Failed, LumoraResult::Failed(kOutOfMemoryText),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        states.clear();
        finished = 0;
        gate = false;
        JobRunner runner;
        Follow(runner);
        JobRecord record;
        runner.Start(std::make_unique<GatedJob>(record, gate, c.outcome, c.throws));
        ASSERT_TRUE(WaitUntil([&] { return record.started.load(); }));
        if (c.cancel) {
            runner.Cancel();
            EXPECT_EQ(runner.CurrentState(), State::Cancelling);
        } else {
            gate = true;
        }
        ASSERT_TRUE(WaitUntil([&] { return finished == 1; }));
        EXPECT_EQ(runner.CurrentState(), c.state);
        EXPECT_EQ(runner.LastResult().status, c.result.status);
        EXPECT_EQ(runner.LastResult().message, c.result.message);
        EXPECT_EQ(record.applied, c.applied);
    }
}

TEST_F(JobRunnerTest, ANewJobReplacesTheRunningOneWhoseResultIsDropped)
{
    JobRunner runner;
    Follow(runner);
    JobRecord first;
    JobRecord second;
    std::atomic<bool> secondGate{false};
    runner.Start(std::make_unique<GatedJob>(first, gate));
    ASSERT_TRUE(WaitUntil([&] { return first.started.load(); }));
    runner.Start(std::make_unique<GatedJob>(second, secondGate));
    secondGate = true;
    ASSERT_TRUE(WaitUntil([&] { return finished == 1; }));
    EXPECT_TRUE(first.sawCancel);
    EXPECT_FALSE(first.applied);
    EXPECT_TRUE(first.destroyed);
    EXPECT_TRUE(second.applied);
    EXPECT_EQ(runner.CurrentState(), State::Done);
    EXPECT_TRUE(runner.LastResult());
    // The first job's end, arriving late, changes nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 1);
}

TEST_F(JobRunnerTest, DestroyingTheRunnerCancelsAndWaitsForTheJob)
{
    JobRecord record;
    {
        JobRunner runner;
        runner.Start(std::make_unique<GatedJob>(record, gate));
        ASSERT_TRUE(WaitUntil([&] { return record.started.load(); }));
    }
    EXPECT_TRUE(record.sawCancel);
    EXPECT_FALSE(record.applied);
    EXPECT_TRUE(record.destroyed);
    // Nothing of it is left to run.
    QCoreApplication::processEvents();

    JobRecord waiting;
    JobRunner runner;
    runner.Start(std::make_unique<GatedJob>(waiting, gate));
    ASSERT_TRUE(WaitUntil([&] { return waiting.started.load(); }));
    runner.CancelAndWait();
    EXPECT_TRUE(waiting.destroyed);
    EXPECT_FALSE(waiting.applied);
    EXPECT_FALSE(runner.IsActive());
}

// The calculation of a real document on the runner.
class DocumentJobTest : public JobRunnerTest {
protected:
    DocumentJobTest()
    {
        settings.WriteInt("NewFileMaterialBlock", "InMM", 1);
        WriteProfileDouble(settings, "NewFileMaterialBlock", "MaxZ", 19.0);
        doc = std::make_unique<LumoraDoc>(LumoraWorkspace{settings, material, carving, preview}, host);
        EXPECT_TRUE(doc->OpenPicture(std::filesystem::path(LUMORA_TEST_DATA) / "chelsea.png"));
        carving.carvingDepth = 1.0;
        carving.stepoverPercent = 30.0;
        carving.rasterAngle = 30.0;
        carving.safeZ = 5.0;
    }

    std::vector<std::uint8_t> ReliefBlock() const
    {
        std::vector<std::uint8_t> block(doc->Relief()->EncodeBlock(nullptr));
        doc->Relief()->EncodeBlock(block.data());
        return block;
    }

    utMemorySettingsStore settings;
    mcMaterialBlock material;
    CarvingParameters carving{true};
    v3dPreviewSettings preview;
    TestDocHost host;
    std::unique_ptr<LumoraDoc> doc;
    std::unique_ptr<mcTool> tool = ToolDatabase::MakeVBit(60.0, 6.0, true);
};

TEST_F(DocumentJobTest, ACalculationCancelledMidwayLeavesTheDocumentAsItWas)
{
    const std::vector<std::uint8_t> before = ReliefBlock();
    JobRunner runner;
    Follow(runner);
    // Cancel as soon as the projection shows progress.
    QObject::connect(&runner, &JobRunner::ProgressMoved, [&runner] { runner.Cancel(); });
    std::unique_ptr<Job> job;
    const LumoraResult made = doc->MakeCalculateJob(tool.get(), {0, 0, 25}, true, job);
    ASSERT_TRUE(made) << made.message;
    EXPECT_TRUE(doc->IsBusy());
    runner.Start(std::move(job));
    ASSERT_TRUE(WaitUntil([&] { return finished == 1; }));
    EXPECT_EQ(runner.LastResult().status, LumoraStatus::Cancelled);
    EXPECT_FALSE(doc->IsBusy());
    EXPECT_FALSE(doc->Tool() || doc->Toolpath() || doc->PreviewRelief());
    EXPECT_EQ(ReliefBlock(), before);
    EXPECT_EQ(doc->ShownItem(), LumoraDoc::Shown::PictureRelief);
    EXPECT_EQ(doc->Relief()->AttachedPicture(), doc->GetPicture());
}

TEST_F(DocumentJobTest, ACalculationCancelledBeforeItRanKeepsTheEarlierResults)
{
    ASSERT_TRUE(doc->Calculate(tool.get(), {0, 0, 25}, false));
    const std::vector<std::uint8_t> moves = doc->Toolpath()->Moves().Bytes();
    const std::vector<std::uint8_t> relief = ReliefBlock();

    // The runner applies a job it cancelled before the worker took it up without running it.
    std::unique_ptr<Job> job;
    ASSERT_TRUE(doc->MakeCalculateJob(tool.get(), {0, 0, 25}, true, job));
    EXPECT_EQ(job->Apply().status, LumoraStatus::Cancelled);
    job.reset();
    EXPECT_FALSE(doc->IsBusy());
    ASSERT_TRUE(doc->Toolpath() && doc->PreviewRelief());
    EXPECT_EQ(doc->Toolpath()->Moves().Bytes(), moves);
    EXPECT_EQ(ReliefBlock(), relief);
}

TEST_F(DocumentJobTest, OnTheRunnerTheCalculationMakesWhatItMakesHere)
{
    JobRunner runner;
    Follow(runner);
    std::unique_ptr<Job> job;
    const LumoraResult made = doc->MakeCalculateJob(tool.get(), {0, 0, 25}, true, job);
    ASSERT_TRUE(made) << made.message;
    runner.Start(std::move(job));
    ASSERT_TRUE(WaitUntil([&] { return finished == 1; }));
    ASSERT_TRUE(runner.LastResult());
    // The toolpath, then the simulated cut, one after the other; busy until both are applied.
    EXPECT_EQ(states, (std::vector<State>{State::Running, State::Done}));
    EXPECT_FALSE(doc->IsBusy());
    ASSERT_TRUE(doc->Toolpath() && doc->PreviewRelief());
    const std::vector<std::uint8_t> moves = doc->Toolpath()->Moves().Bytes();
    std::vector<std::uint8_t> cut(doc->PreviewRelief()->EncodeBlock(nullptr));
    doc->PreviewRelief()->EncodeBlock(cut.data());

    ASSERT_TRUE(doc->Calculate(tool.get(), {0, 0, 25}));
    EXPECT_EQ(doc->Toolpath()->Moves().Bytes(), moves);
    std::vector<std::uint8_t> cutHere(doc->PreviewRelief()->EncodeBlock(nullptr));
    doc->PreviewRelief()->EncodeBlock(cutHere.data());
    EXPECT_EQ(cutHere, cut);
}

TEST_F(DocumentJobTest, DestroyingTheRunnerDuringACalculationLeavesTheDocumentIdle)
{
    {
        JobRunner runner;
        std::unique_ptr<Job> job;
        const LumoraResult made = doc->MakeCalculateJob(tool.get(), {0, 0, 25}, true, job);
    ASSERT_TRUE(made) << made.message;
        runner.Start(std::move(job));
        ASSERT_TRUE(WaitUntil([&] { return !host.changes.empty() && runner.IsActive(); }));
    }
    EXPECT_FALSE(doc->IsBusy());
    EXPECT_FALSE(doc->Toolpath());
    // The document works on.
    EXPECT_TRUE(doc->Calculate(tool.get(), {0, 0, 25}));
}

// A view that takes the animated cut and notes the messages it is asked to show.
struct MessageNotingDisplay final : mcSimulationDisplay {
    void RedrawRegions(const std::vector<mcChangedRegion>&) override {}
    void RedrawAll() override {}
    void DrawTool(const utVector3D&) override {}
    void EraseTool() override {}
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

// The simulation's message (here the time it took) goes with the outcome, which the window shows once
// the runner has finished: by then the cut is in the preview. It never opens a box while the cut is
// still being handed over.
TEST_F(DocumentJobTest, TheSimulationsMessageComesWithTheOutcomeOnceTheCutIsApplied)
{
    ASSERT_TRUE(doc->Calculate(tool.get(), {0, 0, 25}, false));
    MessageNotingDisplay display;
    host.simulationDisplay = &display;
    preview.displaySimulationTime = true;
    JobRunner runner;
    Follow(runner);
    std::vector<std::uint8_t> previewAtFinish;
    QObject::connect(&runner, &JobRunner::Finished, [&] {
        previewAtFinish.resize(doc->PreviewRelief()->EncodeBlock(nullptr));
        doc->PreviewRelief()->EncodeBlock(previewAtFinish.data());
    });
    std::unique_ptr<Job> job;
    ASSERT_TRUE(doc->MakePreviewJob(job));
    runner.Start(std::move(job));
    ASSERT_TRUE(WaitUntil([&] { return finished == 1; }));

    EXPECT_TRUE(display.messages.empty());
    const LumoraResult& outcome = runner.LastResult();
    EXPECT_EQ(outcome.status, LumoraStatus::Done);
    EXPECT_EQ(outcome.message.rfind(" Time taken = ", 0), 0u) << outcome.message;
    host.simulationDisplay = nullptr;
    ASSERT_TRUE(doc->PreviewToolpath());
    std::vector<std::uint8_t> cutHere(doc->PreviewRelief()->EncodeBlock(nullptr));
    doc->PreviewRelief()->EncodeBlock(cutHere.data());
    EXPECT_EQ(previewAtFinish, cutHere);
}

// Toggling the preview's resolution cuts the preview again in the new one. Until that cut is applied
// the setting stays as it was; a cut dropped, or cancelled before it ran, leaves the resolution, the
// stored setting and the preview as they were.
TEST_F(DocumentJobTest, AResolutionToggleCountsOnceItsCutIsApplied)
{
    ASSERT_TRUE(doc->Calculate(tool.get(), {0, 0, 25}, true));
    const bool highRes = doc->HighResPreview();
    const int columns = doc->PreviewRelief()->Nx();
    std::vector<std::uint8_t> cut(doc->PreviewRelief()->EncodeBlock(nullptr));
    doc->PreviewRelief()->EncodeBlock(cut.data());
    const auto storedHighRes = [&] {
        return GetProfileBool(settings, LumoraDoc::kPreviewSection, LumoraDoc::kHighResEntry, highRes);
    };

    enum class Ending { Dropped, CancelledBeforeItRan, CancelledOnTheRunner };
    for (const Ending ending : {Ending::Dropped, Ending::CancelledBeforeItRan, Ending::CancelledOnTheRunner}) {
        SCOPED_TRACE(static_cast<int>(ending));
        std::unique_ptr<Job> job;
        ASSERT_TRUE(doc->ToggleHighResPreview(job));
        ASSERT_TRUE(job);
        EXPECT_NE(doc->PreviewRelief()->Nx(), columns); // the new preview waits for its cut
        if (ending == Ending::CancelledBeforeItRan) {
            EXPECT_EQ(job->Apply().status, LumoraStatus::Cancelled);
        } else if (ending == Ending::CancelledOnTheRunner) {
            JobRunner runner;
            runner.Start(std::move(job));
            runner.CancelAndWait();
        }
        job.reset();
        EXPECT_FALSE(doc->IsBusy());
        EXPECT_EQ(doc->HighResPreview(), highRes);
        EXPECT_EQ(storedHighRes(), highRes);
        ASSERT_TRUE(doc->PreviewRelief());
        std::vector<std::uint8_t> now(doc->PreviewRelief()->EncodeBlock(nullptr));
        doc->PreviewRelief()->EncodeBlock(now.data());
        EXPECT_EQ(now, cut);
        EXPECT_EQ(doc->ShownItem(), LumoraDoc::Shown::PreviewRelief);
    }

    // Applied, the toggle holds: the setting is stored and the preview has the new resolution.
    JobRunner runner;
    Follow(runner);
    std::unique_ptr<Job> job;
    ASSERT_TRUE(doc->ToggleHighResPreview(job));
    runner.Start(std::move(job));
    ASSERT_TRUE(WaitUntil([&] { return finished == 1; }));
    EXPECT_TRUE(runner.LastResult());
    EXPECT_EQ(doc->HighResPreview(), !highRes);
    EXPECT_EQ(storedHighRes(), !highRes);
    EXPECT_EQ(doc->PreviewRelief()->Nx(), highRes ? columns / 2 : columns * 2);
}

// Opening a picture on the runner, as the window does, against opening it here.
class OpeningJobTest : public JobRunnerTest {
protected:
    OpeningJobTest()
    {
        settings.WriteInt("NewFileMaterialBlock", "InMM", 1);
        WriteProfileDouble(settings, "NewFileMaterialBlock", "MaxZ", 19.0);
    }

    std::unique_ptr<LumoraApp> NewApp()
    {
        return std::make_unique<LumoraApp>(settings, LUMORA_BUILD_DATA_FOLDER, folder.filePath("user").toStdString(),
                                           host);
    }
    // Starts opening the file on the app's runner and runs this thread's events until it has ended.
    static LumoraResult OpenOnRunner(LumoraApp& app, const std::filesystem::path& path)
    {
        const LumoraResult started = app.StartOpen(path);
        if (!started || !WaitUntil([&] { return !app.IsBusy(); }))
            return started;
        return app.Runner().LastResult();
    }
    static std::vector<std::uint8_t> ReliefBlock(const LumoraDoc& doc)
    {
        std::vector<std::uint8_t> block(doc.Relief()->EncodeBlock(nullptr));
        doc.Relief()->EncodeBlock(block.data());
        return block;
    }

    const std::filesystem::path photo = std::filesystem::path(LUMORA_TEST_DATA) / "chelsea.png";
    QTemporaryDir folder;
    utMemorySettingsStore settings;
    TestDocHost host;
};

TEST_F(OpeningJobTest, APictureOpenedOnTheRunnerIsTheDocumentOpenedHere)
{
    const std::unique_ptr<LumoraApp> here = NewApp();
    ASSERT_TRUE(here->Open(photo));
    const std::unique_ptr<LumoraApp> onRunner = NewApp();
    host.progressTexts.clear();
    const LumoraResult opened = OpenOnRunner(*onRunner, photo);
    ASSERT_TRUE(opened) << opened.message;
    // The worker's progress display, not the host's, shows the reading.
    EXPECT_TRUE(host.progressTexts.empty());

    const LumoraDoc& expected = *here->Document();
    const LumoraDoc* doc = onRunner->Document();
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->IsBusy());
    EXPECT_EQ(doc->Path(), photo);
    EXPECT_EQ(doc->PictureWidth(), expected.PictureWidth());
    EXPECT_EQ(doc->PictureHeight(), expected.PictureHeight());
    EXPECT_EQ(doc->GetPicture()->Encode(PictureFormat::Png), expected.GetPicture()->Encode(PictureFormat::Png));
    EXPECT_EQ(ReliefBlock(*doc), ReliefBlock(expected));
    EXPECT_EQ(doc->Relief()->AttachedPicture(), doc->GetPicture());
    EXPECT_EQ(doc->ShownItem(), LumoraDoc::Shown::PictureRelief);
    EXPECT_EQ(onRunner->Material().Width(), here->Material().Width());
    EXPECT_EQ(onRunner->Material().Height(), here->Material().Height());
    EXPECT_EQ(onRunner->RecentFiles(), here->RecentFiles());
}

TEST_F(OpeningJobTest, AnOpenCancelledOrFailedLeavesTheJobOpenBeforeIt)
{
    const auto writePicture = [&](const char* name, int width, int height) {
        const std::filesystem::path path = folder.filePath(name).toStdString();
        const auto bytes = Picture::Create(width, height, {90, 90, 90})->Encode(PictureFormat::Png);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
        return path;
    };
    struct Case {
        const char* name;
        bool documentBefore;
        bool cancel; // else the file is damaged
        LumoraStatus status;
        bool offeredAgain; // the file stays among the recent files
    };
    const Case cases[] = {
        {"cancelled, no document", false, true, LumoraStatus::Cancelled, true},
        {"cancelled, a document", true, true, LumoraStatus::Cancelled, true},
        {"unreadable, no document", false, false, LumoraStatus::Failed, false},
        {"unreadable, a document", true, false, LumoraStatus::Failed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<LumoraApp> app = NewApp();
        // Opened once already, the file is among the recent files.
        const std::filesystem::path target = writePicture("target.png", 40, 30);
        ASSERT_TRUE(app->Open(target));
        if (!c.cancel)
            std::ofstream(target, std::ios::trunc) << "not a picture";
        const std::filesystem::path before = writePicture("before.png", 30, 20);
        ASSERT_TRUE(c.documentBefore ? app->Open(before) : app->Close());
        const LumoraDoc* document = app->Document();
        const double width = app->Material().Width();

        ASSERT_TRUE(app->StartOpen(target));
        EXPECT_TRUE(app->IsBusy());
        // Kept busy: nothing changes it while it waits to be replaced.
        EXPECT_TRUE(!document || document->IsBusy());
        if (c.cancel)
            app->Runner().Cancel();
        ASSERT_TRUE(WaitUntil([&] { return !app->IsBusy(); }));
        EXPECT_EQ(app->Runner().LastResult().status, c.status);
        EXPECT_EQ(app->Document(), document);
        if (document) {
            EXPECT_EQ(document->Path(), before);
            EXPECT_FALSE(document->IsBusy());
            EXPECT_EQ(app->Material().Width(), width);
        }
        const auto& recent = app->RecentFiles();
        EXPECT_EQ(std::find(recent.begin(), recent.end(), target) != recent.end(), c.offeredAgain);
    }
}

TEST_F(OpeningJobTest, ACalculationIsRefusedWhileAPictureOpens)
{
    const std::unique_ptr<LumoraApp> app = NewApp();
    ASSERT_TRUE(app->Open(photo));
    app->Carving().currentTool = ToolDatabase::MakeVBit(60.0, 6.0, true);
    app->Carving().carvingDepth = 1.0;
    ASSERT_TRUE(app->StartOpen(photo));
    // Not a replacement of the open: the picture still comes.
    EXPECT_EQ(app->StartCalculate().status, LumoraStatus::Busy);
    EXPECT_EQ(app->Close().status, LumoraStatus::Busy);
    EXPECT_EQ(app->StartOpen(photo).status, LumoraStatus::Busy);
    ASSERT_TRUE(WaitUntil([&] { return !app->IsBusy(); }));
    EXPECT_TRUE(app->Runner().LastResult());
    EXPECT_FALSE(app->Document()->Toolpath());
}

TEST_F(OpeningJobTest, GoingAwayDuringAnOpenAppliesNothing)
{
    auto app = NewApp();
    ASSERT_TRUE(app->Open(photo));
    const std::size_t changes = host.changes.size();
    ASSERT_TRUE(app->StartOpen(photo));
    app->StopJob();
    EXPECT_FALSE(app->IsBusy());
    EXPECT_FALSE(app->Document()->IsBusy());
    QCoreApplication::processEvents();
    // Only the old document's busy and idle were told; the app and its document work on.
    EXPECT_EQ(host.changes.size(), changes + 2);
    EXPECT_TRUE(app->Close());
    ASSERT_TRUE(app->StartOpen(photo));
    app.reset(); // with the job still out: the sanitizers catch what it leaves behind
}

// Saving and reading projects, writing toolpaths on the runner.
class SavingJobTest : public OpeningJobTest {
protected:
    // An app with the photo open and its toolpath calculated.
    std::unique_ptr<LumoraApp> CarvedApp()
    {
        std::unique_ptr<LumoraApp> app = NewApp();
        if (!app->Open(photo))
            return nullptr;
        app->Carving().currentTool = ToolDatabase::MakeVBit(60.0, 6.0, true);
        app->Carving().carvingDepth = 1.0;
        if (!app->Calculate(false))
            return nullptr;
        return app;
    }
    // Runs this thread's events until the runner is idle; its last outcome, or started when that was a refusal.
    static LumoraResult Finish(LumoraApp& app, const LumoraResult& started)
    {
        if (!started || !WaitUntil([&] { return !app.IsBusy(); }))
            return started;
        return app.Runner().LastResult();
    }
    std::filesystem::path PathOf(const char* name) const { return folder.filePath(name).toStdString(); }
    static std::string Bytes(const std::filesystem::path& path)
    {
        std::stringstream bytes;
        bytes << std::ifstream(path, std::ios::binary).rdbuf();
        return bytes.str();
    }
};

TEST_F(SavingJobTest, AProjectSavedAndReadOnTheRunnerIsTheOneSavedAndReadHere)
{
    const std::unique_ptr<LumoraApp> app = CarvedApp();
    ASSERT_TRUE(app);
    LumoraDoc& doc = *app->Document();
    ASSERT_TRUE(doc.IsModified());
    const std::filesystem::path here = PathOf("here.lmr");
    const std::filesystem::path onRunner = PathOf("runner.lmr");
    ASSERT_TRUE(doc.WriteProject(here));
    doc.SetModified(true);

    const LumoraResult saved = Finish(*app, app->StartSaveProject(onRunner));
    ASSERT_TRUE(saved) << saved.message;
    EXPECT_EQ(Bytes(onRunner), Bytes(here));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(doc.IsBusy());
    EXPECT_EQ(doc.Path(), onRunner);
    EXPECT_EQ(app->RecentFiles().front(), onRunner);

    // Read back on the runner over an open job, and here into a fresh app: the same job.
    const std::unique_ptr<LumoraApp> reread = NewApp();
    ASSERT_TRUE(reread->Open(here));
    const LumoraResult opened = Finish(*app, app->StartOpen(onRunner));
    ASSERT_TRUE(opened) << opened.message;
    const LumoraDoc& read = *app->Document();
    const LumoraDoc& expected = *reread->Document();
    EXPECT_NE(&read, &doc);
    EXPECT_FALSE(read.IsModified());
    EXPECT_EQ(read.Path(), onRunner);
    EXPECT_EQ(ReliefBlock(read), ReliefBlock(expected));
    EXPECT_EQ(read.GetPicture()->Encode(PictureFormat::Png), expected.GetPicture()->Encode(PictureFormat::Png));
    ASSERT_TRUE(read.Toolpath() && expected.Toolpath());
    EXPECT_EQ(read.Toolpath()->Moves().ByteSize(), expected.Toolpath()->Moves().ByteSize());
    EXPECT_TRUE(std::equal(read.Toolpath()->Moves().begin(), read.Toolpath()->Moves().end(),
                           expected.Toolpath()->Moves().begin(), expected.Toolpath()->Moves().end(),
                           [](const mcMoveRecord& a, const mcMoveRecord& b) {
                               return a.kind == b.kind && a.end.x == b.end.x && a.end.y == b.end.y
                                      && a.end.z == b.end.z;
                           }));
    EXPECT_EQ(app->Material().Width(), reread->Material().Width());
    EXPECT_EQ(app->Carving().carvingDepth, reread->Carving().carvingDepth);
    // Written again from what was read, the file is the same.
    const std::filesystem::path again = PathOf("again.lmr");
    ASSERT_TRUE(Finish(*app, app->StartSaveProject(again)));
    EXPECT_EQ(Bytes(again), Bytes(onRunner));
}

TEST_F(SavingJobTest, ASaveThatFailsOrIsCancelledKeepsTheOldFileAndTheDocumentModified)
{
    struct Case {
        const char* name;
        bool cancel; // else the folder cannot be written to
        LumoraStatus status;
        bool says; // a message says why
    };
    const Case cases[] = {
        {"cancelled", true, LumoraStatus::Cancelled, false},
        {"folder cannot be written", false, LumoraStatus::Failed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<LumoraApp> app = CarvedApp();
        ASSERT_TRUE(app);
        LumoraDoc& doc = *app->Document();
        const std::filesystem::path place = PathOf(c.name);
        std::filesystem::create_directory(place);
        const std::filesystem::path target = place / "job.lmr";
        std::ofstream(target) << "the previous project";
        const std::filesystem::path pathBefore = doc.Path();
        const auto recentBefore = app->RecentFiles();
        // A folder that takes no new file (a plain file in its place, as permissions do not bind root).
        const std::filesystem::path unwritable = PathOf("blocked");
        std::ofstream(unwritable) << "a file, not a folder";

        ASSERT_TRUE(app->StartSaveProject(c.cancel ? target : unwritable / "job.lmr"));
        EXPECT_EQ(app->Running(), LumoraApp::RunningJob::Saving);
        if (c.cancel)
            app->Runner().Cancel();
        ASSERT_TRUE(WaitUntil([&] { return !app->IsBusy(); }));
        const LumoraResult& outcome = app->Runner().LastResult();
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.message.find("Cannot write the project") != std::string::npos, c.says) << outcome.message;
        EXPECT_EQ(Bytes(target), "the previous project");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(place), std::filesystem::directory_iterator()), 1);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(doc.Path(), pathBefore);
        EXPECT_EQ(app->RecentFiles(), recentBefore);
    }
}

TEST_F(SavingJobTest, AChangeMadeWhileTheProjectIsWrittenLeavesTheDocumentModified)
{
    const std::unique_ptr<LumoraApp> app = CarvedApp();
    ASSERT_TRUE(app);
    LumoraDoc& doc = *app->Document();
    const std::filesystem::path target = PathOf("job.lmr");
    ASSERT_TRUE(app->StartSaveProject(target));
    // A change that reaches the document while the file is written is not in the file.
    doc.SetModified(true);
    ASSERT_TRUE(WaitUntil([&] { return !app->IsBusy(); }));
    ASSERT_TRUE(app->Runner().LastResult());
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(doc.Path(), target);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(app->HasUnsavedChanges());
}

TEST_F(SavingJobTest, WhatARequestDoesWhileEachKindOfJobRuns)
{
    const std::filesystem::path project = PathOf("existing.lmr");
    {
        const std::unique_ptr<LumoraApp> app = CarvedApp();
        ASSERT_TRUE(app && app->SaveProject(project));
    }
    using Kind = LumoraApp::RunningJob;
    struct Job {
        const char* name;
        Kind kind;
        std::function<LumoraResult(LumoraApp&)> start;
    };
    const Job jobs[] = {
        {"opening a picture", Kind::Opening, [&](LumoraApp& a) { return a.StartOpen(photo); }},
        {"reading a project", Kind::Opening, [&](LumoraApp& a) { return a.StartOpen(project); }},
        {"saving the project", Kind::Saving, [&](LumoraApp& a) { return a.StartSaveProject(PathOf("saved.lmr")); }},
        {"saving the toolpath", Kind::Saving,
         [&](LumoraApp& a) { return a.StartSaveToolpath(a.PostProcessors().front().path, PathOf("saved.nc")); }},
        {"calculating", Kind::Carving, [](LumoraApp& a) { return a.StartCalculate(); }},
    };
    // What each request answers while a job of each kind runs: all are refused, but a new Calculate
    // replaces a carving.
    struct Request {
        const char* name;
        std::function<LumoraResult(LumoraApp&)> make;
        bool replacesCarving;
    };
    const Request requests[] = {
        {"open", [&](LumoraApp& a) { return a.StartOpen(photo); }, false},
        {"close", [](LumoraApp& a) { return a.Close(); }, false},
        {"new job", [](LumoraApp& a) { return a.StartNewJob(); }, false},
        {"calculate", [](LumoraApp& a) { return a.StartCalculate(); }, true},
        {"save the project", [&](LumoraApp& a) { return a.StartSaveProject(PathOf("other.lmr")); }, false},
        {"save the toolpath",
         [&](LumoraApp& a) { return a.StartSaveToolpath(a.PostProcessors().front().path, PathOf("other.nc")); },
         false},
        {"material setup", [](LumoraApp& a) { return a.ApplyMaterialSetup(a.Material(), false); }, false},
        {"preview", [](LumoraApp& a) { return a.StartPreviewToolpath(); }, false},
        {"live preview", [](LumoraApp& a) { return a.StartLivePreview(); }, false},
    };
    for (const Job& job : jobs) {
        for (const Request& request : requests) {
            SCOPED_TRACE(std::string(job.name) + ", " + request.name);
            const std::unique_ptr<LumoraApp> app = CarvedApp();
            ASSERT_TRUE(app);
            app->BuildPostProcessorList({});
            ASSERT_TRUE(job.start(*app));
            ASSERT_EQ(app->Running(), job.kind);
            const LumoraResult answer = request.make(*app);
            const bool replaced = request.replacesCarving && job.kind == Kind::Carving;
            EXPECT_EQ(answer.status, replaced ? LumoraStatus::Done : LumoraStatus::Busy) << answer.message;
            ASSERT_TRUE(WaitUntil([&] { return !app->IsBusy(); }));
            EXPECT_TRUE(app->Runner().LastResult()) << app->Runner().LastResult().message;
            EXPECT_FALSE(std::filesystem::exists(PathOf("other.lmr")));
            EXPECT_FALSE(std::filesystem::exists(PathOf("other.nc")));
            EXPECT_TRUE(app->Document());
        }
    }
}

TEST_F(SavingJobTest, AProjectReadCancelledOrFailedLeavesTheJobOpenBeforeIt)
{
    const std::filesystem::path project = PathOf("job.lmr");
    {
        const std::unique_ptr<LumoraApp> app = CarvedApp();
        ASSERT_TRUE(app && app->SaveProject(project));
    }
    const std::filesystem::path damaged = PathOf("damaged.lmr");
    const std::string bytes = Bytes(project);
    std::ofstream(damaged, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    struct Case {
        const char* name;
        std::filesystem::path file;
        bool cancel;
        LumoraStatus status;
    };
    const Case cases[] = {
        {"cancelled", project, true, LumoraStatus::Cancelled},
        {"damaged", damaged, false, LumoraStatus::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<LumoraApp> app = NewApp();
        ASSERT_TRUE(app->Open(photo));
        const LumoraDoc* before = app->Document();
        const double width = app->Material().Width();
        ASSERT_TRUE(app->StartOpen(c.file));
        EXPECT_TRUE(before->IsBusy());
        if (c.cancel)
            app->Runner().Cancel();
        ASSERT_TRUE(WaitUntil([&] { return !app->IsBusy(); }));
        EXPECT_EQ(app->Runner().LastResult().status, c.status);
        EXPECT_EQ(app->Document(), before);
        EXPECT_EQ(before->Path(), photo);
        EXPECT_FALSE(before->IsBusy());
        EXPECT_FALSE(before->Toolpath());
        EXPECT_EQ(app->Material().Width(), width);
    }
}

TEST_F(SavingJobTest, AToolpathSavedOnTheRunnerIsTheOneSavedHere)
{
    const std::unique_ptr<LumoraApp> app = CarvedApp();
    ASSERT_TRUE(app);
    app->BuildPostProcessorList({});
    const std::filesystem::path definition = app->PostProcessors().front().path;
    const std::filesystem::path here = PathOf("here.nc");
    ASSERT_TRUE(app->SaveToolpath(definition, here, {}, false, nullptr, PathOf("job.nc")));
    const std::filesystem::path target = PathOf("job.nc");
    std::ofstream(target) << "the previous program";

    // Cancelled, the previous program stays; saved, the file is what a save here writes.
    ASSERT_TRUE(app->StartSaveToolpath(definition, target));
    app->Runner().Cancel();
    ASSERT_TRUE(WaitUntil([&] { return !app->IsBusy(); }));
    EXPECT_EQ(app->Runner().LastResult().status, LumoraStatus::Cancelled);
    EXPECT_EQ(Bytes(target), "the previous program");
    const LumoraResult saved = Finish(*app, app->StartSaveToolpath(definition, target));
    ASSERT_TRUE(saved) << saved.message;
    EXPECT_EQ(Bytes(target), Bytes(here));
    EXPECT_FALSE(app->Document()->IsBusy());
}

} // namespace
