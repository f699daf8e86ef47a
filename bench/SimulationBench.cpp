#include "BenchPhoto.hpp"
#include "geometry/MakeRasterLines.hpp"
#include "machining/mcContourGroupToolpath.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcReliefProjector.hpp"
#include "machining/mcSimulationPostProcessor.hpp"
#include "relief/ConvertPictureToRelief.hpp"
#include "relief/Picture.hpp"
#include "relief/rlfRelief.hpp"

#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

constexpr int kSide = kBenchPhotoSide;
// 1000 pixels at 200 dots per inch.
constexpr float kSize = 127.0f;
// The high-resolution preview has twice the picture's cells each way.
constexpr int kPreviewSide = 2 * kSide;
constexpr double kThickness = 10.0;

struct Carving {
    double angle;
    double depth;
};
constexpr Carving kCarvings[] = {{60.0, 3.0}, {90.0, 0.35}};


mcToolData ToolData()
{
    mcToolData data;
    data.diameter = 12.7;
    data.passDepth = 1.0;
    data.stepover = 1.0;
    data.feedRate = 2000.0;
    data.plungeRate = 500.0;
    data.rateUnits = 1;
    data.spindleSpeed = 18000;
    return data;
}

// The carving toolpath of the photograph as Calculate makes it: depths, raster at 100 % spacing and
// 30 degrees, projection, moves over a 10 mm block whose top is Z zero, clearance 5 mm.
std::unique_ptr<mcToolpath> PhotoToolpath(const Carving& carving, const mcMaterialBlock& material)
{
    rlfRelief relief(kSide, kSide, kSize, kSize);
    relief.Fill(0.0f, true);
    if (!ConvertPictureToRelief(&BenchPhoto(), &relief, carving.depth, false, 0, 10.0))
        throw std::runtime_error("the photograph cannot be turned into a relief");
    const mcVBitTool vbit(carving.angle, ToolData());
    const double spacing = 2.0 * vbit.RadiusAtHeight(carving.depth, true);
    const std::unique_ptr<vdContourGroup> lines =
        MakeCarvingRaster(utBox2D({0.0, 0.0}, {kSize, kSize}), spacing, 30.0, false);
    mcReliefProjector projector;
    if (!lines || !projector.Init(&vbit, &relief, true, nullptr))
        throw std::runtime_error("the projection cannot be set up");
    const std::unique_ptr<vdContourGroup> carved = projector.ProjectLines(lines.get(), 0.02, 5.0f, 1.0);
    if (!carved)
        throw std::runtime_error("the projection failed");

    mcToolpathPosData position;
    position.safeZGap = 5.0;
    position.startZGap = 5.0;
    position.homeZ = 5.0f;
    return std::make_unique<mcContourGroupToolpath>("Lumora", vbit.CopyInUnits(true), mcToolpathDepths({0.0}), true,
                                                    position, carved.get(), material);
}

// range(0): carving (0 = 60 degrees 3 mm deep, 1 = 90 degrees 0.35 mm deep); range(1): threads.
// Without display and progress: the time is that of cutting alone. "cells" counts the preview cells
// the carving lowers.
void SimulatePhoto(benchmark::State& state)
{
    const tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                      static_cast<std::size_t>(state.range(1)));
    mcMaterialBlock material;
    material.Set(true, kSize, kSize, kThickness, mcXYOrigin::LowerLeft, {0.0, 0.0}, true);
    const std::unique_ptr<mcToolpath> toolpath = PhotoToolpath(kCarvings[state.range(0)], material);
    rlfRelief preview(kPreviewSide, kPreviewSide, kSize, kSize);
    mcSimulationSetup setup;
    setup.options.animatePreview = false;

    for (auto _ : state) {
        state.PauseTiming();
        preview.Fill(0.0f, true);
        preview.SetThickness(static_cast<float>(kThickness));
        state.ResumeTiming();
        if (!toolpath->Simulate(preview, material, setup)) {
            state.SkipWithError("the simulation failed");
            return;
        }
    }

    std::int64_t cut = 0;
    for (int y = 0; y < kPreviewSide; ++y) {
        for (int x = 0; x < kPreviewSide; ++x)
            cut += preview.GetCell(x, y) < 0.0f;
    }
    state.counters["cells"] = static_cast<double>(cut);
    state.counters["cells/s"] =
        benchmark::Counter(static_cast<double>(cut), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["feed mm"] = toolpath->Statistics().feedLength;
}

} // namespace

BENCHMARK(SimulatePhoto)
    ->ArgNames({"carving", "threads"})
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
