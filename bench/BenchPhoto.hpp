#pragma once

#include "relief/Picture.hpp"

#include <filesystem>
#include <fstream>
#include <stdexcept>

// The astronaut photograph resampled to 1000 x 1000 pixels: the benchmarks' million-pixel photo.
inline constexpr int kBenchPhotoSide = 1000;

inline const Picture& BenchPhoto()
{
    static const Picture photo = [] {
        std::optional<Picture> loaded = Picture::Load(std::filesystem::path(LUMORA_TEST_DATA) / "astronaut.png");
        std::optional<Picture> resampled =
            loaded ? loaded->ResampledNearest(kBenchPhotoSide, kBenchPhotoSide) : std::nullopt;
        if (!resampled)
            throw std::runtime_error("the test photograph cannot be read");
        return std::move(*resampled);
    }();
    return photo;
}

// The photo written as a PNG file into the folder, for the benchmarks that open it as a user does.
inline std::filesystem::path WriteBenchPhoto(const std::filesystem::path& folder)
{
    const auto bytes = BenchPhoto().Encode(PictureFormat::Png);
    const std::filesystem::path path = folder / "photo.png";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    return path;
}
