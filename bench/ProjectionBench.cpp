#include "BenchPhoto.hpp"
#include "geometry/MakeRasterLines.hpp"
#include "machining/mcReliefProjector.hpp"
#include "machining/mcTool.hpp"
#include "relief/ConvertPictureToRelief.hpp"
#include "relief/rlfRelief.hpp"

#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kSide = kBenchPhotoSide;
// 1000 pixels at 200 dots per inch.
constexpr float kSize = 127.0f;

// A V-bit carving as the carving parameters panel sets it up: depth, tool, 100 % line spacing.
struct Carving {
    double angle;
    double depth;
};
constexpr Carving kCarvings[] = {{60.0, 3.0}, {90.0, 0.35}};

// The photograph turned into depths, as Calculate does before the projection.
std::unique_ptr<rlfRelief> PhotoRelief(double depth)
{
    auto relief = std::make_unique<rlfRelief>(kSide, kSide, kSize, kSize);
    relief->Fill(0.0f, true);
    if (!ConvertPictureToRelief(&BenchPhoto(), relief.get(), depth, false, 0, 10.0))
        throw std::runtime_error("the photograph cannot be turned into a relief");
    return relief;
}

// range(0): carving (0 = 60 degrees 3 mm deep, 1 = 90 degrees 0.35 mm deep); range(1): cross-hatch;
// range(2): threads (0 for all cores). The photograph has one million pixels: the time of a run is
// the time per million pixels.
void ProjectPhoto(benchmark::State& state)
{
    const Carving carving = kCarvings[state.range(0)];
    const bool crossHatch = state.range(1) != 0;
    const auto threads = static_cast<std::size_t>(state.range(2));

    const std::unique_ptr<rlfRelief> relief = PhotoRelief(carving.depth);
    mcToolData data;
    data.diameter = 12.7;
    data.passDepth = 1.0;
    data.stepover = 1.0;
    data.feedRate = 2000.0;
    data.plungeRate = 500.0;
    data.spindleSpeed = 18000;
    const mcVBitTool vbit(carving.angle, data);
    const double spacing = 2.0 * vbit.RadiusAtHeight(carving.depth, true);
    const std::unique_ptr<vdContourGroup> lines =
        MakeCarvingRaster(utBox2D({0.0, 0.0}, {kSize, kSize}), spacing, 30.0, crossHatch);

    std::optional<tbb::global_control> limit;
    if (threads > 0)
        limit.emplace(tbb::global_control::max_allowed_parallelism, threads);
    mcReliefProjector projector;
    if (!lines || !projector.Init(&vbit, relief.get(), true, nullptr)) {
        state.SkipWithError("the projection cannot be set up");
        return;
    }

    // Contact queries per run: every sample inside the relief, and the first of each line.
    std::size_t samples = 0;
    for (const auto& line : lines->Contours()) {
        bool first = true;
        projector.ForEachSample(*line, 0.02, [&](const utPoint2D& q) {
            if (first || projector.Extent().Contains(q))
                ++samples;
            first = false;
        });
    }

    std::size_t contours = 0;
    for (auto _ : state) {
        const std::unique_ptr<vdContourGroup> carved = projector.ProjectLines(lines.get(), 0.02, 5.0f, data.passDepth);
        if (!carved) {
            state.SkipWithError("the projection failed");
            return;
        }
        contours = carved->ContourCount();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samples));
    state.counters["lines"] = static_cast<double>(lines->ContourCount());
    state.counters["contours"] = static_cast<double>(contours);
    state.counters["samples"] = static_cast<double>(samples);
}

// range(0) points sampled 0.127 apart along one gently curving line with a little noise, as a line
// over a smooth part of a photograph gives them: long runs that one segment replaces. The time per
// point stays the same as the runs grow.
void ThinPoints(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    std::vector<utVector3D> points;
    for (int i = 0; i < count; ++i) {
        const double x = 0.127 * i;
        points.emplace_back(x, 0.5 * x, -1.0 + 0.5 * std::sin(x * 0.002) + 0.002 * std::sin(i * 1.7));
    }
    std::size_t kept = 0;
    for (auto _ : state)
        kept = mcReliefProjector::ThinPoints(points, 0.02).size();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
    state.counters["kept"] = static_cast<double>(kept);
}

} // namespace

BENCHMARK(ThinPoints)->RangeMultiplier(4)->Range(1000, 64000)->Unit(benchmark::kMicrosecond);

// Other work on the machine only ever slows a run down: with repetitions, the fastest run is
// reported beside the median.
BENCHMARK(ProjectPhoto)
    ->ArgNames({"carving", "crossHatch", "threads"})
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", [](const std::vector<double>& runs) { return *std::min_element(runs.begin(), runs.end()); });
