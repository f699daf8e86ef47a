#include "BenchApplication.hpp"
#include "BenchPhoto.hpp"
#include "relief/ConvertPictureToRelief.hpp"
#include "relief/rlfRelief.hpp"
#include "ui/GraphicsViewWidget.hpp"
#include "view3d/v3dDrawOptions.hpp"
#include "view3d/v3dPreviewSettings.hpp"
#include "view3d/v3dReliefItem.hpp"
#include "view3d/v3dScene.hpp"

#include <benchmark/benchmark.h>

#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <QCoreApplication>

#include <memory>

namespace {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;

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
    v3dDrawOptions options;
    v3dReliefItem item(relief);
    scene.Add(item, false);
    {
        GraphicsViewWidget widget(scene, settings, options);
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
    scene.Remove(item, false);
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
