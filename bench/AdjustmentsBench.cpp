#include "BenchPhoto.hpp"
#include "relief/PictureAdjustments.hpp"

#include <benchmark/benchmark.h>

namespace {

// The million-pixel photo adjusted as a change in the picture form adjusts it, on the window's thread:
// tones only (arg 0), or cropped to nine tenths, turned and flipped as well (arg 1).
void AdjustPhoto(benchmark::State& state)
{
    PictureAdjustments adjustments;
    adjustments.brightness = 10;
    adjustments.gamma = 1.4;
    adjustments.autoLevels = true;
    if (state.range(0) == 1) {
        adjustments.crop = {50, 50, 900, 900};
        adjustments.TurnRight();
        adjustments.FlipHorizontally();
    }
    const Picture& photo = BenchPhoto();
    for (auto _ : state)
        benchmark::DoNotOptimize(adjustments.Apply(photo));
    state.SetItemsProcessed(state.iterations() * photo.Width() * photo.Height());
}
BENCHMARK(AdjustPhoto)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void GreyLevelsOfPhoto(benchmark::State& state)
{
    const Picture& photo = BenchPhoto();
    for (auto _ : state)
        benchmark::DoNotOptimize(GreyLevels(photo));
    state.SetItemsProcessed(state.iterations() * photo.Width() * photo.Height());
}
BENCHMARK(GreyLevelsOfPhoto)->Unit(benchmark::kMillisecond);

} // namespace
