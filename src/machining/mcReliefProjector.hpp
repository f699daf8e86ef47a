#pragma once

#include "geometry/vdContour.hpp"
#include "geometry/vdContourGroup.hpp"
#include "util/utBox2D.hpp"
#include "util/utPoint2D.hpp"
#include "util/utVector3D.hpp"

#include <cmath>
#include <memory>
#include <span>
#include <vector>

class mcTool;
class rlfHeightField;
class vdCurveInterpolator;
class mcProgress;

// Drops a tool onto a relief along flat lines and turns each line into a 3-D cutting path: at
// every sample the tool is lowered until its profile touches the relief, and the height of its
// tip there is the cutting depth. Heights are relative to the material surface at z = 0.
//
// Init -> any number of ProjectLines -> Release (or destruction). The relief must not change
// meanwhile. ProjectLines runs lines in parallel and answers exactly what one line after another
// would, in the same order.
class mcReliefProjector {
public:
    mcReliefProjector();
    ~mcReliefProjector();
    mcReliefProjector(const mcReliefProjector&) = delete;
    mcReliefProjector& operator=(const mcReliefProjector&) = delete;

    // Makes a copy of the tool in the job's units to drop onto the relief. False, leaving no copy, when the tool is missing or has no profile, when the relief is missing or has no
    // cells, or when the copy cannot be made. The progress display may be null.
    bool Init(const mcTool* tool, rlfHeightField* relief, bool inMM, mcProgress* progress);
    // Forgets the relief and destroys the tool copy.
    void Release();

    // The tool copy, null unless Init succeeded.
    const mcTool* Tool() const { return m_tool.get(); }
    // The relief's extent, its corners held in single precision.
    const utBox2D& Extent() const { return m_extent; }

    // One 3-D contour of straight spans for every line that meets relief data, in the order of the
    // lines, each with level cuts where it runs deeper than stepdown: a new group, or none when the
    // input is empty, no line meets data, the tolerance or the stepdown is not positive, level cuts
    // fail for some line, or Cancel was pressed. Points without data lie at the safe height. Throws
    // std::bad_alloc when memory runs out for any line.
    std::unique_ptr<vdContourGroup> ProjectLines(const vdContourGroup* lines, double tolerance, float safeHeight,
                                                 double stepdown) const;

    // The height of the tool's tip resting on the relief above p, or no data (rlfNoData) when the
    // relief has no data under p.
    float ContactHeight(const utPoint2D& p) const;

    // One line as a 3-D contour without level cuts; none when it meets no relief data.
    std::unique_ptr<vdContour> ProjectContour(const vdContour& line, double tolerance, float safeHeight) const;

    // Calls visit(point) at the positions where a line is sampled: its first point, then steps of
    // about one mean cell size along it. False, visiting nothing, for a tolerance that is not
    // positive or a line that flattens to fewer than two points.
    template <class Visit>
    bool ForEachSample(const vdContour& line, double tolerance, Visit&& visit) const;

    // The points left when every run that a single segment replaces within the tolerance (and
    // without turning by more than about 42 degrees) is replaced by it; the ends stay.
    static std::vector<utVector3D> ThinPoints(std::span<const utVector3D> points, double tolerance);
    // Where the contour runs deeper than 1.05 x stepdown, adds at each level (stepdown, 2 x stepdown,
    // ...) a level span across each valley and back. False when the stepdown is not positive or
    // a valley has no rising side at its level.
    static bool AddLevelCuts(vdContour& contour, double stepdown);

private:
    // The highest of the cells of one tile inside the window, each less the profile height at its
    // distance from p, when that beats value.
    float HighestContactInTile(int tileX, int tileY, int firstColumn, int lastColumn, int firstRow, int lastRow,
                               float px, float py, float value) const;
    // A height the profile does not go below at distances from sqrt(distanceSquared) outwards.
    float LowestProfileBeyond(float distanceSquared) const;

    std::unique_ptr<mcTool> m_tool;
    rlfHeightField* m_relief = nullptr;
    mcProgress* m_progress = nullptr;
    utBox2D m_extent;
    double m_stepLength = 0.0;

    // The contact query's working set, fixed while the relief is attached.
    const vdCurveInterpolator* m_heights = nullptr;
    float m_searchRadiusSquared = 0.0f;
    int m_windowHalfWidth = 0;
    float m_originX = 0.0f;
    float m_originY = 0.0f;
    float m_cellX = 0.0f;
    float m_cellY = 0.0f;
    // The highest cell with data of every tile and of every row of 16 cells in a tile (minus
    // infinity where there is no data).
    std::vector<float> m_tileHighest;
    std::vector<float> m_rowHighest;
    // The lowest height-table sample from each index to the end, and a little less than the
    // number of samples per unit of distance.
    std::vector<float> m_lowestSampleFrom;
    float m_inwardSamplesPerUnit = 0.0f;
};

template <class Visit>
bool mcReliefProjector::ForEachSample(const vdContour& line, double tolerance, Visit&& visit) const
{
    if (line.IsEmpty() || !(tolerance > 0.0))
        return false;
    std::vector<utPoint2D> points;
    if (line.PointList(points, tolerance) < 2)
        return false;
    constexpr double kShortest = 1e-8;
    const double s = m_stepLength;
    // The position accumulates along the whole line.
    utPoint2D q = points.front();
    visit(q);
    for (std::size_t k = 1; k < points.size(); ++k) {
        const utPoint2D delta = points[k] - points[k - 1];
        const double length = delta.Length();
        if (length < kShortest)
            continue;
        double steps = std::trunc(length / s);
        if (length - steps * s > s / 2.0)
            steps += 1.0;
        if (steps < 1.0)
            steps = 1.0;
        const utPoint2D step = (length / steps) * (delta / length);
        for (double i = 0.0; i < steps; i += 1.0) {
            q = q + step;
            visit(q);
        }
    }
    return true;
}
