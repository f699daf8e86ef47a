/*
 * Keeps a grid of heights in 16 x 16 tiles, each holding one constant until a cell differs; then
 * the tile takes its slice of one shared cell store, which is allocated once under a mutex and
 * published through an atomic pointer. Writes go through Write or WritableCells, which create an
 * array only when a tile needs one, and reads go through rlfTile::Cell, which gives the array or
 * the constant. Most cell changes call Invalidate, and GetZRange rebuilds the cached range on
 * demand. On top of the cells sit sampling, normals, line marching and waste removal, plus a block
 * form that EncodeBlock writes and DecodeBlock checks and reads into fresh tiles before replacing
 * anything.
 */
#include "relief/rlfHeightField.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// The block form copies native ints and floats byte for byte with memcpy, so its bytes are
// little-endian only on such a host.
static_assert(std::endian::native == std::endian::little, "the block form is written for little-endian hosts");

namespace {

// Two of these open every block, and DecodeBlock rejects a block without them.
constexpr std::int32_t kFormatWord = 1;
constexpr std::uint8_t kConstantRecord = 1;
constexpr std::uint8_t kArrayRecord = 2;
// A record is one kind byte and then its payload: 5 bytes for a constant tile, 1 + 256 * 4 = 1025
// bytes for an array tile.
constexpr std::size_t kConstantRecordSize = 1 + sizeof(float);
constexpr std::size_t kArrayRecordSize = 1 + rlfTile::kCellCount * sizeof(float);

// Header word offsets of the block form.
constexpr std::size_t kNxOffset = 8;
// Byte 60 follows the six 32-bit counts and the nine floats (24 + 9 * 4 = 60); edge, shift and
// mask then end the header at 72.
constexpr std::size_t kTileEdgeOffset = 60;

std::unique_ptr<rlfTile[]> AllocateTiles(std::size_t count)
{
    // Null on failure rather than a throw. Default tiles have no array and the no-data constant,
    // so a new grid has no data anywhere.
    return std::unique_ptr<rlfTile[]>(new (std::nothrow) rlfTile[count]);
}

// The cell arrays of count tiles in one block; its pages are touched only as tiles take arrays.
std::unique_ptr<float[]> AllocateCellStore(std::size_t count)
{
    std::unique_ptr<float[]> store(new (std::nothrow) float[count * rlfTile::kCellCount]);
#if defined(__linux__)
    // A calculation gives nearly every tile an array, one tile at a time: on huge pages that costs
    // a page fault per 2 MiB instead of one per 4 KiB.
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    if (store) {
        // The start is rounded up and the end rounded down to 2 MiB boundaries, so only whole huge
        // pages inside the block are advised; a store smaller than one huge page gets no advice.
        const auto first = (reinterpret_cast<std::uintptr_t>(store.get()) + kHugePage - 1) & ~(kHugePage - 1);
        const auto last = reinterpret_cast<std::uintptr_t>(store.get() + count * rlfTile::kCellCount) & ~(kHugePage - 1);
        if (last > first)
            madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#endif
    return store;
}

// True with the common height when the tile can be stored as one number.
bool IsUniform(const rlfTile& tile, float& height)
{
    // A tile without an array is uniform by construction.
    if (!tile.cells) {
        height = tile.constant;
        return true;
    }
    height = tile.cells[0];
    for (int i = 1; i < rlfTile::kCellCount; ++i) {
        // Written as !(==) so that a NaN cell counts as different and the tile keeps its array
        // verbatim.
        if (!(tile.cells[i] == height))
            return false;
    }
    return true;
}

template <class T>
void Put(std::uint8_t*& out, T value)
{
    // memcpy avoids unaligned and aliasing access in the byte buffer.
    std::memcpy(out, &value, sizeof value);
    out += sizeof value;
}

template <class T>
T Get(const std::uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// a blended a fraction t of the way towards b; no data stays no data.
float Blend(float a, float b, double t)
{
    // The no-data height is a marker, so mixing it with a real height would give a meaningless
    // value.
    if (IsNoData(a) || IsNoData(b))
        return rlfNoData;
    return static_cast<float>(a + (b - a) * t);
}

// Always one more than cells / 16: 20 cells take 2 tiles, and 32 cells take 3, the third lying
// wholly beyond the grid.
std::int32_t TilesFor(std::int32_t cells) { return cells / rlfHeightField::kTileEdge + 1; }

} // namespace

float* rlfHeightField::CellStore()
{
    // The fast path takes no lock once a store has been published; the acquire load pairs with the
    // release store below.
    float* store = m_cellStoreData.load(std::memory_order_acquire);
    if (store)
        return store;
    const std::lock_guard lock(m_cellStoreMutex);
    // The second check under the lock keeps two threads that both missed the fast path from
    // allocating twice.
    if (!m_cellStore) {
        m_cellStore = AllocateCellStore(TileCount());
        if (!m_cellStore)
            throw std::bad_alloc();
        // Published only after the allocation succeeded, so a throw leaves the fast path empty.
        m_cellStoreData.store(m_cellStore.get(), std::memory_order_release);
    }
    return m_cellStore.get();
}

void rlfHeightField::DropCellStore()
{
    // Only the store goes: tiles still pointing into it must be dropped or replaced by the caller,
    // as Release and DecodeBlock do.
    m_cellStoreData.store(nullptr, std::memory_order_relaxed);
    m_cellStore.reset();
}

float* rlfHeightField::WritableCells(rlfTile& tile)
{
    if (!tile.cells) {
        // The tile's position in m_tiles picks its slice of the store, so the tile must belong to
        // this grid.
        const auto index = static_cast<std::size_t>(&tile - m_tiles.get());
        float* cells = CellStore() + index * rlfTile::kCellCount;
        // The new array starts with the old constant, so every cell keeps its height and only the
        // written cell changes.
        std::fill_n(cells, rlfTile::kCellCount, tile.constant);
        tile.cells = cells;
    }
    return tile.cells;
}

void rlfHeightField::Write(rlfTile& tile, int index, float height)
{
    // Writing the constant into a constant tile needs no array, so it neither allocates nor
    // throws.
    if (!tile.cells && height == tile.constant)
        return;
    WritableCells(tile)[index] = height;
}

rlfHeightField::rlfHeightField(int nx, int ny, float sizeX, float sizeY)
{
    Init(nx, ny, sizeX, sizeY);
}

void rlfHeightField::Release()
{
    DropCellStore();
    m_tiles.reset();
    m_nx = m_ny = m_tilesAcross = m_tilesDown = 0;
    m_sizeX = m_sizeY = m_cellX = m_cellY = 0.0f;
}

bool rlfHeightField::Init(int nx, int ny, float sizeX, float sizeY)
{
    // Releasing first means a failed Init leaves a grid without tiles rather than the previous
    // one.
    Release();
    m_originX = m_originY = 0.0f;
    m_zOffset = 0.0f;
    Invalidate();
    if (nx <= 0 || ny <= 0)
        return false;
    // Multiplied in 64 bits so that huge counts cannot overflow before the check against
    // kMaxTiles.
    const std::int64_t tileCount = std::int64_t{TilesFor(nx)} * TilesFor(ny);
    if (tileCount > kMaxTiles)
        return false;
    m_tiles = AllocateTiles(static_cast<std::size_t>(tileCount));
    if (!m_tiles)
        return false;
    m_nx = nx;
    m_ny = ny;
    m_tilesAcross = TilesFor(nx);
    m_tilesDown = TilesFor(ny);
    // For example, Init(100, 50, 0, 0) gives a size of 100 by 50 and a cell pitch of 1.
    SetSize(sizeX > 0.0f ? sizeX : static_cast<float>(nx), sizeY > 0.0f ? sizeY : static_cast<float>(ny));
    return true;
}

std::size_t rlfHeightField::TileCount() const
{
    return static_cast<std::size_t>(m_tilesAcross) * static_cast<std::size_t>(m_tilesDown);
}

void rlfHeightField::SetSize(float sizeX, float sizeY)
{
    m_sizeX = sizeX;
    m_sizeY = sizeY;
    // Before a grid has counts there is no pitch to derive, and dividing by zero is avoided.
    if (m_nx > 0 && m_ny > 0) {
        m_cellX = sizeX / static_cast<float>(m_nx);
        m_cellY = sizeY / static_cast<float>(m_ny);
    }
}

void rlfHeightField::SetOrigin(float originX, float originY)
{
    m_originX = originX;
    m_originY = originY;
    Invalidate();
}

void rlfHeightField::SetZOffset(float zOffset)
{
    m_zOffset = zOffset;
    Invalidate();
}

// Recognised by GetZRange: a cached minimum is never above 0, so it can never equal the positive
// no-data height.
void rlfHeightField::Invalidate() { m_cachedMin = rlfNoData; }

void rlfHeightField::CacheRange(float min, float max) const
{
    m_cachedMin = min;
    m_cachedMax = max;
}

bool rlfHeightField::GetZRange(float& min, float& max) const
{
    // Served from the cache when Invalidate has not been called since the last scan.
    if (!IsNoData(m_cachedMin)) {
        min = m_cachedMin;
        max = m_cachedMax;
        return true;
    }
    bool found = false;
    float low = 0.0f;
    float high = 0.0f;
    const auto include = [&](float height) {
        if (IsNoData(height))
            return;
        // The first height sets both bounds; later ones can only move one of them.
        if (!found) {
            low = high = height;
            found = true;
        } else if (height < low) {
            low = height;
        } else if (height > high) {
            high = height;
        }
    };
    // Tile by tile, over the cells inside the grid only: the spare tiles beyond nx, ny hold no cells.
    for (int tileY = 0; tileY * kTileEdge < m_ny; ++tileY) {
        // For ny = 40 the tile rows give 16, 16 and then 8 rows.
        const int rows = std::min(kTileEdge, m_ny - tileY * kTileEdge);
        for (int tileX = 0; tileX * kTileEdge < m_nx; ++tileX) {
            const int columns = std::min(kTileEdge, m_nx - tileX * kTileEdge);
            const rlfTile& tile = Tile(tileX, tileY);
            // A constant tile adds its height once instead of once per cell.
            if (!tile.cells) {
                include(tile.constant);
                continue;
            }
            for (int row = 0; row < rows; ++row) {
                const float* cells = tile.cells + row * kTileEdge;
                for (int column = 0; column < columns; ++column)
                    include(cells[column]);
            }
        }
    }
    if (!found)
        return false;
    // The minimum is clamped to 0, so for heights 2 to 5 the range is 0 to 5.
    min = std::min(low, 0.0f);
    max = high;
    CacheRange(min, max);
    return true;
}

void rlfHeightField::SetCell(int x, int y, float height)
{
    // Invalidated before the write, so a throwing Write still leaves no stale range.
    Invalidate();
    Write(TileOfCell(x, y), IndexInTile(x, y), height);
}

void rlfHeightField::SetRow(int y, std::span<const float> heights, int firstColumn)
{
    const int end = std::min(firstColumn + static_cast<int>(heights.size()), m_nx);
    const int rowInTile = (y & kTileMask) * kTileEdge;
    for (int column = firstColumn; column < end;) {
        // Each pass covers the part of the row in one tile: for firstColumn 10 and 30 heights,
        // columns 10 to 15, then 16 to 31, then 32 to 39.
        const int columns = std::min(kTileEdge - (column & kTileMask), end - column);
        const float* from = heights.data() + (column - firstColumn);
        rlfTile& tile = TileOfCell(column, y);
        // A tile that already has an array is copied into; a constant tile is given an array only
        // when some height differs from its constant.
        if (tile.cells || !std::all_of(from, from + columns, [&tile](float h) { return h == tile.constant; }))
            std::copy_n(from, columns, WritableCells(tile) + rowInTile + (column & kTileMask));
        column += columns;
    }
}

void rlfHeightField::GetRow(int y, std::span<float> heights, int firstColumn) const
{
    const int end = std::min(firstColumn + static_cast<int>(heights.size()), m_nx);
    const int rowInTile = (y & kTileMask) * kTileEdge;
    for (int column = firstColumn; column < end;) {
        const int columns = std::min(kTileEdge - (column & kTileMask), end - column);
        float* to = heights.data() + (column - firstColumn);
        const rlfTile& tile = TileOfCell(column, y);
        // A constant tile reads as its constant repeated over the span.
        if (tile.cells)
            std::copy_n(tile.cells + rowInTile + (column & kTileMask), columns, to);
        else
            std::fill_n(to, columns, tile.constant);
        column += columns;
    }
}

void rlfHeightField::Fill(float height, bool releaseArrays)
{
    for (std::size_t i = 0, count = TileCount(); i < count; ++i) {
        rlfTile& tile = m_tiles[i];
        // The arrays' memory stays in the grid's store, and WritableCells later hands each tile
        // its same slice again.
        if (releaseArrays)
            tile.cells = nullptr;
        else if (tile.cells)
            std::fill_n(tile.cells, rlfTile::kCellCount, height);
        // The constant is set in both cases, so a tile that later gets an array starts from
        // height.
        tile.constant = height;
    }
    Invalidate();
}

template <class Change>
void rlfHeightField::ChangeHeightsWithData(Change change)
{
    Invalidate();
    // No-data cells are skipped, so holes in the picture stay holes.
    const auto changeWithData = [&change](float& height) {
        if (!IsNoData(height))
            change(height);
    };
    // Tiles are independent: several threads change different ones.
    constexpr std::size_t kTilesPerTask = 512;
    // A grain of 512 tiles per task keeps the scheduling cost small against the work per tile.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, TileCount(), kTilesPerTask),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i) {
                              rlfTile& tile = m_tiles[i];
                              // The constant is changed too, so a tile without an array follows
                              // the change, and its later arrays start from the new height.
                              changeWithData(tile.constant);
                              if (tile.cells)
                                  std::for_each(tile.cells, tile.cells + rlfTile::kCellCount, changeWithData);
                          }
                      });
}

void rlfHeightField::Flatten(float height)
{
    ChangeHeightsWithData([height](float& cell) { cell = height; });
}

void rlfHeightField::OffsetHeights(float d)
{
    ChangeHeightsWithData([d](float& height) { height += d; });
}

void rlfHeightField::ScaleHeights(float f)
{
    ChangeHeightsWithData([f](float& height) { height *= f; });
}

int rlfHeightField::NearestIndex(double u)
{
    // Adding 0.5 and truncating rounds half up for positive u: 2.4 gives 2 and 2.5 gives 3. Values
    // beyond int are clamped, and NaN fails the first comparison and gives INT_MIN, which
    // ContainsCell rejects.
    const double index = std::trunc(u + 0.5);
    if (!(index >= INT_MIN)) // also NaN
        return INT_MIN;
    if (index > INT_MAX)
        return INT_MAX;
    return static_cast<int>(index);
}

float rlfHeightField::SampleAt(double x, double y) const
{
    // Cell units from the origin: with origin 0 and pitch 2, x = 6.6 gives u = 3.3.
    const double u = (x - m_originX) / m_cellX;
    const double v = (y - m_originY) / m_cellY;
    const int i = NearestIndex(u);
    const int j = NearestIndex(v);
    if (!ContainsCell(i, j))
        return rlfNoData;
    const float h0 = GetCell(i, j);
    // Between -0.5 and 0.5; its sign picks the neighbour on the side of the point.
    const double fu = u - i;
    const double fv = v - j;

    float hx = h0;
    // For u = 3.3 the blend goes 0.3 of the way from cell 3 towards cell 4; a border cell lacks
    // that neighbour and keeps its own height.
    if (fu < 0.0 && i > 0)
        hx = Blend(h0, GetCell(i - 1, j), -fu);
    else if (fu >= 0.0 && i < m_nx - 1)
        hx = Blend(h0, GetCell(i + 1, j), fu);

    float hy = h0;
    if (fv < 0.0 && j > 0)
        hy = Blend(h0, GetCell(i, j - 1), -fv);
    else if (fv >= 0.0 && j < m_ny - 1)
        hy = Blend(h0, GetCell(i, j + 1), fv);

    // When one direction's blend met no data, the other is used alone; when both did, the no data
    // passes through.
    if (IsNoData(hx))
        return hy;
    if (IsNoData(hy))
        return hx;
    return (hx + hy) / 2.0f;
}

bool rlfHeightField::CellNormal(int x, int y, bool normalise, utVector3D& normal) const
{
    // Border cells lack a neighbour on at least one side, so no central difference exists.
    if (x <= 0 || y <= 0 || x >= m_nx - 1 || y >= m_ny - 1)
        return false;
    const float centre = GetCell(x, y);
    if (IsNoData(centre))
        return false;

    // The tangent across two neighbours a pitch apart on either side of the centre.
    const auto tangent = [&](float before, float after, float pitch, double& span, double& rise) {
        span = 2.0 * pitch;
        // With a cached range, a missing neighbour is read as the floor; otherwise it is read as
        // the centre and the span shrinks by one pitch, giving a one-sided difference.
        const bool cached = !IsNoData(m_cachedMin);
        for (float* neighbour : {&before, &after}) {
            if (!IsNoData(*neighbour))
                continue;
            if (cached) {
                *neighbour = m_cachedMin;
            } else {
                *neighbour = centre;
                // For example, with before missing and no cached range, span becomes one pitch and
                // rise becomes after minus centre.
                span -= pitch;
            }
        }
        rise = after - before;
    };
    double spanX = 0.0;
    double riseX = 0.0;
    tangent(GetCell(x - 1, y), GetCell(x + 1, y), m_cellX, spanX, riseX);
    double spanY = 0.0;
    double riseY = 0.0;
    tangent(GetCell(x, y - 1), GetCell(x, y + 1), m_cellY, spanY, riseY);

    // A zero rise uses the unit axis. This also covers two missing neighbours without a cached
    // range, where the span is 0 and the tangent would otherwise be a zero vector.
    const utVector3D alongX = riseX == 0.0 ? utVector3D(1.0, 0.0, 0.0) : utVector3D(spanX, 0.0, riseX);
    const utVector3D alongY = riseY == 0.0 ? utVector3D(0.0, 1.0, 0.0) : utVector3D(0.0, spanY, riseY);
    // The cross product of (sx, 0, rx) and (0, sy, ry) is (-rx * sy, -sx * ry, sx * sy), whose z
    // is positive, so the normal points up.
    normal = Cross(alongX, alongY);
    if (normalise)
        normal.Normalize();
    return true;
}

bool rlfHeightField::LowerCell(int x, int y, float z)
{
    rlfTile& tile = TileOfCell(x, y);
    const int index = IndexInTile(x, y);
    const float height = tile.Cell(index);
    if (IsNoData(height) || height < z)
        return false;
    // Write may throw std::bad_alloc before anything is changed; the range is dropped only after a
    // successful write.
    Write(tile, index, z);
    Invalidate();
    return true;
}

float rlfHeightField::MarchLine(int x0, int y0, float z0, int x1, int y1, float z1, int& hitX, int& hitY) const
{
    // Differences are taken in 64 bits so that coordinates far apart cannot overflow.
    const std::int64_t dx = std::llabs(std::int64_t{x1} - x0);
    const std::int64_t dy = std::llabs(std::int64_t{y1} - y0);
    const int stepX = x1 >= x0 ? 1 : -1;
    const int stepY = y1 >= y0 ? 1 : -1;
    const std::int64_t last = std::max(dx, dy);
    // The ray drops by dz per step along the longer axis, reaching z1 at step last.
    const float dz = last > 0 ? (z1 - z0) / static_cast<float>(last) : 0.0f;

    std::int64_t error = dx - dy;
    std::int64_t x = x0;
    std::int64_t y = y0;
    for (std::int64_t k = 0;; ++k) {
        // Cells outside the grid are walked over without being tested, so a line may start or end
        // outside.
        if (x >= 0 && y >= 0 && x < m_nx && y < m_ny) {
            const float height = GetCell(static_cast<int>(x), static_cast<int>(y));
            const float rayZ = z0 + dz * static_cast<float>(k);
            // A line of one cell answers that cell's height, even without data.
            if (last == 0 || (!IsNoData(height) && height >= rayZ)) {
                hitX = static_cast<int>(x);
                hitY = static_cast<int>(y);
                return height;
            }
        }
        if (k == last)
            return rlfNoData;
        // A Bresenham step: from (0, 0) to (4, 2) the error starts at 2, the first step moves to
        // (1, 0), and the second moves to (2, 1).
        const std::int64_t doubled = 2 * error;
        if (doubled > -dy) {
            error -= dy;
            x += stepX;
        }
        if (doubled < dx) {
            error += dx;
            y += stepY;
        }
    }
}

bool rlfHeightField::RemoveWaste(float level, float value)
{
    // rlfCellMask: what each cell holds while the pieces of material are told apart.
    enum : std::uint8_t { kNoMaterial, kMaterial, kKept, kCutFree };
    const std::size_t width = static_cast<std::size_t>(m_nx);
    const std::size_t height = static_cast<std::size_t>(m_ny);
    std::vector<std::uint8_t> mask;
    std::vector<std::pair<int, int>> seeds;
    try {
        mask.resize(width * height);
        for (int y = 0; y < m_ny; ++y) {
            for (int x = 0; x < m_nx; ++x) {
                const float h = GetCell(x, y);
                // The mask holds one byte per cell, row-major; only cells with data strictly above
                // level count as material.
                mask[y * width + x] = !IsNoData(h) && h > level ? kMaterial : kNoMaterial;
            }
        }

        // Scan-line flood fill: marks the 4-connected piece of `from` cells that holds the start
        // cell with `to`, and answers its number of cells.
        const auto markPiece = [&](int startX, int startY, std::uint8_t from, std::uint8_t to) {
            std::size_t cells = 0;
            // An explicit stack of seeds replaces recursion, so a huge piece cannot overflow the
            // call stack.
            seeds.assign(1, {startX, startY});
            while (!seeds.empty()) {
                const auto [seedX, y] = seeds.back();
                seeds.pop_back();
                std::uint8_t* row = &mask[y * width];
                // A seed may already have been filled through another run since it was pushed.
                if (row[seedX] != from)
                    continue;
                int left = seedX;
                while (left > 0 && row[left - 1] == from)
                    --left;
                int right = seedX;
                while (right + 1 < m_nx && row[right + 1] == from)
                    ++right;
                std::fill(row + left, row + right + 1, to);
                cells += static_cast<std::size_t>(right - left + 1);
                for (const int nextY : {y - 1, y + 1}) {
                    if (nextY < 0 || nextY >= m_ny)
                        continue;
                    const std::uint8_t* next = &mask[nextY * width];
                    for (int x = left; x <= right; ++x) {
                        // Only the first cell of each run in the next row is pushed, so every run
                        // is seeded once per visit.
                        if (next[x] == from && (x == left || next[x - 1] != from))
                            seeds.emplace_back(x, nextY);
                    }
                }
            }
            return cells;
        };

        // Pieces that reach the edge of the block are held by it.
        std::size_t largestHeld = 0;
        const auto keepHeldPiece = [&](int x, int y) {
            // Border cells already marked by an earlier sweep are skipped.
            if (mask[y * width + x] == kMaterial)
                largestHeld = std::max(largestHeld, markPiece(x, y, kMaterial, kKept));
        };
        for (int x = 0; x < m_nx; ++x) {
            keepHeldPiece(x, 0);
            keepHeldPiece(x, m_ny - 1);
        }
        for (int y = 0; y < m_ny; ++y) {
            keepHeldPiece(0, y);
            keepHeldPiece(m_nx - 1, y);
        }
        // The others are cut free, except the largest piece of all: cuts all round the block's edge
        // free the carving itself.
        std::size_t largestFree = 0;
        std::pair<int, int> largestFreeStart;
        for (int y = 0; y < m_ny; ++y) {
            for (int x = 0; x < m_nx; ++x) {
                if (mask[y * width + x] != kMaterial)
                    continue;
                const std::size_t cells = markPiece(x, y, kMaterial, kCutFree);
                // A strict comparison keeps the first piece found among pieces of equal size.
                if (cells > largestFree) {
                    largestFree = cells;
                    largestFreeStart = {x, y};
                }
            }
        }
        // The largest free piece is kept only when it beats every piece held by the border.
        if (largestFree > largestHeld)
            markPiece(largestFreeStart.first, largestFreeStart.second, kCutFree, kKept);
    } catch (const std::bad_alloc&) {
        return false;
    }

    bool removed = false;
    for (int y = 0; y < m_ny; ++y) {
        for (int x = 0; x < m_nx; ++x) {
            if (mask[y * width + x] == kCutFree) {
                Write(TileOfCell(x, y), IndexInTile(x, y), value);
                removed = true;
            }
        }
    }
    if (removed)
        Invalidate();
    return true;
}

std::size_t rlfHeightField::EncodeBlock(std::uint8_t* buffer) const
{
    // Counting and writing share one pass, so a null buffer gives exactly the size that a later
    // write fills.
    std::size_t count = kBlockHeaderSize;
    std::uint8_t* out = buffer;
    if (out) {
        Put(out, kFormatWord);
        Put(out, kFormatWord);
        Put(out, m_nx);
        Put(out, m_ny);
        Put(out, m_tilesAcross);
        Put(out, m_tilesDown);
        // The cached range travels with the block; while none is cached, the minimum field holds
        // the no-data height.
        for (const float value : {m_sizeX, m_sizeY, m_cellX, m_cellY, m_originX, m_originY, m_zOffset, m_cachedMin,
                                  m_cachedMax})
            Put(out, value);
        Put(out, std::int32_t{kTileEdge});
        Put(out, std::int32_t{kTileShift});
        Put(out, std::int32_t{kTileMask});
    }
    // Records follow tile order, one per tile, spare tiles beyond the grid included.
    for (std::size_t i = 0, tiles = TileCount(); i < tiles; ++i) {
        const rlfTile& tile = m_tiles[i];
        float height = 0.0f;
        // An array tile whose cells all hold one height is also written as a constant record.
        if (IsUniform(tile, height)) {
            count += kConstantRecordSize;
            if (out) {
                Put(out, kConstantRecord);
                Put(out, height);
            }
        } else {
            count += kArrayRecordSize;
            if (out) {
                Put(out, kArrayRecord);
                std::memcpy(out, tile.cells, kArrayRecordSize - 1);
                out += kArrayRecordSize - 1;
            }
        }
    }
    return count;
}

bool rlfHeightField::SwapCells(rlfHeightField& other)
{
    if (&other == this)
        return true;
    if (other.m_nx != m_nx || other.m_ny != m_ny)
        return false;
    // scoped_lock takes both mutexes without deadlock, whatever order two concurrent swaps name
    // the grids in.
    const std::scoped_lock lock(m_cellStoreMutex, other.m_cellStoreMutex);
    // Only the tile pointers are exchanged; the arrays stay where they are, so each tile's cells
    // still point into the store that moves with it.
    std::swap(m_tiles, other.m_tiles);
    std::swap(m_cellStore, other.m_cellStore);
    float* const store = m_cellStoreData.load(std::memory_order_relaxed);
    // The published pointers move with their stores, so each grid's fast path keeps matching its
    // own m_cellStore.
    m_cellStoreData.store(other.m_cellStoreData.load(std::memory_order_relaxed), std::memory_order_release);
    other.m_cellStoreData.store(store, std::memory_order_release);
    Invalidate();
    other.Invalidate();
    return true;
}

bool rlfHeightField::DecodeBlock(std::span<const std::uint8_t> block)
{
    // The whole header must be there before any word of it is read.
    if (block.size() <= kBlockHeaderSize)
        return false;
    const std::uint8_t* header = block.data();
    // Reading this word needs the full header, which the size check above guarantees.
    if (Get<std::int32_t>(header) != kFormatWord || Get<std::int32_t>(header + 4) != kFormatWord)
        return false;
    const auto nx = Get<std::int32_t>(header + kNxOffset);
    const auto ny = Get<std::int32_t>(header + kNxOffset + 4);
    // A grid that already has tiles accepts only a block of its own counts.
    if (HasTiles() && (nx != m_nx || ny != m_ny))
        return false;
    if (Get<std::int32_t>(header + kTileEdgeOffset) != kTileEdge ||
        Get<std::int32_t>(header + kTileEdgeOffset + 4) != kTileShift ||
        Get<std::int32_t>(header + kTileEdgeOffset + 8) != kTileMask)
        return false;

    // Refuse counts no grid of this program has before allocating anything for them.
    const auto tilesAcross = Get<std::int32_t>(header + 16);
    const auto tilesDown = Get<std::int32_t>(header + 20);
    if (nx <= 0 || ny <= 0 || tilesAcross != TilesFor(nx) || tilesDown != TilesFor(ny))
        return false;
    const std::int64_t tileCount = std::int64_t{tilesAcross} * tilesDown;
    // Every tile needs at least a 5-byte record, so a block of 72 + 50 bytes admits at most 10
    // tiles; this bounds the allocation by the block's size.
    if (tileCount > kMaxTiles ||
        static_cast<std::uint64_t>(tileCount) > (block.size() - kBlockHeaderSize) / kConstantRecordSize)
        return false;

    const auto floatAt = [header](std::size_t offset) { return Get<float>(header + offset); };
    const float sizeX = floatAt(24);
    const float sizeY = floatAt(28);
    const float cellX = floatAt(32);
    const float cellY = floatAt(36);
    const float originX = floatAt(40);
    const float originY = floatAt(44);
    const float zOffset = floatAt(48);
    const float cachedMin = floatAt(52);
    const float cachedMax = floatAt(56);
    // The cached range is left out here: a non-finite one only means no cache.
    for (const float value : {sizeX, sizeY, cellX, cellY, originX, originY, zOffset}) {
        if (!std::isfinite(value))
            return false;
    }
    if (!(cellX > 0.0f && cellY > 0.0f))
        return false;

    // Decode into new tiles so that a block rejected halfway leaves the grid as it was.
    std::unique_ptr<rlfTile[]> tiles = AllocateTiles(static_cast<std::size_t>(tileCount));
    if (!tiles)
        return false;
    std::unique_ptr<float[]> store;
    const std::uint8_t* in = block.data() + kBlockHeaderSize;
    const std::uint8_t* end = block.data() + block.size();
    for (std::int64_t i = 0; i < tileCount; ++i) {
        rlfTile& tile = tiles[i];
        if (in == end)
            return false;
        const std::uint8_t kind = *in++;
        if (kind == kConstantRecord) {
            if (static_cast<std::size_t>(end - in) < kConstantRecordSize - 1)
                return false;
            tile.constant = Get<float>(in);
            in += kConstantRecordSize - 1;
        } else if (kind == kArrayRecord) {
            if (static_cast<std::size_t>(end - in) < kArrayRecordSize - 1)
                return false;
            // The store is allocated with the first array record only, so a block of constant
            // tiles needs none.
            if (!store)
                store = AllocateCellStore(static_cast<std::size_t>(tileCount));
            if (!store)
                return false;
            // Slice i of the store, the same layout WritableCells uses, so later writes find this
            // tile's array.
            tile.cells = store.get() + i * rlfTile::kCellCount;
            std::memcpy(tile.cells, in, kArrayRecordSize - 1);
            in += kArrayRecordSize - 1;
        } else {
            return false;
        }
    }

    // The members change only from here on, after every record has been read.
    DropCellStore();
    m_tiles = std::move(tiles);
    m_cellStore = std::move(store);
    m_cellStoreData.store(m_cellStore.get(), std::memory_order_release);
    m_nx = nx;
    m_ny = ny;
    m_tilesAcross = tilesAcross;
    m_tilesDown = tilesDown;
    m_sizeX = sizeX;
    m_sizeY = sizeY;
    m_cellX = cellX;
    m_cellY = cellY;
    m_originX = originX;
    m_originY = originY;
    m_zOffset = zOffset;
    // The no-data height is finite, so a block written without a cached range decodes as not
    // cached too.
    if (std::isfinite(cachedMin) && std::isfinite(cachedMax))
        CacheRange(cachedMin, cachedMax);
    else
        CacheRange(rlfNoData, rlfNoData);
    return true;
}
