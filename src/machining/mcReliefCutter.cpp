// Every write lowers a cell to the smaller of its height and the tool's, so the cells can be cut in
// any order: the cuts of one move are made one row of tiles at a time, the rows of tiles shared out
// between the cores, each row taking the move's cuts in their order.

#include "machining/mcReliefCutter.hpp"

#include "relief/rlfHeightField.hpp"
#include "util/utFastSqrt.hpp"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Below this many cells a move is cut on the calling thread alone.
constexpr std::int64_t kParallelCells = 8192;

// A cone: the height a slope above the tip per unit of distance.
struct ConeProfile {
    float tipZ;
    float slope;
    float HeightAt(float distanceSquared) const { return tipZ + utFastSqrt(distanceSquared) * slope; }
};

// Any profile: its table of the lowest height against the radius.
struct TableProfile {
    float tipZ;
    const vdCurveInterpolator* heights;
    float HeightAt(float distanceSquared) const
    {
        return tipZ + static_cast<float>(heights->ValueAt(utFastSqrt(distanceSquared)));
    }
};

// Lowers cells[i], from i = from to to, to the profile's height at distance squared dxSquared[i] +
// dySquared, for the cells with data within radiusSquared that are not lower already; true when such
// a cell was met. cells and dxSquared hold one row of a tile.
template <class Profile>
bool LowerCells(float* cells, const float* dxSquared, float dySquared, int from, int to, float radiusSquared,
                const Profile& profile)
{
    bool met = false;
    for (int i = from; i <= to; ++i) {
        const float distanceSquared = dxSquared[i] + dySquared;
        if (distanceSquared > radiusSquared)
            continue;
        const float z = profile.HeightAt(distanceSquared);
        if (!IsNoData(cells[i]) && cells[i] >= z) {
            cells[i] = z;
            met = true;
        }
    }
    return met;
}

#if defined(__SSE2__)
// The cone four cells at a time, the same single-precision operations as one at a time. The groups
// of four may reach past from and to: dxSquared is infinite there, which leaves those cells alone.
template <>
bool LowerCells(float* cells, const float* dxSquared, float dySquared, int from, int to, float radiusSquared,
                const ConeProfile& profile)
{
    const __m128 dy2 = _mm_set1_ps(dySquared);
    const __m128 r2 = _mm_set1_ps(radiusSquared);
    const __m128 tipZ = _mm_set1_ps(profile.tipZ);
    const __m128 slope = _mm_set1_ps(profile.slope);
    const __m128 noData = _mm_set1_ps(rlfNoData);
    const __m128i exponentBits = _mm_set1_epi32(0x7F800000);
    const __m128i ignoredBits = _mm_set1_epi32(0xFF);
    __m128 met = _mm_setzero_ps();
    for (int i = from & ~3; i <= to; i += 4) {
        const __m128 distanceSquared = _mm_add_ps(_mm_loadu_ps(dxSquared + i), dy2);
        // utFastSqrt: the low 8 mantissa bits of normal numbers cleared before the root.
        const __m128i bits = _mm_castps_si128(distanceSquared);
        const __m128i normal = _mm_xor_si128(_mm_cmpeq_epi32(_mm_and_si128(bits, exponentBits), _mm_setzero_si128()),
                                             _mm_set1_epi32(-1));
        const __m128 root = _mm_sqrt_ps(_mm_castsi128_ps(_mm_andnot_si128(_mm_and_si128(normal, ignoredBits), bits)));
        const __m128 z = _mm_add_ps(tipZ, _mm_mul_ps(root, slope));
        const __m128 height = _mm_loadu_ps(cells + i);
        const __m128 lower = _mm_and_ps(_mm_and_ps(_mm_cmple_ps(distanceSquared, r2), _mm_cmpneq_ps(height, noData)),
                                        _mm_cmpge_ps(height, z));
        _mm_storeu_ps(cells + i, _mm_or_ps(_mm_and_ps(lower, z), _mm_andnot_ps(lower, height)));
        met = _mm_or_ps(met, lower);
    }
    return _mm_movemask_ps(met) != 0;
}
#endif

// The lowest profile height over the cells from from to to within radiusSquared; infinity when there
// is none.
template <class Profile>
float LowestHeight(const float* dxSquared, float dySquared, int from, int to, float radiusSquared,
                   const Profile& profile)
{
    float lowest = std::numeric_limits<float>::infinity();
    for (int i = from; i <= to; ++i) {
        const float distanceSquared = dxSquared[i] + dySquared;
        if (distanceSquared <= radiusSquared)
            lowest = std::min(lowest, profile.HeightAt(distanceSquared));
    }
    return lowest;
}

// Cuts the profile into the window's cells within the squared radius of p, walking each row tile by
// tile. A tile still holding one height gets its array only when a cell goes below that height.
template <class Profile>
bool CutCellsWithProfile(rlfHeightField& relief, const mcPoint3F& p, const mcCellWindow& window, float radiusSquared,
                         const Profile& profile)
{
    if (window.IsEmpty())
        return false;
    constexpr int kEdge = rlfHeightField::kTileEdge;
    constexpr int kShift = rlfHeightField::kTileShift;
    constexpr int kMask = rlfHeightField::kTileMask;
    const float originX = relief.OriginX();
    const float originY = relief.OriginY();
    const float cellX = relief.CellX();
    const float cellY = relief.CellY();

    // The squared distances across, once for every row, over whole rows of the tiles the window
    // spans: infinite outside the window.
    const int firstTileX = window.firstColumn >> kShift;
    const int lastTileX = window.lastColumn >> kShift;
    const int spanFirst = firstTileX * kEdge;
    thread_local std::vector<float> acrossSquared;
    acrossSquared.assign(static_cast<std::size_t>((lastTileX - firstTileX + 1) * kEdge),
                         std::numeric_limits<float>::infinity());
    for (int column = window.firstColumn; column <= window.lastColumn; ++column) {
        const float dx = originX + static_cast<float>(column) * cellX - p.x;
        acrossSquared[static_cast<std::size_t>(column - spanFirst)] = dx * dx;
    }

    bool met = false;
    for (int row = window.firstRow; row <= window.lastRow; ++row) {
        const float dy = originY + static_cast<float>(row) * cellY - p.y;
        const float dySquared = dy * dy;
        if (dySquared > radiusSquared)
            continue;
        const int tileY = row >> kShift;
        const int rowInTile = (row & kMask) * kEdge;
        for (int tileX = firstTileX; tileX <= lastTileX; ++tileX) {
            const int from = std::max(window.firstColumn, tileX * kEdge) & kMask;
            const int to = std::min(window.lastColumn, tileX * kEdge + kEdge - 1) & kMask;
            const float* dxSquared = acrossSquared.data() + (tileX * kEdge - spanFirst);
            rlfTile& tile = relief.Tile(tileX, tileY);
            if (!tile.cells) {
                if (IsNoData(tile.constant))
                    continue;
                const float lowest = LowestHeight(dxSquared, dySquared, from, to, radiusSquared, profile);
                if (!(lowest <= tile.constant))
                    continue;
                met = true;
                if (lowest == tile.constant)
                    continue;
            }
            met |= LowerCells(relief.WritableCells(tile) + rowInTile, dxSquared, dySquared, from, to, radiusSquared, profile);
        }
    }
    return met;
}

// Runs cutRows(tileRow, rowsFrom, rowsTo) over the rows from firstRow to lastRow, one row of tiles at
// a time: no two calls share a tile. Large jobs are spread over the cores.
template <class CutRows>
void ForEachRowOfTiles(int firstRow, int lastRow, std::int64_t cells, const CutRows& cutRows)
{
    const int firstTileRow = firstRow >> rlfHeightField::kTileShift;
    const int lastTileRow = lastRow >> rlfHeightField::kTileShift;
    const auto cutTileRow = [&](int tileRow) {
        cutRows(tileRow, std::max(firstRow, tileRow * rlfHeightField::kTileEdge),
                std::min(lastRow, tileRow * rlfHeightField::kTileEdge + rlfHeightField::kTileEdge - 1));
    };
    const std::size_t threads =
        std::min(static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()),
                 tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
    if (firstTileRow == lastTileRow || cells < kParallelCells || threads < 2) {
        for (int tileRow = firstTileRow; tileRow <= lastTileRow; ++tileRow)
            cutTileRow(tileRow);
        return;
    }
    // Isolated, so that the calling thread takes on no unrelated work while it waits.
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(
            tbb::blocked_range<int>(firstTileRow, lastTileRow + 1, 1),
            [&](const tbb::blocked_range<int>& tileRows) {
                for (int tileRow = tileRows.begin(); tileRow != tileRows.end(); ++tileRow)
                    cutTileRow(tileRow);
            },
            tbb::simple_partitioner());
    });
}

mcCellWindow RowsOf(const mcCellWindow& window, int firstRow, int lastRow)
{
    return {window.firstColumn, std::max(window.firstRow, firstRow), window.lastColumn,
            std::min(window.lastRow, lastRow)};
}

} // namespace

mcReliefCutter::mcReliefCutter(const mcTool& tool, rlfHeightField& relief, ChangeHandler changed)
    : m_profile(tool.CutProfile())
    , m_relief(relief)
    , m_changed(std::move(changed))
    , m_cellSize(relief.MeanCellSize())
    , m_fiveCellsSquared((5.0f * m_cellSize) * (5.0f * m_cellSize))
{
}

bool mcReliefCutter::CutCells(const mcPoint3F& p, const mcCellWindow& window, float radiusSquared)
{
    if (m_profile.coneSlope)
        return CutCellsWithProfile(m_relief, p, window, radiusSquared, ConeProfile{p.z, *m_profile.coneSlope});
    return CutCellsWithProfile(m_relief, p, window, radiusSquared, TableProfile{p.z, m_profile.heights});
}

mcReliefCutter::Cut mcReliefCutter::FootprintAt(const mcPoint3F& p, float reliefTop) const
{
    if (p.z > reliefTop)
        return {p, p, 0.0f, {}, false}; // an empty window
    const float radius = std::min(static_cast<float>(m_profile.radii->ValueAt(reliefTop - p.z)), m_profile.radius);
    const int halfWidth = static_cast<int>(radius / m_cellSize + 0.5f);
    return {p, p, radius, mcCellWindow::Around(m_relief, m_relief.ColumnOf(p.x), m_relief.RowOf(p.y), halfWidth),
            false};
}

void mcReliefCutter::Queue(const Cut& cut)
{
    const mcCellWindow& window = cut.window;
    if (window.IsEmpty())
        return;
    m_queued.push_back(cut);
    m_queuedCells += std::int64_t{window.lastColumn - window.firstColumn + 1} * (window.lastRow - window.firstRow + 1);
}

void mcReliefCutter::DiscardCuts()
{
    m_queued.clear();
    m_queuedCells = 0;
}

void mcReliefCutter::FlushCuts()
{
    std::vector<Cut> cuts;
    cuts.swap(m_queued);
    const std::int64_t cells = m_queuedCells;
    m_queuedCells = 0;
    if (cuts.empty())
        return;
    MakeCuts(cuts, cells);
    // The queue keeps its memory for the next cuts.
    cuts.clear();
    m_queued.swap(cuts);
}

void mcReliefCutter::MakeCuts(const std::vector<Cut>& cuts, std::int64_t cells)
{
    rlfHeightField& relief = m_relief;
    int firstRow = relief.Ny();
    int lastRow = -1;
    for (const Cut& cut : cuts) {
        firstRow = std::min(firstRow, cut.window.firstRow);
        lastRow = std::max(lastRow, cut.window.lastRow);
    }

    // The cuts of each row of tiles, in their order.
    const int firstTileRow = firstRow >> rlfHeightField::kTileShift;
    const auto tileRows = static_cast<std::size_t>((lastRow >> rlfHeightField::kTileShift) - firstTileRow + 1);
    const auto tileRowsOf = [firstTileRow](const Cut& cut) {
        return std::pair{static_cast<std::size_t>((cut.window.firstRow >> rlfHeightField::kTileShift) - firstTileRow),
                         static_cast<std::size_t>((cut.window.lastRow >> rlfHeightField::kTileShift) - firstTileRow)};
    };
    std::vector<std::size_t> starts(tileRows + 1, 0);
    for (const Cut& cut : cuts) {
        const auto [first, last] = tileRowsOf(cut);
        for (std::size_t t = first; t <= last; ++t)
            ++starts[t + 1];
    }
    for (std::size_t t = 0; t < tileRows; ++t)
        starts[t + 1] += starts[t];
    std::vector<std::uint32_t> cutsOfRow(starts.back());
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    const std::size_t count = cuts.size();
    for (std::size_t k = 0; k < count; ++k) {
        const auto [first, last] = tileRowsOf(cuts[k]);
        for (std::size_t t = first; t <= last; ++t)
            cutsOfRow[next[t]++] = static_cast<std::uint32_t>(k);
    }

    const std::unique_ptr<std::atomic<bool>[]> met(new std::atomic<bool>[count]());
    ForEachRowOfTiles(firstRow, lastRow, cells, [&](int tileRow, int rowsFrom, int rowsTo) {
        const auto t = static_cast<std::size_t>(tileRow - firstTileRow);
        for (std::size_t i = starts[t]; i < starts[t + 1]; ++i) {
            const Cut& cut = cuts[cutsOfRow[i]];
            const bool changed = cut.band ? CutBand(cut, rowsFrom, rowsTo)
                                          : CutCells(cut.a, RowsOf(cut.window, rowsFrom, rowsTo), cut.radius * cut.radius);
            if (changed)
                met[cutsOfRow[i]].store(true, std::memory_order_relaxed);
        }
    });

    bool changed = false;
    for (std::size_t k = 0; k < count; ++k)
        changed |= met[k].load(std::memory_order_relaxed);
    if (!changed)
        return;
    relief.Invalidate();
    if (!m_changed)
        return;
    for (std::size_t k = 0; k < count; ++k) {
        if (met[k].load(std::memory_order_relaxed))
            m_changed(cuts[k]);
    }
}

bool mcReliefCutter::CutBand(const Cut& band, int rowsFrom, int rowsTo)
{
    rlfHeightField& relief = m_relief;
    const mcCellWindow& window = band.window;
    const float dx = band.b.x - band.a.x;
    const float dy = band.b.y - band.a.y;
    const float horizontalSquared = dx * dx + dy * dy;
    const float radiusSquared = band.radius * band.radius;
    const float originX = relief.OriginX();
    const float originY = relief.OriginY();
    const float cellX = relief.CellX();
    const float cellY = relief.CellY();
    const vdCurveInterpolator& heights = *m_profile.heights;
    const double length = std::sqrt(static_cast<double>(horizontalSquared));
    const double reach = static_cast<double>(band.radius) * length;
    bool met = false;
    for (int row = std::max(window.firstRow, rowsFrom); row <= std::min(window.lastRow, rowsTo); ++row) {
        const float cy = originY + static_cast<float>(row) * cellY - band.a.y;
        const int tileY = row >> rlfHeightField::kTileShift;
        const int rowInTile = (row & rlfHeightField::kTileMask) << rlfHeightField::kTileShift;

        // The columns where the band can lie: both conditions below solved for x in double precision
        // and widened by two cells, the exact single-precision tests deciding each cell. A condition
        // narrows the row only when the move runs far enough along its axis for the solution to be
        // steady; at least one always does.
        double first = window.firstColumn;
        double last = window.lastColumn;
        const auto narrow = [&](double coefficient, double low, double high) { // low < x * coefficient < high
            if (!(std::fabs(coefficient) >= 0.25 * length) || !(cellX > 0.0f))
                return;
            const double x0 = low / coefficient;
            const double x1 = high / coefficient;
            const double shift = static_cast<double>(band.a.x) - originX;
            first = std::max(first, std::floor((std::min(x0, x1) + shift) / cellX) - 2.0);
            last = std::min(last, std::ceil((std::max(x0, x1) + shift) / cellX) + 2.0);
        };
        const double cyD = cy;
        narrow(dx, -cyD * dy, horizontalSquared - cyD * dy);   // along the move
        narrow(dy, cyD * dx - reach, cyD * dx + reach);        // across it
        if (!(first <= last))
            continue;
        for (int column = static_cast<int>(first); column <= static_cast<int>(last); ++column) {
            const float cx = originX + static_cast<float>(column) * cellX - band.a.x;
            // Only cells whose foot on the move lies strictly between its ends.
            const float along = cx * dx + cy * dy;
            if (along <= 0.0f || along >= horizontalSquared)
                continue;
            const float across = cx * dy - cy * dx;
            const float distanceSquared = across * across / horizontalSquared;
            if (distanceSquared > radiusSquared)
                continue;
            const float z = band.a.z + static_cast<float>(heights.ValueAt(utFastSqrt(distanceSquared)));
            rlfTile& tile = relief.Tile(column >> rlfHeightField::kTileShift, tileY);
            const int index = rowInTile | (column & rlfHeightField::kTileMask);
            const float height = tile.Cell(index);
            if (!IsNoData(height) && height >= z) {
                relief.Write(tile, index, z);
                met = true;
            }
        }
    }
    return met;
}

std::pair<double, double> mcReliefCutter::ShareOverRelief(const mcPoint3F& a, const mcPoint3F& b) const
{
    const rlfHeightField& relief = m_relief;
    // Two cells more than the radius: the window of a footprint is rounded to whole cells.
    const double reach = static_cast<double>(m_profile.radius) + 2.0 * m_cellSize;
    double from = 0.0;
    double to = 1.0;
    // Cuts the share down to where one coordinate lies within [low, high].
    const auto keepWithin = [&from, &to](double start, double change, double low, double high) {
        if (change == 0.0) {
            if (!(start >= low && start <= high))
                to = -1.0;
            return;
        }
        double enter = (low - start) / change;
        double leave = (high - start) / change;
        if (enter > leave)
            std::swap(enter, leave);
        from = std::max(from, enter);
        to = std::min(to, leave);
    };
    keepWithin(a.x, static_cast<double>(b.x) - a.x, relief.OriginX() - reach, relief.OriginX() + relief.SizeX() + reach);
    keepWithin(a.y, static_cast<double>(b.y) - a.y, relief.OriginY() - reach, relief.OriginY() + relief.SizeY() + reach);
    return {from, to};
}

void mcReliefCutter::CutAlongSegment(const mcPoint3F& a, const mcPoint3F& b, bool startCut, float reliefTop)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float dz = b.z - a.z;
    const float horizontalSquared = dx * dx + dy * dy;
    const float levelTolerance = m_profile.inMM ? 0.001f : 0.0000393700787f;

    if (horizontalSquared <= m_fiveCellsSquared || std::fabs(dz) > levelTolerance) {
        // Sampled: about one cut per cell along the move.
        const float exactSteps = std::sqrt(horizontalSquared) / m_cellSize + 0.5f;
        const std::int64_t steps =
            exactSteps < 1e18f ? std::max<std::int64_t>(1, static_cast<std::int64_t>(exactSteps)) : std::int64_t{1};
        const float stepX = dx / static_cast<float>(steps);
        const float stepY = dy / static_cast<float>(steps);
        const float stepZ = dz / static_cast<float>(steps);
        if (startCut && a.z < reliefTop)
            Queue(FootprintAt(a, reliefTop));
        // Samples away from the relief by more than the tool's radius cut nothing: only those over it
        // are visited, so that a move reaching far past the relief costs no more than one across it.
        const std::pair<double, double> over = ShareOverRelief(a, b);
        const auto first = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(over.first * steps)));
        const auto last = std::min<std::int64_t>(steps - 1, static_cast<std::int64_t>(std::ceil(over.second * steps)));
        for (std::int64_t k = first; k <= last; ++k) {
            const auto t = static_cast<float>(k);
            Queue(FootprintAt({a.x + t * stepX, a.y + t * stepY, a.z + t * stepZ}, reliefTop));
        }
        Queue(FootprintAt(b, reliefTop));
    } else {
        // Swept: a long level move cuts one band of the width the tool has at its depth.
        if (startCut)
            Queue(FootprintAt(a, reliefTop));
        const Cut end = FootprintAt(b, reliefTop);
        Queue(end);
        if (end.radius > 0.0f) {
            const rlfHeightField& relief = m_relief;
            const float radius = end.radius;
            const float length = std::sqrt(horizontalSquared);
            const float offsetX = -dy / length * radius; // radius times the unit normal of the move
            const float offsetY = dx / length * radius;
            const float minX = std::min(a.x, b.x) - std::fabs(offsetX);
            const float maxX = std::max(a.x, b.x) + std::fabs(offsetX);
            const float minY = std::min(a.y, b.y) - std::fabs(offsetY);
            const float maxY = std::max(a.y, b.y) + std::fabs(offsetY);
            Queue({a, b, radius,
                   {std::max(relief.ColumnOf(minX), 0), std::max(relief.RowOf(minY), 0),
                    std::min(relief.ColumnOf(maxX), relief.Nx() - 1), std::min(relief.RowOf(maxY), relief.Ny() - 1)},
                   true});
        }
    }
}
