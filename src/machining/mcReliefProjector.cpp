#include "machining/mcReliefProjector.hpp"

#include "geometry/vdCurveInterpolator.hpp"
#include "geometry/vdLineSpan.hpp"
#include "machining/mcCellWindow.hpp"
#include "machining/mcProgress.hpp"
#include "machining/mcTool.hpp"
#include "relief/rlfHeightField.hpp"
#include "util/utFastSqrt.hpp"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>
#include <optional>

namespace {

// The contact value before any cell was found.
constexpr float kNoContact = -99999.0f;

// Thinning: a run may not turn by more than about 42 degrees (|u + w|^2 of two unit vectors),
// judged only between points farther apart than this (squared).
constexpr double kLeastTurnSum = 3.48;
constexpr double kTurnDistanceSquared = 1e-10;

// A first span this level and this close to the safe height is the approach along the line.
constexpr double kLevelTolerance = 0.0001;

// Level cuts: depth allowed beyond the stepdown, part of a stepdown that earns one more level,
// and the shortest level cut.
constexpr double kDepthAllowance = 1.05;
constexpr double kExtraLevelPart = 0.05;
constexpr double kShortestLevelCut = 0.00001;

constexpr float kNoTileData = -std::numeric_limits<float>::infinity();

// The point where a rising span reaches height level, searched from position `from`.
std::optional<utVector3D> RisingCrossing(const vdContour& contour, std::size_t from, double level)
{
    for (std::size_t position = from; position < contour.SpanCount(); ++position) {
        const vdSpan& span = contour.SpanAt(position);
        const utVector3D& start = span.Start();
        const utVector3D& end = span.End();
        if (start.z < end.z && start.z <= level && level <= end.z)
            return start + ((level - start.z) / (end.z - start.z)) * (end - start);
    }
    return std::nullopt;
}

// Whether the last step of the run a .. e turns away from the rest of it by more than about 42
// degrees.
bool TurnsTooSharply(std::span<const utVector3D> points, std::size_t a, std::size_t e)
{
    const utVector3D u = points[e - 1] - points[a];
    const utVector3D w = points[e] - points[e - 1];
    const double uu = u.LengthSquared();
    const double ww = w.LengthSquared();
    if (uu > kTurnDistanceSquared && ww > kTurnDistanceSquared) {
        const utVector3D turn = u / std::sqrt(uu) + w / std::sqrt(ww);
        if (turn.LengthSquared() < kLeastTurnSum)
            return true;
    }
    return false;
}

// Whether every point between a and e lies within the tolerance of the segment a-e.
bool InnerPointsWithin(std::span<const utVector3D> points, std::size_t a, std::size_t e, double toleranceSquared)
{
    for (std::size_t i = a + 1; i < e; ++i) {
        const utVector3D foot = ClosestPointOnSegment(points[a], points[e], points[i]);
        if ((points[i] - foot).LengthSquared() > toleranceSquared)
            return false;
    }
    return true;
}

// What is known of the inner points of a run from a: each lies within `offset` of the ray from a
// along the unit vector `direction`, at a distance along it between `nearest` and `farthest`. A
// segment from a in a direction d then lies within offset + farthest |d - direction| of every inner
// point, as long as the inner points' distances along the ray fall within the segment. That settles
// most candidate segments without measuring every inner point again.
class RunCorridor {
public:
    void Forget() { m_known = false; }

    // Starts again along the unit vector direction from a, taking in the inner points from a + 1 to e - 1.
    void Restart(std::span<const utVector3D> points, std::size_t a, std::size_t e, const utVector3D& direction)
    {
        m_direction = direction;
        m_offset = 0.0;
        m_nearest = std::numeric_limits<double>::infinity();
        m_farthest = -std::numeric_limits<double>::infinity();
        m_known = true;
        for (std::size_t i = a + 1; i < e; ++i)
            TakeIn(points[i] - points[a]);
    }

    // Takes in one more inner point, given relative to a.
    void TakeIn(const utVector3D& q)
    {
        if (!m_known)
            return;
        const double along = Dot(q, m_direction);
        m_offset = std::max(m_offset, (q - along * m_direction).Length());
        m_nearest = std::min(m_nearest, along);
        m_farthest = std::max(m_farthest, along);
    }

    // True when every inner point surely lies within limit of the segment from a along the unit
    // vector direction, length long.
    bool Covers(const utVector3D& direction, double length, double limit) const
    {
        return m_known && m_nearest >= 0.0 && m_farthest <= length
               && m_offset + m_farthest * (direction - m_direction).Length() <= limit;
    }

private:
    utVector3D m_direction{};
    double m_offset = 0.0;
    double m_nearest = 0.0;
    double m_farthest = 0.0;
    bool m_known = false;
};

} // namespace

mcReliefProjector::mcReliefProjector() = default;

mcReliefProjector::~mcReliefProjector()
{
    Release();
}

bool mcReliefProjector::Init(const mcTool* tool, rlfHeightField* relief, bool inMM, mcProgress* progress)
{
    Release();
    if (!tool || !tool->HasProfile() || !relief || !relief->HasTiles())
        return false;
    std::unique_ptr<mcTool> copy = tool->CopyInUnits(inMM);
    if (!copy || !copy->HasProfile())
        return false;

    m_relief = relief;
    m_progress = progress;
    m_originX = relief->OriginX();
    m_originY = relief->OriginY();
    m_cellX = relief->CellX();
    m_cellY = relief->CellY();
    m_extent = utBox2D({m_originX, m_originY}, {static_cast<float>(m_originX + relief->SizeX()),
                                                static_cast<float>(m_originY + relief->SizeY())});
    m_stepLength = relief->MeanCellSize();

    // No cell farther away than the tool's radius at the relief's full depth can hold the tool up:
    // its profile there stands higher than any cell. The radius table is used for every kind.
    float reliefLowest = 0.0f;
    float reliefHighest = 0.0f;
    if (!relief->GetZRange(reliefLowest, reliefHighest))
        reliefLowest = reliefHighest = 0.0f;
    const float depth = std::max(reliefHighest, 0.0f) - reliefLowest;
    double searchRadius = copy->Radius();
    if (depth <= copy->ProfileHeight())
        searchRadius = std::min(copy->RadiusTable()->ValueAt(depth), searchRadius);
    const auto radius = static_cast<float>(searchRadius);
    m_searchRadiusSquared = radius * radius;
    m_windowHalfWidth = static_cast<int>(radius / relief->MeanCellSize() + 0.5f);
    m_heights = copy->HeightTable();

    // The bounds that let the contact query pass over tiles, and rows of tiles, that cannot raise
    // the tool.
    const auto tiles = static_cast<std::size_t>(relief->TilesAcross()) * static_cast<std::size_t>(relief->TilesDown());
    m_tileHighest.assign(tiles, kNoTileData);
    m_rowHighest.assign(tiles * rlfHeightField::kTileEdge, kNoTileData);
    for (std::size_t t = 0; t < tiles; ++t) {
        const rlfTile& tile = relief->Tile(static_cast<int>(t % static_cast<std::size_t>(relief->TilesAcross())),
                                           static_cast<int>(t / static_cast<std::size_t>(relief->TilesAcross())));
        for (int i = 0; i < rlfTile::kCellCount; ++i) {
            const float height = tile.Cell(i);
            float& rowHighest = m_rowHighest[t * rlfHeightField::kTileEdge + static_cast<std::size_t>(i >> rlfHeightField::kTileShift)];
            if (!IsNoData(height))
                rowHighest = std::max(rowHighest, height);
        }
        for (int row = 0; row < rlfHeightField::kTileEdge; ++row)
            m_tileHighest[t] = std::max(m_tileHighest[t], m_rowHighest[t * rlfHeightField::kTileEdge + static_cast<std::size_t>(row)]);
    }
    const auto samples = static_cast<std::size_t>(m_heights->Count()) + 3;
    m_lowestSampleFrom.resize(samples);
    float lowest = m_heights->SampleAt(samples - 1);
    for (std::size_t i = samples; i-- > 0;) {
        lowest = std::min(lowest, m_heights->SampleAt(i));
        m_lowestSampleFrom[i] = lowest;
    }
    m_inwardSamplesPerUnit = 0.999f / m_heights->Step();

    m_tool = std::move(copy);
    return true;
}

void mcReliefProjector::Release()
{
    m_tool.reset();
    m_relief = nullptr;
    m_progress = nullptr;
    m_heights = nullptr;
    m_tileHighest.clear();
    m_rowHighest.clear();
    m_lowestSampleFrom.clear();
}

inline float mcReliefProjector::LowestProfileBeyond(float distanceSquared) const
{
    // Each cell's distance comes from an approximate square root of a single-precision square:
    // start a little inwards so that no cell's table lookup begins before the bound's first sample.
    const float index = std::sqrt(distanceSquared) * m_inwardSamplesPerUnit - 1.0f;
    const std::size_t last = m_lowestSampleFrom.size() - 1;
    return index < 1.0f ? m_lowestSampleFrom.front()
                        : m_lowestSampleFrom[std::min(static_cast<std::size_t>(index), last)];
}

float mcReliefProjector::HighestContactInTile(int tileX, int tileY, int firstColumn, int lastColumn, int firstRow,
                                              int lastRow, float px, float py, float value) const
{
    const auto tileIndex = static_cast<std::size_t>(tileY * m_relief->TilesAcross() + tileX);
    const float highest = m_tileHighest[tileIndex];
    if (highest == kNoTileData)
        return value;
    // The cell centre of the block nearest to p bounds the profile height under all of them: no
    // cell can beat the value when the highest less that bound does not.
    const float nearestX = std::clamp(px, m_originX + firstColumn * m_cellX, m_originX + lastColumn * m_cellX) - px;
    const float nearestY = std::clamp(py, m_originY + firstRow * m_cellY, m_originY + lastRow * m_cellY) - py;
    const float nearestXSquared = nearestX * nearestX;
    const float nearestSquared = nearestXSquared + nearestY * nearestY;
    if (nearestSquared > m_searchRadiusSquared || highest - LowestProfileBeyond(nearestSquared) <= value)
        return value;

    const rlfTile& tile = m_relief->Tile(tileX, tileY);
    for (int row = firstRow; row <= lastRow; ++row) {
        const float dy = m_originY + row * m_cellY - py;
        const float dySquared = dy * dy;
        const float rowNearestSquared = nearestXSquared + dySquared;
        if (rowNearestSquared > m_searchRadiusSquared)
            continue;
        // The same bound for the row.
        const float rowHighest = m_rowHighest[tileIndex * rlfHeightField::kTileEdge +
                                              static_cast<std::size_t>(row & rlfHeightField::kTileMask)];
        if (rowHighest == kNoTileData || rowHighest - LowestProfileBeyond(rowNearestSquared) <= value)
            continue;
        const int rowStart = (row & rlfHeightField::kTileMask) << rlfHeightField::kTileShift;
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const float dx = m_originX + column * m_cellX - px;
            const float distanceSquared = dx * dx + dySquared;
            if (distanceSquared > m_searchRadiusSquared)
                continue;
            const float height = tile.Cell(rowStart + (column & rlfHeightField::kTileMask));
            // A cell no higher than the value less the profile's lowest point cannot beat it.
            if (IsNoData(height) || height - m_lowestSampleFrom.front() <= value)
                continue;
            const float contact = height - static_cast<float>(m_heights->ValueAt(utFastSqrt(distanceSquared)));
            if (contact > value)
                value = contact;
        }
    }
    return value;
}

float mcReliefProjector::ContactHeight(const utPoint2D& p) const
{
    const rlfHeightField& relief = *m_relief;
    const int column = relief.ColumnOf(p.x);
    const int row = relief.RowOf(p.y);
    if (!relief.ContainsCell(column, row) || IsNoData(relief.GetCell(column, row)))
        return rlfNoData;

    float value = relief.SampleAt(p.x, p.y);
    if (IsNoData(value))
        value = kNoContact;
    const mcCellWindow window = mcCellWindow::Around(relief, column, row, m_windowHalfWidth);
    const auto px = static_cast<float>(p.x);
    const auto py = static_cast<float>(p.y);
    // Tile by tile, so that cells are read straight from the tile arrays and whole tiles that
    // cannot beat the value found so far are passed over.
    constexpr int kShift = rlfHeightField::kTileShift;
    constexpr int kEdge = rlfHeightField::kTileEdge;
    for (int tileY = window.firstRow >> kShift; tileY <= window.lastRow >> kShift; ++tileY) {
        const int firstRow = std::max(window.firstRow, tileY * kEdge);
        const int lastRow = std::min(window.lastRow, tileY * kEdge + kEdge - 1);
        for (int tileX = window.firstColumn >> kShift; tileX <= window.lastColumn >> kShift; ++tileX) {
            const int firstColumn = std::max(window.firstColumn, tileX * kEdge);
            const int lastColumn = std::min(window.lastColumn, tileX * kEdge + kEdge - 1);
            value = HighestContactInTile(tileX, tileY, firstColumn, lastColumn, firstRow, lastRow, px, py, value);
        }
    }
    return value == kNoContact ? rlfNoData : value;
}

std::unique_ptr<vdContour> mcReliefProjector::ProjectContour(const vdContour& line, double tolerance,
                                                             float safeHeight) const
{
    // Where the line enters the relief data it plunges from the lift height, where it leaves it
    // rises to the lift height above the last sample with data.
    std::vector<utVector3D> points;
    bool first = true;
    float lift = safeHeight;
    float previous = rlfNoData;
    utPoint2D lastWithData{0.0, 0.0};
    const bool sampled = ForEachSample(line, tolerance, [&](const utPoint2D& q) {
        float value = rlfNoData;
        if (first) {
            first = false;
            // Only inside the extent, as every later sample: a first point just beyond the relief's edge
            // rounds to an edge cell, and its contact height would start the line outside the material and
            // hold the line at that depth wherever it should lift. A raster line starts outside the relief,
            // so its lift height is the safe height.
            if (m_extent.Contains(q))
                value = ContactHeight(q);
            lift = IsNoData(value) ? safeHeight : value;
            points.emplace_back(q.x, q.y, lift);
        } else {
            if (m_extent.Contains(q))
                value = ContactHeight(q);
            if (IsNoData(value) && !IsNoData(previous))
                points.emplace_back(lastWithData.x, lastWithData.y, lift);
            if (!IsNoData(value)) {
                if (IsNoData(previous))
                    points.emplace_back(q.x, q.y, lift);
                points.emplace_back(q.x, q.y, value);
            }
        }
        if (!IsNoData(value))
            lastWithData = q;
        previous = value;
    });
    if (!sampled || points.size() < 2)
        return nullptr;

    points = ThinPoints(points, tolerance);
    if (points.size() < 2)
        return nullptr;
    auto contour = std::make_unique<vdContour>();
    contour->StartAt(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (!contour->LineTo(points[i], vdSpan::kStraightCode))
            return nullptr;
    }

    // The approach along the line at the safe height, up to where the relief begins, is not cut.
    const vdSpan& approach = contour->SpanAt(0);
    if (std::fabs(approach.End().z - approach.Start().z) < kLevelTolerance &&
        std::fabs(approach.Start().z - safeHeight) < kLevelTolerance) {
        contour->RemoveFirstSpan();
        if (contour->IsEmpty())
            return nullptr;
    }
    return contour;
}

std::vector<utVector3D> mcReliefProjector::ThinPoints(std::span<const utVector3D> points, double tolerance)
{
    if (points.size() < 3)
        return {points.begin(), points.end()};
    const double toleranceSquared = tolerance * tolerance;
    std::vector<utVector3D> kept{points.front()};
    std::size_t anchor = 0;
    RunCorridor corridor;
    for (std::size_t e = 1; e < points.size(); ++e) {
        if (e - anchor < 2)
            continue;
        const utVector3D& a = points[anchor];
        corridor.TakeIn(points[e - 1] - a);
        bool replaceable = !TurnsTooSharply(points, anchor, e);
        if (replaceable) {
            // The corridor decides only with a margin well beyond the rounding of the exact measure,
            // so that the points kept are those that measuring every inner point keeps.
            const utVector3D segment = points[e] - a;
            const double length = segment.Length();
            const double scale = std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)}) + length;
            const double limit = tolerance * (1.0 - 1e-6) - 1e-10 * scale;
            const bool hasDirection = length > 0.0 && std::isfinite(length);
            const utVector3D direction = hasDirection ? segment / length : utVector3D();
            if (!(hasDirection && corridor.Covers(direction, length, limit))) {
                replaceable = InnerPointsWithin(points, anchor, e, toleranceSquared);
                if (replaceable && hasDirection)
                    corridor.Restart(points, anchor, e, direction);
                else
                    corridor.Forget();
            }
        }
        if (!replaceable) {
            kept.push_back(points[e - 1]);
            anchor = e - 1;
            corridor.Forget();
        }
    }
    kept.push_back(points.back());
    return kept;
}

bool mcReliefProjector::AddLevelCuts(vdContour& contour, double stepdown)
{
    if (!(stepdown > 0.0))
        return false;
    if (contour.IsEmpty())
        return true;
    double lowest = contour.FirstPoint().z;
    for (std::size_t position = 0; position < contour.SpanCount(); ++position)
        lowest = std::min(lowest, contour.SpanAt(position).End().z);
    const double depth = 0.0 - lowest;
    if (depth <= kDepthAllowance * stepdown)
        return true;
    double levels = std::trunc(depth / stepdown);
    if (depth - levels * stepdown > kExtraLevelPart * stepdown)
        levels += 1.0;
    // Level i (0 .. levels) lies at z = -(i + 1) x stepdown.
    const auto levelZ = [stepdown](int index) { return -(index + 1) * stepdown; };

    int index = 0;
    double level = levelZ(index);
    std::size_t position = 0;
    while (position < contour.SpanCount()) {
        const double startZ = contour.SpanAt(position).Start().z;
        const double endZ = contour.SpanAt(position).End().z;
        if (endZ < startZ && startZ >= level && level > endZ) {
            // Descending through the level: a level cut across the valley from here to its rising
            // side, and back. A span starting right at the level is cut from its start.
            const double t = (level - startZ) / (endZ - startZ);
            if (t > 0.0) {
                const std::optional<std::size_t> second = contour.SplitSpan(position, t);
                if (!second)
                    return false;
                position = *second;
            }
            const utVector3D crossing = contour.SpanAt(position).Start();
            const std::optional<utVector3D> rising = RisingCrossing(contour, position + (t > 0.0 ? 0 : 1), level);
            if (!rising)
                return false;
            if (!WithinDistance(crossing, *rising, kShortestLevelCut)) {
                contour.InsertSpan(position, std::make_unique<vdLineSpan>(crossing, *rising));
                contour.InsertSpan(position + 1, std::make_unique<vdLineSpan>(*rising, crossing));
                position += 2;
            }
            ++index;
            if (index > static_cast<int>(levels))
                return false;
            level = levelZ(index);
            continue; // the rest of the span may reach the next level too
        }
        if (startZ < endZ && startZ <= level && level < endZ) {
            // Rising through the level: back up to the levels this span climbs above.
            while (index > 0 && endZ > level)
                level = levelZ(--index);
        }
        ++position;
    }
    return true;
}

std::unique_ptr<vdContourGroup> mcReliefProjector::ProjectLines(const vdContourGroup* lines, double tolerance,
                                                                float safeHeight, double stepdown) const
{
    if (!m_tool || !lines || lines->IsEmpty() || !(tolerance > 0.0) || !(stepdown > 0.0))
        return nullptr;
    const std::size_t count = lines->ContourCount();
    if (m_progress)
        m_progress->ReportPercent(0);

    // Lines are taken in order by whichever thread is free; each result goes to its line's slot.
    std::vector<std::unique_ptr<vdContour>> results(count);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> outOfMemory{false};
    const auto projectNextLine = [&]() {
        const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
        if (k >= count)
            return false;
        if (!stop.load(std::memory_order_relaxed)) {
            try {
                std::unique_ptr<vdContour> contour = ProjectContour(lines->ContourAt(k), tolerance, safeHeight);
                if (contour && !AddLevelCuts(*contour, stepdown))
                    stop.store(true);
                results[k] = std::move(contour);
            } catch (const std::bad_alloc&) {
                // A toolpath without this line would carve a wrong picture: the whole projection fails.
                outOfMemory.store(true);
                stop.store(true);
            }
        }
        finished.fetch_add(1, std::memory_order_release);
        return true;
    };

    // Helpers in their own arena, so that other work of the caller's never runs inside them, nor
    // they inside it. As many threads as the caller's arena and
    // any limit on parallelism allow: a task enqueued into an arena would otherwise get a thread
    // even when parallelism is limited to one.
    const auto allowed = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    tbb::task_arena arena(static_cast<int>(std::min<std::size_t>(
        static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()), std::max<std::size_t>(allowed, 1))));
    tbb::task_group helpers;
    for (int helper = 1; helper < arena.max_concurrency(); ++helper) {
        arena.enqueue(helpers.defer([&] {
            while (!stop.load(std::memory_order_relaxed) && projectNextLine()) {
            }
        }));
    }

    // This thread projects lines too, and after each of its own shows how many are done.
    std::size_t shown = 0;
    const auto showProgress = [&](std::size_t done) {
        shown = done;
        m_progress->ReportPercent(static_cast<int>(static_cast<double>(done) / static_cast<double>(count) * 100.0));
        if (m_progress->IsCancelled())
            stop.store(true);
    };
    try {
        while (!stop.load(std::memory_order_relaxed) && projectNextLine()) {
            if (m_progress)
                showProgress(finished.load(std::memory_order_acquire));
        }
    } catch (...) {
        stop.store(true);
        arena.execute([&] { helpers.wait(); });
        throw;
    }
    arena.execute([&] { helpers.wait(); });
    if (outOfMemory.load())
        throw std::bad_alloc();
    if (m_progress && !stop.load() && shown != count)
        showProgress(count);
    if (stop.load())
        return nullptr; // cancelled, or level cuts failed

    auto group = std::make_unique<vdContourGroup>();
    for (std::unique_ptr<vdContour>& contour : results)
        group->AddContour(std::move(contour));
    if (group->IsEmpty())
        return nullptr;
    return group;
}
