#include "BenchPhoto.hpp"
#include "geometry/v3dScene.hpp"
#include "relief/ConvertPictureToRelief.hpp"
#include "relief/rlfRelief.hpp"
#include "ui/GraphicsViewWidget.hpp"
#include "view3d/v3dPreviewSettings.hpp"

#include <benchmark/benchmark.h>

#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <QApplication>

#include <memory>

namespace {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;

// The widgets need an application; without a screen they paint offscreen.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "lumora-bench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(argc, argv);
}

// The photo carved 3 mm deep on a 127 mm square, shown with the photo itself, as the first step shows
// a picture.
rlfRelief& PhotoRelief()
{
    static const std::unique_ptr<rlfRelief> relief = [] {
        auto made = std::make_unique<rlfRelief>(kBenchPhotoSide, kBenchPhotoSide, 127.0f, 127.0f);
        made->Fill(0.0f, true);
        ConvertPictureToRelief(&BenchPhoto(), made.get(), 3.0, false, 0, 10.0);
        made->AttachPicture(&BenchPhoto());
        return made;
    }();
    return *relief;
}

enum class Frame { Plan, Isometric, Unchanged };

// One paint of the 1280 x 800 view widget through the window system's backing store: the relief
// ray-cast into the pixel buffer and the buffer drawn by the widget's painter, or, for an unchanged
// view, the buffer drawn again. Timed by the clock, on one thread or on all.
void PaintViewWidget(benchmark::State& state, Frame frame, bool parallel)
{
    EnsureApplication();
    rlfRelief& relief = PhotoRelief();
    v3dScene scene;
    v3dPreviewSettings settings;
    scene.Add(relief, false);
    {
        GraphicsViewWidget widget(scene);
        widget.View().SetPreviewSettings(settings);
        widget.resize(kWindowWidth, kWindowHeight);
        widget.show();
        QCoreApplication::processEvents();
        if (widget.View().Width() != kWindowWidth || widget.View().Height() != kWindowHeight)
            state.SkipWithError("the window did not get its size");
        if (frame == Frame::Plan)
            widget.View().ViewDownZ();
        else
            widget.View().ViewIsometric();
        widget.repaint();

        tbb::task_arena arena(parallel ? tbb::info::default_concurrency() : 1);
        for (auto _ : state)
            arena.execute([&] {
                if (frame != Frame::Unchanged)
                    widget.View().RequestRedraw();
                widget.repaint();
            });
        state.counters["threads"] = arena.max_concurrency();
    }
    scene.Remove(relief, false);
}

} // namespace

BENCHMARK_CAPTURE(PaintViewWidget, PlanSerial, Frame::Plan, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PaintViewWidget, PlanParallel, Frame::Plan, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PaintViewWidget, IsometricSerial, Frame::Isometric, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(PaintViewWidget, IsometricParallel, Frame::Isometric, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(PaintViewWidget, UnchangedSerial, Frame::Unchanged, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
