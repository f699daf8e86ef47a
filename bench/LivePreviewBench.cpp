// The live preview of the 1000 x 1000 photograph (250 mm square, 60 degree V-bit 12.7 mm wide, 3 mm
// deep, 100 % line spacing, preview at twice the picture's resolution), as the window sees it: the time
// from the change to the coarse preview painted in a 1280 x 800 shaded plan view of the whole block, and
// to the full one painted, with the time of each paint (LivePreviewStages); and while the spacing slider
// is dragged one step every 50 ms, the longest time the window's thread is kept from its events, whose
// inverse bounds the frames drawn per second, with its longest paint and its longest start of a preview
// (LivePreviewDrag).
#include "BenchApplication.hpp"
#include "BenchPhoto.hpp"
#include "app/CarvingParameters.hpp"
#include "app/JobRunner.hpp"
#include "app/LumoraDoc.hpp"
#include "app/LumoraDocItems.hpp"
#include "app/ToolDatabase.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcProgress.hpp"
#include "machining/mcTool.hpp"
#include "relief/rlfRelief.hpp"
#include "util/utMemorySettingsStore.hpp"
#include "view3d/v3dDrawOptions.hpp"
#include "view3d/v3dGraphicsView.hpp"
#include "view3d/v3dPreviewSettings.hpp"
#include "view3d/v3dScene.hpp"

#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The window as the document sees it: items that follow the document in a shaded view, painted
// whenever the preview changes.
class PaintingHost final : public LumoraDocHost {
public:
    PaintingHost(v3dScene& scene, v3dPreviewSettings& preview) : m_view(scene, preview, m_options), m_items(scene)
    {
        m_view.Resize(1280, 800);
    }
    std::unique_ptr<mcProgress> OpenProgress(std::string_view) override { return nullptr; }
    v3dGraphicsView* View() override { return &m_view; }
    mcSimulationDisplay* SimulationDisplay() override { return nullptr; }
    void DocumentChanged(unsigned changes) override
    {
        m_items.Follow(doc);
        if ((changes & kPreviewChanged) && doc && doc->PreviewRelief()) {
            const Clock::time_point start = Clock::now();
            // Looking at the whole preview from above, as the window shows it.
            m_view.ViewDownZ();
            m_view.ZoomToFit();
            m_view.SetDrawsRoughly(doc->ShowsCoarsePreview());
            m_view.PaintImage();
            const double paint = MillisecondsSince(start);
            longestPaint = std::max(longestPaint, paint);
            (doc->PreviewRelief()->Nx() < 1000 ? coarsePaint : fullPaint) = paint;
            if (painted)
                painted(doc->PreviewRelief()->Nx());
        }
    }

    const LumoraDoc* doc = nullptr;
    std::function<void(int)> painted;
    double longestPaint = 0.0;
    double coarsePaint = 0.0;
    double fullPaint = 0.0;

private:
    v3dDrawOptions m_options;
    v3dGraphicsView m_view;
    LumoraDocItems m_items;
};

// A document of the photograph on 19 mm stock, set to carve.
struct PhotoJob {
    PhotoJob() : host(scene, preview), doc(LumoraWorkspace{settings, material, carving, preview}, host)
    {
        EnsureApplication();
        settings.WriteInt("NewFileMaterialBlock", "InMM", 1);
        WriteProfileDouble(settings, "NewFileMaterialBlock", "MaxZ", 19.0);
        WriteProfileDouble(settings, "Defaults", "DPI", 1000.0 / (250.0 / 25.4));
        host.doc = &doc;
        doc.OpenPicture(WriteBenchPhoto(folder.path().toStdString()));
        carving.carvingDepth = 3.0;
        carving.stepoverPercent = 100.0;
        carving.rasterAngle = 30.0;
        carving.safeZ = 5.0;
    }
    ~PhotoJob()
    {
        host.doc = nullptr;
        host.DocumentChanged(0);
    }

    bool StartLive(JobRunner& runner)
    {
        const Clock::time_point start = Clock::now();
        std::unique_ptr<Job> job;
        if (!doc.MakeLivePreviewJob(tool.get(), {0, 0, 25}, LumoraDoc::LiveView::Shown, false, job) || !job)
            return false;
        runner.Start(std::move(job));
        longestStart = std::max(longestStart, MillisecondsSince(start));
        return true;
    }

    QTemporaryDir folder;
    utMemorySettingsStore settings;
    mcMaterialBlock material;
    CarvingParameters carving{true};
    v3dPreviewSettings preview;
    v3dScene scene;
    PaintingHost host;
    LumoraDoc doc;
    std::unique_ptr<mcTool> tool = ToolDatabase::MakeVBit(60.0, 12.7, true);
    double longestStart = 0.0;
};

void LivePreviewStages(benchmark::State& state)
{
    PhotoJob job;
    double coarse = 0.0;
    double full = 0.0;
    int runs = 0;
    for (auto _ : state) {
        // Each run changes the depth a little, as a user does.
        job.carving.carvingDepth = 3.0 + 0.01 * (runs % 2);
        JobRunner runner;
        QEventLoop loop;
        QObject::connect(&runner, &JobRunner::Finished, &loop, &QEventLoop::quit);
        const Clock::time_point start = Clock::now();
        job.host.painted = [&](int cells) {
            (cells < 1000 ? coarse : full) += MillisecondsSince(start);
        };
        if (!job.StartLive(runner)) {
            state.SkipWithError("the live preview was refused");
            return;
        }
        loop.exec();
        if (!job.doc.LivePreviewUpToDate()) {
            state.SkipWithError("the live preview did not finish");
            return;
        }
        ++runs;
    }
    state.counters["to_coarse_painted_ms"] = coarse / runs;
    state.counters["to_full_painted_ms"] = full / runs;
    state.counters["coarse_paint_ms"] = job.host.coarsePaint;
    state.counters["full_paint_ms"] = job.host.fullPaint;
}

void LivePreviewDrag(benchmark::State& state)
{
    PhotoJob job;
    {
        // The preview of step three is there when the user takes the handle.
        JobRunner runner;
        QEventLoop loop;
        QObject::connect(&runner, &JobRunner::Finished, &loop, &QEventLoop::quit);
        job.StartLive(runner);
        loop.exec();
        job.host.longestPaint = 0.0;
    }
    double longestGap = 0.0;
    for (auto _ : state) {
        JobRunner runner;
        QEventLoop loop;
        Clock::time_point last = Clock::now();
        double gap = 0.0;
        QTimer stamp;
        QObject::connect(&stamp, &QTimer::timeout, [&] {
            gap = std::max(gap, MillisecondsSince(last));
            last = Clock::now();
        });
        // The handle moves from 100 % to 150 % in steps of 5, one every 50 ms.
        int position = 100;
        QTimer drag;
        QObject::connect(&drag, &QTimer::timeout, [&] {
            position += 5;
            job.carving.stepoverPercent = position;
            job.StartLive(runner);
            if (position >= 150)
                drag.stop();
        });
        QObject::connect(&runner, &JobRunner::Finished, &loop, [&] {
            if (!drag.isActive())
                loop.quit();
        });
        stamp.start(1);
        drag.start(50);
        loop.exec();
        longestGap = std::max(longestGap, gap);
    }
    state.counters["longest_gap_ms"] = longestGap;
    state.counters["longest_paint_ms"] = job.host.longestPaint;
    state.counters["longest_start_ms"] = job.longestStart;
    state.counters["frames_per_second_at_least"] = 1000.0 / longestGap;
}

} // namespace

BENCHMARK(LivePreviewStages)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(LivePreviewDrag)->Unit(benchmark::kMillisecond)->Iterations(2);
