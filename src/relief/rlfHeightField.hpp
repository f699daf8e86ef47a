#pragma once

#include "util/utVector3D.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

// The height of a cell without surface (a transparent part of the picture). It is compared
// exactly and never takes part in arithmetic.
inline constexpr float rlfNoData = 9999999.0f;

constexpr bool IsNoData(float height) { return height == rlfNoData; }

// One square block of 16 x 16 cells. While every cell has the same height the tile holds only that
// constant; the cell array appears with the first write of a different height. The arrays belong to
// the grid, which keeps those of all its tiles in one block.
struct rlfTile {
    static constexpr int kCellCount = 256;

    float* cells = nullptr; // row-major, index (y mod 16) * 16 + (x mod 16); null while constant
    float constant = rlfNoData;

    float Cell(int index) const { return cells ? cells[index] : constant; }
};

// A regular grid of nx by ny heights stored in 16 x 16 tiles, so that flat areas cost one number
// per tile. Cell (i, j) stands at (originX + i * cellX, originY + j * cellY) in the world.
class rlfHeightField {
public:
    static constexpr int kTileEdge = 16;
    static constexpr int kTileShift = 4;
    static constexpr int kTileMask = 15;
    // The largest grid accepted, in tiles: its block form stays within a signed 32-bit length.
    static constexpr std::int64_t kMaxTiles = 2'000'000;
    static constexpr std::size_t kBlockHeaderSize = 72;

    // An empty grid without tiles, to be loaded with DecodeBlock.
    rlfHeightField() = default;
    // A grid made by Init; HasTiles() tells whether that succeeded.
    rlfHeightField(int nx, int ny, float sizeX, float sizeY);
    virtual ~rlfHeightField() = default;

    rlfHeightField(const rlfHeightField&) = delete;
    rlfHeightField& operator=(const rlfHeightField&) = delete;

    // A grid of nx by ny cells, all without data, over sizeX by sizeY (a size of 0 or less becomes
    // one unit per cell), at origin (0, 0). False, leaving a grid without tiles, when the counts are
    // not positive, the grid is larger than kMaxTiles tiles, or the tiles cannot be allocated.
    bool Init(int nx, int ny, float sizeX, float sizeY);

    // The physical extent; counts and cells stay, the cell pitch follows.
    virtual void SetSize(float sizeX, float sizeY);
    // The range of the heights with data, the minimum never above 0, cached until the next change.
    // False when no cell has data.
    virtual bool GetZRange(float& min, float& max) const;
    // Drops the cached range.
    virtual void Invalidate();

    bool HasTiles() const { return m_tiles != nullptr; }
    int Nx() const { return m_nx; }
    int Ny() const { return m_ny; }
    int TilesAcross() const { return m_tilesAcross; }
    int TilesDown() const { return m_tilesDown; }
    float SizeX() const { return m_sizeX; }
    float SizeY() const { return m_sizeY; }
    float CellX() const { return m_cellX; }
    float CellY() const { return m_cellY; }
    float OriginX() const { return m_originX; }
    float OriginY() const { return m_originY; }
    // Placing the grid in the world also calls Invalidate, so that what depends on it is recomputed.
    void SetOrigin(float originX, float originY);
    // Added to every height when the relief is placed in the world.
    float ZOffset() const { return m_zOffset; }
    void SetZOffset(float zOffset);
    // The stepping distance of the tools and the projection.
    float MeanCellSize() const { return (m_cellX + m_cellY) / 2.0f; }

    // The column or row of the cell nearest a world coordinate, trunc((x - originX) / cellX + 0.5);
    // it may lie outside the grid.
    int ColumnOf(double x) const { return NearestIndex((x - m_originX) / m_cellX); }
    int RowOf(double y) const { return NearestIndex((y - m_originY) / m_cellY); }
    bool ContainsCell(int x, int y) const { return x >= 0 && y >= 0 && x < m_nx && y < m_ny; }

    const rlfTile& Tile(int tileX, int tileY) const { return m_tiles[tileY * m_tilesAcross + tileX]; }
    // For writing cells tile by tile; the writer calls Invalidate when done.
    rlfTile& Tile(int tileX, int tileY) { return m_tiles[tileY * m_tilesAcross + tileX]; }
    // The cell array of one of this grid's tiles, created holding the constant when the tile has none.
    // Throws std::bad_alloc when the grid's arrays cannot be allocated. Tiles of different rows of
    // tiles may be given arrays from different threads at once.
    float* WritableCells(rlfTile& tile);
    // Writes one cell of one of this grid's tiles, creating the array when the height differs from the
    // constant. Throws std::bad_alloc, changing nothing, when the array cannot be allocated: the
    // operation that wrote fails as a whole rather than leaving a cell unwritten.
    void Write(rlfTile& tile, int index, float height);

    // The height of cell (x, y); the caller keeps 0 <= x < nx and 0 <= y < ny.
    float GetCell(int x, int y) const { return TileOfCell(x, y).Cell(IndexInTile(x, y)); }
    void SetCell(int x, int y, float height);
    // Writes heights[i] into cell (firstColumn + i, y) for every i of heights up to the last column,
    // tile by tile; a tile whose cells would all keep its constant gets no array. The writer calls
    // Invalidate when done. Throws std::bad_alloc when an array cannot be allocated; the row may then be
    // partly written.
    void SetRow(int y, std::span<const float> heights, int firstColumn = 0);
    // Reads cell (firstColumn + i, y) into heights[i] for every i of heights up to the last column,
    // tile by tile; the caller keeps 0 <= firstColumn and 0 <= y < ny.
    void GetRow(int y, std::span<float> heights, int firstColumn = 0) const;
    // Every cell, and every tile constant, becomes height; with releaseArrays every tile drops its
    // array and holds only the constant. The grid keeps the block the arrays came from for the tiles'
    // next arrays, so that cutting the same grid again costs no allocation.
    void Fill(float height, bool releaseArrays);
    // Every cell with data becomes height; cells without data stay so. Allocates nothing.
    void Flatten(float height);
    // Add d to, or multiply by f, every height with data.
    void OffsetHeights(float d);
    void ScaleHeights(float f);

    // The height at a world point, blended towards the neighbouring cells on the side of the
    // point; no data outside the grid.
    float SampleAt(double x, double y) const;
    // The surface normal of an inner cell with data; false for border cells and cells without data.
    bool CellNormal(int x, int y, bool normalise, utVector3D& normal) const;
    // Cuts the cell down to z. False, changing nothing, when the cell has no data or is already
    // lower than z.
    bool LowerCell(int x, int y, float z);
    // Walks the cells of the digital line from (x0, y0) to (x1, y1) while a ray descends linearly
    // from z0 to z1, and answers the height of the first cell with data that reaches the ray, with
    // its position in hitX, hitY; no data (hitX, hitY untouched) when nothing is hit.
    float MarchLine(int x0, int y0, float z0, int x1, int y1, float z1, int& hitX, int& hitY) const;
    // Removes the material that cuts down to level have set free. Of the 4-connected pieces of cells
    // with data above level, those that reach the border of the grid are held by the block and stay,
    // and so does the largest piece of all (the carving, when cuts all round the edge free it);
    // every cell of the other pieces becomes value. False, changing nothing, when the work mask
    // cannot be allocated.
    bool RemoveWaste(float level, float value);

    // Writes the block form into buffer and returns its byte count; a null buffer only counts.
    std::size_t EncodeBlock(std::uint8_t* buffer) const;
    // Replaces the grid by a block written by EncodeBlock. False, leaving the grid as it was, when
    // the block is malformed, does not match a grid that already has tiles, or needs more memory
    // than is available.
    bool DecodeBlock(std::span<const std::uint8_t> block);
    // Exchanges the heights with a grid of the same counts, in no time whatever their number; false,
    // changing nothing, for a grid of other counts. Both drop their cached range.
    bool SwapCells(rlfHeightField& other);

protected:
    // Stores a range as the cached one.
    void CacheRange(float min, float max) const;

private:
    static int NearestIndex(double u);
    // Applies change to every height with data, tile constants included.
    template <class Change>
    void ChangeHeightsWithData(Change change);
    static int IndexInTile(int x, int y) { return ((y & kTileMask) << kTileShift) | (x & kTileMask); }
    const rlfTile& TileOfCell(int x, int y) const
    {
        return m_tiles[(y >> kTileShift) * m_tilesAcross + (x >> kTileShift)];
    }
    rlfTile& TileOfCell(int x, int y) { return m_tiles[(y >> kTileShift) * m_tilesAcross + (x >> kTileShift)]; }
    std::size_t TileCount() const;
    void Release();
    // The arrays of every tile, allocated with the first tile that needs one.
    float* CellStore();
    void DropCellStore();

    std::unique_ptr<rlfTile[]> m_tiles;
    // Tile i's array, when it has one, is the 256 floats from i * 256.
    std::unique_ptr<float[]> m_cellStore;
    std::atomic<float*> m_cellStoreData{nullptr};
    std::mutex m_cellStoreMutex;
    std::int32_t m_nx = 0;
    std::int32_t m_ny = 0;
    std::int32_t m_tilesAcross = 0;
    std::int32_t m_tilesDown = 0;
    float m_sizeX = 0.0f;
    float m_sizeY = 0.0f;
    float m_cellX = 0.0f;
    float m_cellY = 0.0f;
    float m_originX = 0.0f;
    float m_originY = 0.0f;
    float m_zOffset = 0.0f;
    // cachedMin holds rlfNoData while no range is cached.
    mutable float m_cachedMin = rlfNoData;
    mutable float m_cachedMax = rlfNoData;
};
