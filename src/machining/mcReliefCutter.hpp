#pragma once

#include "machining/mcCellWindow.hpp"
#include "machining/mcPoint3F.hpp"
#include "machining/mcTool.hpp"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class rlfHeightField;

// Cuts a tool into a height field as the preview simulation moves it: every cell under the tool is
// lowered to the tool's profile there, never raised. Lengths are in the tool's units.
//
// CutAlongSegment only queues its cuts; FlushCuts makes them together, which shares them out better
// between the cores. The result is the same, bit for bit, as making every cut at once in its order on
// one thread.
class mcReliefCutter {
public:
    // One cut: the tool's footprint at a (radius and the cells within it), or the band a long level
    // move from a to b sweeps with that radius, its ends excluded.
    struct Cut {
        mcPoint3F a;
        mcPoint3F b;
        float radius;
        mcCellWindow window;
        bool band;
    };
    // Told of every cut that lowered a cell, in the order of the cuts, after the relief was invalidated.
    using ChangeHandler = std::function<void(const Cut& cut)>;

    // The tool must have its profile and outlive the cutter; the relief must keep its size and cells.
    mcReliefCutter(const mcTool& tool, rlfHeightField& relief, ChangeHandler changed = {});
    mcReliefCutter(const mcReliefCutter&) = delete;
    mcReliefCutter& operator=(const mcReliefCutter&) = delete;

    // Queues the cuts from a to b (and at a when startCut) with the relief's top at reliefTop: a long
    // level move as one band, others at about one point per cell. Points above the top cut nothing.
    void CutAlongSegment(const mcPoint3F& a, const mcPoint3F& b, bool startCut, float reliefTop);
    // The cells the queued cuts may touch.
    std::int64_t QueuedCells() const { return m_queuedCells; }
    // Makes the queued cuts in their order, then invalidates the relief once and tells the change
    // handler. The queue is empty afterwards even when this throws std::bad_alloc (a tile's array
    // could not be allocated).
    void FlushCuts();
    // Forgets the queued cuts.
    void DiscardCuts();

private:
    // The share of the move from a to b (0 at a, 1 at b) that passes within the tool's radius of the
    // relief, or an empty range (first above second) when none does.
    std::pair<double, double> ShareOverRelief(const mcPoint3F& a, const mcPoint3F& b) const;
    // The footprint at p, with an empty window when p lies above the relief.
    Cut FootprintAt(const mcPoint3F& p, float reliefTop) const;
    void Queue(const Cut& cut);
    // Cuts in their order, by rows of tiles, spread over the cores when they touch more than a few
    // thousand cells; then the relief is invalidated and the change handler told.
    void MakeCuts(const std::vector<Cut>& cuts, std::int64_t cells);
    // Lowers each cell of the window whose centre lies within the squared radius of p to p.z plus the
    // profile height at its distance; true when a cell with data was at or above that height.
    bool CutCells(const mcPoint3F& p, const mcCellWindow& window, float radiusSquared);
    // Cuts the band's rows from rowsFrom to rowsTo; true when a cell changed.
    bool CutBand(const Cut& band, int rowsFrom, int rowsTo);

    mcCutProfile m_profile;
    rlfHeightField& m_relief;
    ChangeHandler m_changed;
    float m_cellSize;
    float m_fiveCellsSquared;
    std::vector<Cut> m_queued;
    std::int64_t m_queuedCells = 0;
};
