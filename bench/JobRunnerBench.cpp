// Calculate of the 1000 x 1000 photograph on the job runner, as the window meets it.
//
// CalculateOnTheRunner: how long the window's thread is kept from its events while a Calculate runs
// at 20 % line spacing, with the animated preview shown in a 1280 x 800 view (range(0) 1) or without a
// view (0): a 1 ms timer stamps the clock, and the longest gap between two stamps is reported.
//
// CalculateInTheWindow: the Calculate button of the program's window pressed, with the live preview
// off, until the fourth step is shown and the view has drawn the cut preview, with the animated cut
// (range(0) 1) or without it (0): 127 mm wide (the picture's 200 dots per inch), a 60 degree V-bit
// 12.7 mm wide 3 mm deep, the program's defaults for the rest.
#include "BenchApplication.hpp"
#include "BenchPhoto.hpp"
#include "app/CarvingParameters.hpp"
#include "app/JobRunner.hpp"
#include "app/LumoraApp.hpp"
#include "app/LumoraDoc.hpp"
#include "app/LumoraDocItems.hpp"
#include "app/ToolDatabase.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcProgress.hpp"
#include "machining/mcTool.hpp"
#include "ui/GraphicsViewWidget.hpp"
#include "ui/GuiHost.hpp"
#include "ui/MainWindow.hpp"
#include "ui/uiArtwork.hpp"
#include "util/utMemorySettingsStore.hpp"
#include "view3d/v3dDrawOptions.hpp"
#include "view3d/v3dGraphicsView.hpp"
#include "view3d/v3dPreviewSettings.hpp"
#include "view3d/v3dScene.hpp"
#include "view3d/v3dSimulationDisplay.hpp"

#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace {

// The window as the document sees it: a shaded view whose items follow the document and show the
// animated cut.
class WindowHost final : public LumoraDocHost {
public:
    WindowHost(v3dScene& scene, v3dPreviewSettings& preview) : m_view(scene, preview, m_options), m_items(scene)
    {
        m_view.Resize(1280, 800);
        // The window has shown the picture before Calculate is pressed: its pixel buffer exists.
        m_view.GetOrCreatePixelBuffer();
    }
    std::unique_ptr<mcProgress> OpenProgress(std::string_view) override { return nullptr; }
    v3dGraphicsView* View() override { return &m_view; }
    mcSimulationDisplay* SimulationDisplay() override
    {
        v3dReliefItem* preview = m_items.PreviewItem();
        if (!shown || !preview)
            return nullptr;
        m_display = std::make_unique<v3dSimulationDisplay>(m_view, *preview);
        m_display->RedrawAll();
        return m_display.get();
    }
    void DocumentChanged(unsigned) override { m_items.Follow(doc); }

    const LumoraDoc* doc = nullptr;
    bool shown = true;

private:
    v3dDrawOptions m_options;
    v3dGraphicsView m_view;
    LumoraDocItems m_items;
    std::unique_ptr<v3dSimulationDisplay> m_display;
};

void CalculateOnTheRunner(benchmark::State& state)
{
    EnsureApplication();

    QTemporaryDir folder;
    utMemorySettingsStore settings;
    settings.WriteInt("NewFileMaterialBlock", "InMM", 1);
    WriteProfileDouble(settings, "NewFileMaterialBlock", "MaxZ", 19.0);
    WriteProfileDouble(settings, "Defaults", "DPI", 1000.0 / (250.0 / 25.4));
    const std::filesystem::path picture = WriteBenchPhoto(folder.path().toStdString());
    const std::unique_ptr<mcTool> tool = ToolDatabase::MakeVBit(60.0, 12.7, true);

    double longestGap = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        mcMaterialBlock material;
        CarvingParameters carving{true};
        v3dPreviewSettings preview;
        v3dScene scene;
        WindowHost host(scene, preview);
        LumoraDoc doc(LumoraWorkspace{settings, material, carving, preview}, host);
        host.doc = &doc;
        host.shown = state.range(0) != 0;
        doc.OpenPicture(picture);
        carving.carvingDepth = 3.0;
        carving.stepoverPercent = 20.0;
        carving.rasterAngle = 30.0;
        carving.safeZ = 5.0;
        JobRunner runner;
        std::unique_ptr<Job> job;
        if (!doc.MakeCalculateJob(tool.get(), {0, 0, 25}, true, job)) {
            state.SkipWithError("the calculation was refused");
            return;
        }
        state.ResumeTiming();

        using Clock = std::chrono::steady_clock;
        Clock::time_point last = Clock::now();
        double gap = 0.0;
        QEventLoop loop;
        QTimer stamp;
        QObject::connect(&stamp, &QTimer::timeout, [&] {
            const Clock::time_point now = Clock::now();
            gap = std::max(gap, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        });
        QObject::connect(&runner, &JobRunner::Finished, &loop, &QEventLoop::quit);
        stamp.start(1);
        runner.Start(std::move(job));
        loop.exec();
        const std::chrono::duration<double, std::milli> toEnd = Clock::now() - last;
        gap = std::max(gap, toEnd.count());
        if (!runner.LastResult())
            state.SkipWithError("the calculation failed");
        longestGap = std::max(longestGap, gap);
        host.doc = nullptr;
        host.DocumentChanged(0);
    }
    state.counters["longest_gap_ms"] = longestGap;
}

// Runs the event loop until the condition holds, looking every millisecond; false after a minute.
bool RunEventsUntil(const std::function<bool()>& condition)
{
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(std::chrono::minutes(1), &loop, [&] { loop.exit(1); });
    look.start(1);
    return condition() || loop.exec() == 0;
}

// The program's window over its application core, with settings and user files of its own, the
// photograph open and the carving step shown.
struct ProgramWindow {
    explicit ProgramWindow(const QTemporaryDir& folder, const std::filesystem::path& picture, bool animate)
        : app(settings, LUMORA_BUILD_DATA_FOLDER, folder.filePath("user").toStdString(), host)
        , window(app)
    {
        host.SetWindow(&window);
        window.resize(1600, 1000);
        window.show();
        app.Preview().animatePreview = animate;
        if (!window.OpenPath(picture) || !RunEventsUntil([&] { return !app.IsBusy(); }))
            return;
        CarvingParameters& carving = app.Carving();
        carving.currentTool = ToolDatabase::MakeVBit(60.0, 12.7, true);
        carving.carvingDepth = 3.0;
        window.StartStep(3);
        calculate = window.findChild<QPushButton*>(QStringLiteral("calculate"));
        ready = calculate && RunEventsUntil([&] { return Drawn(); });
        // The project's copy of the picture, encoded on another thread since the open, is done by the
        // time the user has set the carving.
        const auto opened = std::chrono::steady_clock::now();
        RunEventsUntil([&] { return std::chrono::steady_clock::now() - opened > std::chrono::seconds(2); });
    }
    ~ProgramWindow() { host.SetWindow(nullptr); }

    // The view has drawn the document as it is now.
    bool Drawn() const
    {
        const GraphicsViewWidget* view = window.ViewWidget();
        return !app.IsBusy() && view && view->View().IsBufferUpToDate() && view->View().PendingRender().isEmpty();
    }

    // A millimetre job on 19 mm stock, the live preview off; written before the core reads them.
    static bool WriteSettings(utSettingsStore& settings)
    {
        settings.WriteInt("NewFileMaterialBlock", "InMM", 1);
        WriteProfileDouble(settings, "NewFileMaterialBlock", "MaxZ", 19.0);
        WriteProfileBool(settings, LumoraDoc::kPreviewSection, LumoraApp::kLivePreviewEntry, false);
        return true;
    }

    utMemorySettingsStore settings;
    bool settingsWritten = WriteSettings(settings);
    GuiHost host;
    LumoraApp app;
    MainWindow window;
    QPushButton* calculate = nullptr;
    bool ready = false;
};

void CalculateInTheWindow(benchmark::State& state)
{
    EnsureApplication();
    uiArtwork::LoadResources();
    QTemporaryDir folder;
    const std::filesystem::path picture = WriteBenchPhoto(folder.path().toStdString());
    for (auto _ : state) {
        state.PauseTiming();
        auto program = std::make_unique<ProgramWindow>(folder, picture, state.range(0) != 0);
        if (!program->ready) {
            state.SkipWithError("the photograph did not open in the window");
            return;
        }
        state.ResumeTiming();
        program->calculate->click();
        const bool drawn = RunEventsUntil([&] { return program->window.CurrentStep() == 4 && program->Drawn(); });
        state.PauseTiming();
        if (!drawn || !program->app.Document()->Toolpath()) {
            state.SkipWithError("the calculation did not end in the fourth step");
            return;
        }
        program.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(CalculateInTheWindow)
    ->ArgName("animated")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(CalculateOnTheRunner)->ArgName("view")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
