#pragma once

#include <optional>
#include <string>

// The size of a carving's work, known before any of it runs: the raster lines laid over the relief,
// the points the V-bit is dropped at along them (one per cell), and the cells of the preview relief.
// A job past the limits would run for minutes and fill the memory; it is refused with its figures.
class CarvingWork {
public:
    // A photograph of a million pixels, cross-hatched at one line per pixel, is 2 million points.
    static constexpr double kMostPoints = 25e6;
    static constexpr double kMostLines = 200e3;
    // A picture of 64 million pixels, previewed at its own resolution.
    static constexpr double kMostPreviewCells = 64e6;

    // A relief of nx by ny cells over width by height (job units), raster lines spacing apart (twice as
    // many with cross hatching), a preview relief previewScale times as fine in each direction.
    static CarvingWork Estimate(int nx, int ny, double width, double height, double spacing, bool crossHatch,
                                int previewScale);

    double Lines() const { return m_lines; }
    double Points() const { return m_points; }
    // Why the job is refused, with its figures and what to change; none within the limits.
    std::optional<std::string> Refusal() const;

private:
    double m_lines = 0.0;
    double m_points = 0.0;
    double m_previewCells = 0.0;
};
