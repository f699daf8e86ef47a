#include "BenchPhoto.hpp"
#include "relief/ConvertPictureToRelief.hpp"
#include "relief/Picture.hpp"
#include "relief/rlfRelief.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kSide = kBenchPhotoSide;


// A relief of the photograph's size as a document makes it: 127 mm square, flat.
struct FlatRelief : rlfRelief {
    FlatRelief()
        : rlfRelief(kSide, kSide, 127.0f, 127.0f)
    {
        Fill(0.0f, true);
    }
};

// The photograph carved 3 mm deep, with a transparent band across it.
struct PhotoRelief : FlatRelief {
    PhotoRelief()
    {
        for (int y = 400; y < 450; ++y)
            for (int x = 0; x < kSide; ++x)
                SetCell(x, y, rlfNoData);
        ConvertPictureToRelief(&BenchPhoto(), this, 3.0, false, 0, 10.0);
    }
};

void BlockRoundTrip(benchmark::State& state, const rlfHeightField& relief)
{
    std::size_t blockBytes = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> block(relief.EncodeBlock(nullptr));
        relief.EncodeBlock(block.data());
        rlfHeightField copy;
        if (!copy.DecodeBlock(block))
            state.SkipWithError("the block was refused");
        blockBytes = block.size();
        benchmark::DoNotOptimize(copy.GetCell(kSide / 2, kSide / 2));
    }
    const auto tiles = static_cast<double>(relief.TilesAcross()) * relief.TilesDown();
    state.counters["blockBytes"] = static_cast<double>(blockBytes);
    state.counters["bytesPerTile"] = (static_cast<double>(blockBytes) - rlfHeightField::kBlockHeaderSize) / tiles;
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

} // namespace

static void ReliefBlockRoundTripPhoto(benchmark::State& state) { BlockRoundTrip(state, PhotoRelief()); }
BENCHMARK(ReliefBlockRoundTripPhoto)->Unit(benchmark::kMillisecond);

static void ReliefBlockRoundTripFlat(benchmark::State& state) { BlockRoundTrip(state, FlatRelief()); }
BENCHMARK(ReliefBlockRoundTripFlat)->Unit(benchmark::kMicrosecond);

// Converting a 1000 x 1000 photograph, with and without contrast (which works on a copy).
static void ConvertPhotoToRelief(benchmark::State& state)
{
    const Picture& photo = BenchPhoto();
    FlatRelief relief;
    const auto contrast = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        relief.Fill(0.0f, true);
        ConvertPictureToRelief(&photo, &relief, 3.0, false, contrast, 10.0);
        benchmark::DoNotOptimize(relief.GetCell(kSide / 2, kSide / 2));
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(ConvertPhotoToRelief)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond);
