#include "relief/ConvertPictureToRelief.hpp"

#include "relief/Picture.hpp"
#include "relief/rlfRelief.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The share of each component in the grey value, in single precision: v * weight * (1 / 255).
struct GreyWeights {
    std::array<float, 256> blue;
    std::array<float, 256> green;
    std::array<float, 256> red;
};

const GreyWeights& Weights()
{
    static const GreyWeights weights = [] {
        constexpr float kScale = 1.0f / 255.0f;
        GreyWeights w{};
        for (int v = 0; v < 256; ++v) {
            const auto value = static_cast<float>(v);
            w.blue[v] = value * 0.11f * kScale;
            w.green[v] = value * 0.59f * kScale;
            w.red[v] = value * 0.3f * kScale;
        }
        return w;
    }();
    return weights;
}

} // namespace

bool ConvertPictureToRelief(const Picture* picture, rlfRelief* relief, double depth, bool invert,
                            std::int32_t contrast, double floorPercent)
{
    if (!picture || !relief)
        return false;

    // Grey weights per component, through the contrast table first when there is one.
    GreyWeights weights = Weights();
    if (contrast > 0) {
        const std::array<std::uint8_t, 256> table = Picture::ContrastTable(contrast);
        const GreyWeights plain = weights;
        for (int v = 0; v < 256; ++v) {
            weights.blue[v] = plain.blue[table[v]];
            weights.green[v] = plain.green[table[v]];
            weights.red[v] = plain.red[table[v]];
        }
    }
    const int width = std::min(picture->Width(), relief->Nx());
    const int height = std::min(picture->Height(), relief->Ny());
    // Bands of whole tile rows: no two bands write the same tile.
    constexpr int kBandRows = rlfHeightField::kTileEdge;
    const int bands = (std::max(height, 0) + kBandRows - 1) / kBandRows;
    tbb::parallel_for(tbb::blocked_range<int>(0, bands), [&](const tbb::blocked_range<int>& range) {
        std::vector<float> row(static_cast<std::size_t>(std::max(width, 0)));
        for (int y = range.begin() * kBandRows; y < std::min(range.end() * kBandRows, height); ++y) {
            for (int x = 0; x < width; ++x) {
                const float current = relief->GetCell(x, y);
                if (IsNoData(current)) {
                    row[x] = current;
                    continue;
                }
                const PictureColour colour = picture->Pixel(x, y);
                float grey = weights.blue[colour.blue] + weights.green[colour.green] + weights.red[colour.red];
                if (invert)
                    grey = 1.0f - grey;
                row[x] = grey;
            }
            relief->SetRow(y, row);
        }
    });
    relief->Invalidate();

    // The lightest cell to 0, then scaled so that one grey unit spans the depth less the floor.
    float minZ = 0.0f;
    float maxZ = 0.0f;
    if (relief->GetZRange(minZ, maxZ))
        relief->OffsetHeights(-maxZ);
    const double scale = (1.0 - floorPercent * 0.01) * depth;
    relief->ScaleHeights(static_cast<float>(scale));
    const double floorDepth = depth - scale;
    if (floorDepth > 0.0001)
        relief->OffsetHeights(static_cast<float>(-floorDepth));

    relief->DetachPicture();
    return true;
}
