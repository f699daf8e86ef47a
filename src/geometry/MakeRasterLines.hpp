#pragma once

#include "geometry/vdContourGroup.hpp"
#include "util/utBox2D.hpp"

#include <memory>

// Parallel lines covering the extent at the given spacing, turned by angle degrees counter-clockwise
// from +X: one contour of one straight span per line, in order of increasing offset along the line
// direction turned 90 degrees counter-clockwise. Every line runs across a square of side 2h around
// the extent's centre, h = 1.01 x half the diagonal, so it starts and ends outside the extent. With
// alternate set every second line is reversed (zig-zag order). None for an empty extent, a spacing
// that is not positive or larger than the extent's larger side, or more lines than a group can store.
std::unique_ptr<vdContourGroup> MakeRasterLines(const utBox2D& extent, double spacing, double angle, bool alternate);

// The carving raster: zig-zag lines at angle and, with cross-hatch, a second set at angle + 90
// after all lines of the first.
std::unique_ptr<vdContourGroup> MakeCarvingRaster(const utBox2D& extent, double spacing, double angle, bool crossHatch);
