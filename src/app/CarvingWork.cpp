/*
 * Estimates a carving's size from the relief grid, its extent and the line spacing before any work
 * runs, and turns figures past the fixed limits into a message for the user. Estimate always fills
 * the preview cell count, and the lines and points only for a usable spacing and grid; Refusal
 * checks the preview cells first, then the lines and points.
 */
#include "app/CarvingWork.hpp"

#include "util/utFormat.hpp"

#include <algorithm>
#include <cmath>

CarvingWork CarvingWork::Estimate(int nx, int ny, double width, double height, double spacing, bool crossHatch,
                                  int previewScale)
{
    CarvingWork work;
    const double cells = static_cast<double>(nx) * ny;
    // Counted before the guard, so a job without a spacing can still be refused for its preview
    // size.
    work.m_previewCells = cells * previewScale * previewScale;
    // The negated comparisons also reject NaN, leaving zero lines and points.
    if (!(spacing > 0.0) || nx <= 0 || ny <= 0 || !(width > 0.0) || !(height > 0.0))
        return work;
    // Lines at any angle cover at most the diagonal; their lengths add up to about the area over the
    // spacing, sampled at the finer of the two cell sizes.
    const double sets = crossHatch ? 2.0 : 1.0;
    const double cellSize = std::min(width / nx, height / ny);
    // Example: a 100 by 100 relief, spacing 1, gives 141.4 + 1 = 142.4 lines, 284.8 with cross
    // hatching.
    work.m_lines = sets * (std::hypot(width, height) / spacing + 1.0);
    // Example: the same relief over 100 by 100 cells (cell size 1) gives 10000 + 141.4 = 10141.4
    // points per set.
    work.m_points = sets * (width * height / spacing / cellSize + std::hypot(width, height) / cellSize);
    return work;
}

std::optional<std::string> CarvingWork::Refusal() const
{
    const auto count = [](double value) { return FormatNumber(std::ceil(value), 1, 0, 0); };
    // The negated test also refuses a NaN count.
    if (!(m_previewCells <= kMostPreviewCells))
        return "The picture is too large to preview: " + count(m_previewCells) + " cells, at most " +
               count(kMostPreviewCells) + ". Turn off the high resolution preview or use a smaller picture.";
    if (!(m_lines <= kMostLines) || !(m_points <= kMostPoints))
        return "The job is too large to carve: " + count(m_lines) + " raster lines and " + count(m_points) +
               " points, at most " + count(kMostLines) + " lines and " + count(kMostPoints) +
               " points. Widen the line spacing, use a wider tool or deeper carving, or make the job smaller.";
    return std::nullopt;
}
