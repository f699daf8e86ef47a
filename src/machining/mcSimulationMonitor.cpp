/*
 * Tracks which blocks of 64 x 64 relief cells the simulation's cuts lowered, so that the display
 * redraws only those blocks. The cutter hands each cut to CutMade, which marks the blocks with the
 * lowest z cut into them and lists each block once, in the order it first changed. CutsMade
 * follows each batch of cuts: it draws the tool and, once the clock passes the refresh time,
 * passes the listed blocks as regions to RedrawRegions and marks them clean again. ReportProgress
 * turns the cut length into a whole percent and reports only new figures; on Cancel it flushes the
 * display first. The display's SimulationStarted and SimulationEnded calls bracket the monitor's
 * lifetime.
 */
#include "machining/mcSimulationMonitor.hpp"

#include "machining/mcProgress.hpp"
#include "relief/rlfHeightField.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

std::int64_t mcSimulationMonitor::SteadyMilliseconds()
{
    using namespace std::chrono;
    // The steady clock only moves forward, so changes to the wall clock cannot delay or hurry a
    // refresh.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

mcSimulationMonitor::mcSimulationMonitor(Setup setup) : m_setup(std::move(setup))
{
    // Written as a negated test so that NaN is replaced as well; PercentOf divides by this length,
    // so it is never zero.
    if (!(m_setup.totalLength > 0.0))
        m_setup.totalLength = 1.0;
    // The first redraw is due one interval after the start, not at once.
    m_nextRefresh = m_setup.clock() + m_setup.refreshInterval;
    m_shows = m_setup.refreshInterval > 0 && m_setup.display && m_setup.relief;
    if (m_shows) {
        // Rounds up, so a partial block at the edge counts: Nx = 130 gives (130 + 63) >> 6 = 3
        // blocks, covering columns 0-63, 64-127 and 128-129.
        m_regionsAcross = (m_setup.relief->Nx() + kRegionEdge - 1) >> kRegionShift;
        const int regionsDown = (m_setup.relief->Ny() + kRegionEdge - 1) >> kRegionShift;
        // Every block starts at kClean (infinity), so the first std::min in MarkRegions takes the
        // cut's z.
        m_lowest.assign(static_cast<std::size_t>(m_regionsAcross) * static_cast<std::size_t>(regionsDown), kClean);
    }
    if (m_setup.display)
        m_setup.display->SimulationStarted(*m_setup.tool);
}

mcSimulationMonitor::~mcSimulationMonitor()
{
    if (m_setup.display)
        m_setup.display->SimulationEnded();
}

void mcSimulationMonitor::CutMade(const mcReliefCutter::Cut& cut)
{
    // Without an animated display nothing is tracked; an empty window lowered no cell.
    if (!m_shows || cut.window.IsEmpty())
        return;
    // A band is the slanted path of a move; it gets its own narrower marking, and it leaves the
    // tool's tip where it was.
    if (cut.band) {
        MarkBand(cut);
        return;
    }
    // An ordinary cut marks every block its window touches, all at the z of its start point.
    for (int regionRow = cut.window.firstRow >> kRegionShift; regionRow <= cut.window.lastRow >> kRegionShift;
         ++regionRow)
        MarkRegions(regionRow, cut.window.firstColumn, cut.window.lastColumn, cut.a.z);
    m_tip = cut.a;
    // The tool is drawn later, in CutsMade, once per batch rather than once per cut.
    m_tipPending = m_setup.drawTool;
}

void mcSimulationMonitor::MarkRegions(int regionRow, int firstColumn, int lastColumn, float z)
{
    // Blocks are stored row by row, m_regionsAcross to a row.
    const std::size_t rowStart = static_cast<std::size_t>(regionRow) * static_cast<std::size_t>(m_regionsAcross);
    // Cell columns become block columns by the shift: columns 60 to 70 mark blocks 0 and 1.
    for (int region = firstColumn >> kRegionShift; region <= lastColumn >> kRegionShift; ++region) {
        const std::size_t index = rowStart + static_cast<std::size_t>(region);
        float& lowest = m_lowest[index];
        // Only a block's first change since the last redraw lists it, so m_changed holds no
        // duplicates and keeps first-change order.
        if (lowest == kClean)
            m_changed.push_back(static_cast<int>(index));
        lowest = std::min(lowest, z);
    }
}

// A band at an angle crosses few of the blocks in its box: in each row of blocks only the columns
// within the radius of the part of the move that passes the rows are marked, widened by a cell.
void mcSimulationMonitor::MarkBand(const mcReliefCutter::Cut& band)
{
    const rlfHeightField& relief = *m_setup.relief;
    const mcCellWindow& window = band.window;
    const double originX = relief.OriginX();
    const double originY = relief.OriginY();
    const double cellX = relief.CellX();
    const double cellY = relief.CellY();
    const double radius = band.radius;
    const double ax = band.a.x;
    const double ay = band.a.y;
    const double dx = static_cast<double>(band.b.x) - ax;
    const double dy = static_cast<double>(band.b.y) - ay;
    const float lowest = std::min(band.a.z, band.b.z);
    for (int regionRow = window.firstRow >> kRegionShift; regionRow <= window.lastRow >> kRegionShift; ++regionRow) {
        // The rows of this block row that lie in the window: for block row 1 and a window of rows
        // 10 to 100, rows 64 to 100.
        const int firstRow = std::max(window.firstRow, regionRow << kRegionShift);
        const int lastRow = std::min(window.lastRow, (regionRow << kRegionShift) + kRegionEdge - 1);
        // The share of the move whose points lie within the radius of these rows' cell centres.
        double from = 0.0;
        double to = 1.0;
        if (dy != 0.0) {
            // Solves ay + t * dy = the rows' edge, widened by the radius, for t; with dy negative
            // low is the larger, hence the min and max below. Example: origin 0, cell 1, ay = 0,
            // dy = 10, rows 2 to 4, radius 1 give low = 0.1 and high = 0.5.
            const double low = (originY + firstRow * cellY - radius - ay) / dy;
            const double high = (originY + lastRow * cellY + radius - ay) / dy;
            from = std::max(from, std::min(low, high));
            to = std::min(to, std::max(low, high));
        }
        // No part of the move comes within reach of these rows; the negated test also skips NaN.
        // With dy = 0 the whole move counts.
        if (!(from <= to))
            continue;
        // The x extent of that part of the move, widened by the radius. Continuing the example
        // with ax = 0 and dx = 20: minX = 1, maxX = 11.
        const double minX = ax + std::min(from * dx, to * dx) - radius;
        const double maxX = ax + std::max(from * dx, to * dx) + radius;
        // Floor and ceil, then one more cell each way, clamped to the window: the example marks
        // columns 0 to 12.
        const int firstColumn = std::max(window.firstColumn, static_cast<int>(std::floor((minX - originX) / cellX)) - 1);
        const int lastColumn = std::min(window.lastColumn, static_cast<int>(std::ceil((maxX - originX) / cellX)) + 1);
        if (firstColumn <= lastColumn)
            MarkRegions(regionRow, firstColumn, lastColumn, lowest);
    }
}

void mcSimulationMonitor::CutsMade()
{
    if (!m_shows)
        return;
    if (m_tipPending) {
        // The display erases the tool drawn last, so one tool shows at a time.
        m_setup.display->DrawTool({m_tip.x, m_tip.y, m_tip.z});
        m_tipPending = false;
        // Lets Flush know there is a tool drawing to erase.
        m_toolDrawn = true;
    }
    RefreshWhenDue();
}

void mcSimulationMonitor::RefreshWhenDue()
{
    const std::int64_t now = m_setup.clock();
    // Calls before the due time only gather changes, so the display redraws at most once per
    // interval.
    if (now < m_nextRefresh)
        return;
    if (!m_changed.empty())
        m_setup.display->RedrawRegions(ChangedRegions());
    // Only the listed blocks can differ from kClean, so resetting them avoids a pass over the
    // whole grid.
    for (const int index : m_changed)
        m_lowest[static_cast<std::size_t>(index)] = kClean;
    m_changed.clear();
    // Counted from now rather than from the due time, so a late refresh is not followed by a burst
    // of quick ones.
    m_nextRefresh = now + m_setup.refreshInterval;
}

std::vector<mcChangedRegion> mcSimulationMonitor::ChangedRegions() const
{
    std::vector<mcChangedRegion> regions;
    if (!m_shows)
        return regions;
    const rlfHeightField& relief = *m_setup.relief;
    const double originX = relief.OriginX();
    const double originY = relief.OriginY();
    const double cellX = relief.CellX();
    const double cellY = relief.CellY();
    regions.reserve(m_changed.size());
    for (const int index : m_changed) {
        // Back from index to the block's first cell: with 3 blocks across, index 4 is column 64,
        // row 64.
        const int column = (index % m_regionsAcross) << kRegionShift;
        const int row = (index / m_regionsAcross) << kRegionShift;
        // The last block in a row or column is clipped to the grid: with Nx = 130 the block at
        // column 128 ends at 129.
        const mcCellWindow cells{column, row, std::min(column + kRegionEdge, relief.Nx()) - 1,
                                 std::min(row + kRegionEdge, relief.Ny()) - 1};
        // Each cell stands for the square about its centre.
        utBox3D box;
        // The box runs from the block's lowest cut up to the relief's top.
        box.Include(originX + (cells.firstColumn - 0.5) * cellX, originY + (cells.firstRow - 0.5) * cellY,
                    m_lowest[static_cast<std::size_t>(index)]);
        box.Include(originX + (cells.lastColumn + 0.5) * cellX, originY + (cells.lastRow + 0.5) * cellY,
                    m_setup.reliefTop);
        regions.push_back({cells, box});
    }
    return regions;
}

int mcSimulationMonitor::PercentOf(double cutLength) const
{
    // Truncates, so the figure only rises once a whole percent is reached: 37.9 of 100 gives 37.
    return static_cast<int>(std::trunc(cutLength / m_setup.totalLength * 100.0));
}

bool mcSimulationMonitor::ReportIsDue(double cutLength) const
{
    // m_lastPercent starts at -1, so the first call is always due when there is a progress
    // display.
    return m_setup.progress && PercentOf(cutLength) != m_lastPercent;
}

bool mcSimulationMonitor::ReportProgress(double cutLength)
{
    const int percent = PercentOf(cutLength);
    if (percent == m_lastPercent)
        return true;
    // Recorded even without a progress display, which keeps ReportIsDue and this method in step.
    m_lastPercent = percent;
    if (!m_setup.progress)
        return true;
    m_setup.progress->ReportPercent(percent);
    if (!m_setup.progress->IsCancelled())
        return true;
    // The display shows everything cut so far, without the tool, before the caller stops the run.
    Flush();
    return false;
}

void mcSimulationMonitor::RedrawNow()
{
    if (!m_shows || m_changed.empty())
        return;
    // Makes the refresh due at once.
    m_nextRefresh = m_setup.clock();
    RefreshWhenDue();
}

void mcSimulationMonitor::Flush()
{
    // A tip still waiting would otherwise be drawn after the final redraw.
    m_tipPending = false;
    RedrawNow();
    if (m_toolDrawn) {
        m_setup.display->EraseTool();
        m_toolDrawn = false;
    }
}
