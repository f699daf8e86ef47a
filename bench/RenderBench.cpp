#include "relief/ConvertPictureToRelief.hpp"
#include "relief/Picture.hpp"
#include "relief/rlfRelief.hpp"
#include "util/utMemorySettingsStore.hpp"
#include "view3d/v3dDrawOptions.hpp"
#include "view3d/v3dGraphicsView.hpp"
#include "view3d/v3dPreviewSettings.hpp"
#include "view3d/v3dReliefItem.hpp"
#include "view3d/v3dShadedImage.hpp"

#include <benchmark/benchmark.h>

#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <QDir>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;

// The astronaut photograph carved 3 mm deep on a 127 mm square of side by side cells. The preview
// block (2000 cells a side) is 6 mm thick; the picture relief (1000 cells) has no thickness.
std::unique_ptr<rlfRelief> MakePhotoRelief(int side, float thickness)
{
    std::optional<Picture> photo = Picture::Load(std::filesystem::path(LUMORA_TEST_DATA) / "astronaut.png");
    std::optional<Picture> resampled = photo ? photo->ResampledNearest(side, side) : std::nullopt;
    if (!resampled)
        throw std::runtime_error("the test photograph cannot be read");
    auto relief = std::make_unique<rlfRelief>(side, side, 127.0f, 127.0f);
    relief->Fill(0.0f, true);
    ConvertPictureToRelief(&*resampled, relief.get(), 3.0, false, 0, 10.0);
    relief->SetThickness(thickness);
    return relief;
}

rlfRelief& PreviewBlock()
{
    static const std::unique_ptr<rlfRelief> relief = MakePhotoRelief(2000, 6.0f);
    return *relief;
}

rlfRelief& PictureRelief()
{
    static const std::unique_ptr<rlfRelief> relief = MakePhotoRelief(1000, 0.0f);
    return *relief;
}

enum class Look { PlanTextured, IsometricTextured, IsometricInlay, IsometricDrag };

// Renders the whole 1280 x 800 window with the relief, on one thread or on all; timed by the clock,
// as the worker threads' time does not count as the caller's.
void RenderFrame(benchmark::State& state, rlfRelief& (*reliefOf)(), Look look, bool parallel)
{
    rlfRelief& relief = reliefOf();
    v3dScene scene;
    v3dPreviewSettings settings;
    settings.LoadPreviewSettings(LUMORA_DATA_FOLDER, utMemorySettingsStore());
    settings.SetMaterialIndex(4); // oak
    settings.useInlayColour = look == Look::IsometricInlay;
    v3dDrawOptions options;
    v3dGraphicsView view(scene, settings, options);
    v3dReliefItem item(relief);
    scene.Add(item, false);
    view.OnInitialUpdate();
    view.Resize(kWindowWidth, kWindowHeight);
    if (look == Look::PlanTextured)
        view.ViewDownZ();
    else
        view.ViewIsometric();
    if (look == Look::IsometricDrag)
        view.MousePress(Qt::RightButton, Qt::NoModifier, {0, 0});

    tbb::task_arena arena(parallel ? tbb::info::default_concurrency() : 1);
    for (auto _ : state)
        arena.execute([&] { view.RenderReliefWindow(item); });
    state.counters["threads"] = arena.max_concurrency();
    state.counters["pixels/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kWindowWidth * kWindowHeight, benchmark::Counter::kIsRate);
    scene.Remove(item, false);
}

// Saving the shaded picture of the 1280 x 800 window showing the 1000 x 1000 photo's relief, as "Save
// Shaded Image" does with the picture on the screen: encoding and writing the file.
void SaveShadedPicture(benchmark::State& state, const char* extension)
{
    v3dScene scene;
    v3dPreviewSettings settings;
    settings.LoadPreviewSettings(LUMORA_DATA_FOLDER, utMemorySettingsStore());
    v3dDrawOptions options;
    v3dGraphicsView view(scene, settings, options);
    v3dReliefItem item(PictureRelief());
    scene.Add(item, false);
    view.OnInitialUpdate();
    view.Resize(kWindowWidth, kWindowHeight);
    view.ViewIsometric();
    const QImage picture = view.PaintImage();
    const std::filesystem::path path =
        std::filesystem::path(QDir::tempPath().toStdString()) / (std::string("lumora-bench-shaded.") + extension);
    for (auto _ : state)
        if (SaveImage(picture, path, true) != v3dSaveImageResult::Saved)
            state.SkipWithError("the picture cannot be written");
    std::filesystem::remove(path);
    scene.Remove(item, false);
}


} // namespace

BENCHMARK_CAPTURE(RenderFrame, PreviewPlanSerial, PreviewBlock, Look::PlanTextured, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(RenderFrame, PreviewPlanParallel, PreviewBlock, Look::PlanTextured, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(RenderFrame, PreviewIsometricSerial, PreviewBlock, Look::IsometricTextured, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(RenderFrame, PreviewIsometricParallel, PreviewBlock, Look::IsometricTextured, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(RenderFrame, PreviewInlaySerial, PreviewBlock, Look::IsometricInlay, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(RenderFrame, PreviewInlayParallel, PreviewBlock, Look::IsometricInlay, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(RenderFrame, PreviewDragSerial, PreviewBlock, Look::IsometricDrag, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(RenderFrame, PreviewDragParallel, PreviewBlock, Look::IsometricDrag, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(RenderFrame, PictureIsometricSerial, PictureRelief, Look::IsometricTextured, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(RenderFrame, PictureIsometricParallel, PictureRelief, Look::IsometricTextured, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_CAPTURE(SaveShadedPicture, Bitmap, "bmp")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(SaveShadedPicture, Jpeg, "jpg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(SaveShadedPicture, Gif, "gif")->Unit(benchmark::kMillisecond)->UseRealTime();
