/*
 * Implements the simulation display for a cut made on a worker by posting each call to the owner's
 * thread through PostToOwner. Region redraws copy the worked relief's cells on the worker, and the
 * owner writes them into the shown relief before invalidating it and redrawing the regions. Tool
 * tips pass through a shared PendingTip, so at most one drawing is queued and it draws the latest
 * tip. The posted calls hold references to the shown relief and the display, so both must still
 * exist when the owner runs them.
 */
#include "app/SimulationRelay.hpp"

#include "app/Job.hpp"
#include "machining/mcTool.hpp"
#include "relief/rlfHeightField.hpp"

#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

SimulationRelay::SimulationRelay(JobContext& context, const rlfHeightField& worked, rlfHeightField& shown,
                                 mcSimulationDisplay& display)
    : m_context(context)
    , m_worked(worked)
    , m_shown(shown)
    , m_display(display)
{
}

void SimulationRelay::SimulationStarted(const mcTool& tool)
{
    // The posted call shares its own copy, so the owner's thread never uses the worker's tool;
    // without a copy nothing is posted.
    std::shared_ptr<const mcTool> copy = tool.CopyInUnits(tool.InMM());
    if (copy)
        m_context.PostToOwner([&display = m_display, copy] { display.SimulationStarted(*copy); });
}

void SimulationRelay::SimulationEnded()
{
    m_context.PostToOwner([&display = m_display] { display.SimulationEnded(); });
}

void SimulationRelay::RedrawRegions(const std::vector<mcChangedRegion>& regions)
{
    if (regions.empty() || !m_worked.HasTiles())
        return;
    // Counted first so that the buffer is reserved once: a region of columns 2 to 4 and rows 0 to
    // 1 adds 3 × 2 = 6 cells.
    std::size_t count = 0;
    for (const mcChangedRegion& region : regions)
        count += static_cast<std::size_t>(region.cells.lastColumn - region.cells.firstColumn + 1) *
                 static_cast<std::size_t>(region.cells.lastRow - region.cells.firstRow + 1);
    std::vector<float> cells;
    cells.reserve(count);
    for (const mcChangedRegion& region : regions) {
        const auto width = static_cast<std::size_t>(region.cells.lastColumn - region.cells.firstColumn + 1);
        for (int y = region.cells.firstRow; y <= region.cells.lastRow; ++y) {
            // Each row grows the buffer by its width and GetRow fills those last cells, region
            // after region, row after row.
            cells.resize(cells.size() + width);
            m_worked.GetRow(y, std::span(cells).last(width), region.cells.firstColumn);
        }
    }
    m_context.PostToOwner([&shown = m_shown, &display = m_display, regions, cells = std::move(cells)] {
        try {
            const float* from = cells.data();
            for (const mcChangedRegion& region : regions) {
                const auto width = static_cast<std::size_t>(region.cells.lastColumn - region.cells.firstColumn + 1);
                // The pointer moves one row width at a time, reading the cells back in the order
                // they were copied.
                for (int y = region.cells.firstRow; y <= region.cells.lastRow; ++y, from += width)
                    shown.SetRow(y, {from, width}, region.cells.firstColumn);
            }
        } catch (const std::bad_alloc&) {
            // The preview shows what could be written; the finished cut replaces it when the job is applied.
        }
        shown.Invalidate();
        display.RedrawRegions(regions);
    });
}

void SimulationRelay::DrawTool(const utVector3D& tip)
{
    {
        const std::lock_guard lock(m_pendingTip->mutex);
        m_pendingTip->tip = tip;
        // With a drawing already posted, only the tip is updated; that drawing reads it when it
        // runs.
        if (std::exchange(m_pendingTip->posted, true))
            return;
    }
    // The tool is drawn many times more often than the window can show it: one drawing on its way is
    // enough, and it takes the latest tip.
    m_context.PostToOwner([&display = m_display, pending = m_pendingTip] {
        utVector3D latest;
        {
            const std::lock_guard lock(pending->mutex);
            latest = pending->tip;
            // Clearing the flag under the lock lets the next DrawTool post again for any tip set
            // after this read.
            pending->posted = false;
        }
        display.DrawTool(latest);
    });
}

void SimulationRelay::EraseTool()
{
    m_context.PostToOwner([&display = m_display] { display.EraseTool(); });
}
