#include "BenchPhoto.hpp"

#include "relief/Picture.hpp"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <tbb/global_control.h>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kLargeWidth = 20000;
constexpr int kLargeHeight = 10000;

void WriteGradientRows(png_structp png, png_infop info, FILE* file, std::vector<png_byte>& row, int width, int height)
{
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<png_byte>(x / 79);
            row[3 * x + 1] = static_cast<png_byte>(y / 40);
            row[3 * x + 2] = static_cast<png_byte>((x + y) / 118);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
}

// The jump point lives alone in its function, so that a jump skips no destructor.
bool WriteGradient(png_structp png, png_infop info, FILE* file, std::vector<png_byte>& row, int width, int height)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    WriteGradientRows(png, info, file, row, width, height);
    return true;
}

// Writes a width x height RGB PNG of smooth gradients row by row, so that making it needs little memory.
void WriteGradientPng(const std::filesystem::path& path, int width, int height)
{
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    const bool written = file && info && WriteGradient(png, info, file.get(), row, width, height);
    png_destroy_write_struct(&png, &info);
    if (!written)
        throw std::runtime_error("the large picture cannot be written");
}

// The process's peak resident memory since it was last reset, in megabytes (Linux).
double PeakResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

} // namespace

// Opening a 200-megapixel PNG: decoded row by row, only the rows the reduction to a million
// pixels takes are kept. peak_rss_MB is the whole process's peak while it opens.
static void OpenLargePng(benchmark::State& state)
{
    static QTemporaryDir folder;
    static const std::filesystem::path path = [] {
        const std::filesystem::path large = std::filesystem::path(folder.path().toStdString()) / "large.png";
        WriteGradientPng(large, kLargeWidth, kLargeHeight);
        return large;
    }();
    double peak = 0.0;
    for (auto _ : state) {
        ResetPeakResident();
        const OpenedPicture opened = OpenPictureFile(path);
        if (!opened || opened.fileWidth != kLargeWidth) {
            state.SkipWithError("the large picture cannot be opened");
            return;
        }
        peak = std::max(peak, PeakResidentMegabytes());
        benchmark::DoNotOptimize(opened.picture.Pixel(0, 0));
    }
    state.counters["peak_rss_MB"] = peak;
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    state.counters["pixels_per_second"] =
        benchmark::Counter(static_cast<double>(kLargeWidth) * kLargeHeight, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(OpenLargePng)->Unit(benchmark::kMillisecond)->Iterations(3);

// Opening the test photograph as a picture for a relief, checks included.
static void OpenPhotoPng(benchmark::State& state)
{
    const std::filesystem::path path = std::filesystem::path(LUMORA_TEST_DATA) / "astronaut.png";
    for (auto _ : state) {
        const OpenedPicture opened = OpenPictureFile(path);
        benchmark::DoNotOptimize(opened.fileWidth);
    }
}
BENCHMARK(OpenPhotoPng)->Unit(benchmark::kMillisecond);

// The million-pixel photo as a PNG file: 0 with Qt's writer at its default level (6, every filter
// tried on every row), 1 with the picture's own encoder on all cores, 2 the same on one core.
static void EncodePhotoPng(benchmark::State& state)
{
    const Picture& photo = BenchPhoto();
    const QImage image = QImage::fromData(*photo.Encode(PictureFormat::Bmp), "bmp");
    std::optional<tbb::global_control> oneCore;
    if (state.range(0) == 2)
        oneCore.emplace(tbb::global_control::max_allowed_parallelism, 1);
    std::size_t bytes = 0;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            QByteArray data;
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter(&buffer, "png").write(image);
            bytes = static_cast<std::size_t>(data.size());
        } else {
            bytes = photo.Encode(PictureFormat::Png)->size();
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(EncodePhotoPng)->ArgName("encoder")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
