// How long the window's thread is kept from its events while a Calculate of the 1000 x 1000
// photograph runs on the job runner at 20 % line spacing, with the animated preview shown in a
// 1280 x 800 view (range(0) 1) or without a view (0): a 1 ms timer stamps the clock, and the longest
// gap between two stamps is reported.
#include "BenchPhoto.hpp"
#include "app/CarvingParameters.hpp"
#include "app/JobRunner.hpp"
#include "app/LumoraDoc.hpp"
#include "app/LumoraDocItems.hpp"
#include "app/ToolDatabase.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcProgress.hpp"
#include "machining/mcTool.hpp"
#include "util/utMemorySettingsStore.hpp"
#include "view3d/v3dDrawOptions.hpp"
#include "view3d/v3dGraphicsView.hpp"
#include "view3d/v3dPreviewSettings.hpp"
#include "view3d/v3dScene.hpp"
#include "view3d/v3dSimulationDisplay.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>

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
    static int argc = 1;
    static char name[] = "lumora-bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);

    QTemporaryDir folder;
    utMemorySettingsStore settings;
    settings.WriteInt("NewFileMaterialBlock", "InMM", 1);
    WriteProfileDouble(settings, "NewFileMaterialBlock", "MaxZ", 19.0);
    WriteProfileDouble(settings, "Defaults", "DPI", 1000.0 / (250.0 / 25.4));
    const auto bytes = BenchPhoto().Encode(PictureFormat::Png);
    const std::filesystem::path picture = folder.filePath("photo.png").toStdString();
    std::ofstream(picture, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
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

} // namespace

BENCHMARK(CalculateOnTheRunner)->ArgName("view")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
