#include "app/SimulationRelay.hpp"

#include "app/Job.hpp"
#include "machining/mcTool.hpp"
#include "relief/rlfHeightField.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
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
    std::shared_ptr<const mcTool> copy = tool.CopyInUnits(tool.InMM());
    if (copy)
        m_context.PostToOwner([&display = m_display, copy] { display.SimulationStarted(*copy); });
}

void SimulationRelay::SimulationEnded()
{
    m_context.PostToOwner([&display = m_display] { display.SimulationEnded(); });
}

void SimulationRelay::RedrawRegion(const utBox3D& box)
{
    if (box.IsEmpty() || !m_worked.HasTiles())
        return;
    const auto column = [&](double x) { return (x - m_worked.OriginX()) / m_worked.CellX(); };
    const auto row = [&](double y) { return (y - m_worked.OriginY()) / m_worked.CellY(); };
    const int x0 = std::max(0, static_cast<int>(std::floor(column(box.minX))));
    const int y0 = std::max(0, static_cast<int>(std::floor(row(box.minY))));
    const int x1 = std::min(m_worked.Nx() - 1, static_cast<int>(std::ceil(column(box.maxX))));
    const int y1 = std::min(m_worked.Ny() - 1, static_cast<int>(std::ceil(row(box.maxY))));
    if (x0 > x1 || y0 > y1)
        return;
    const int width = x1 - x0 + 1;
    std::vector<float> cells;
    cells.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(y1 - y0 + 1));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            cells.push_back(m_worked.GetCell(x, y));
    m_context.PostToOwner([&shown = m_shown, &display = m_display, box, x0, y0, width, cells = std::move(cells)] {
        constexpr int kShift = rlfHeightField::kTileShift;
        constexpr int kMask = rlfHeightField::kTileMask;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const int x = x0 + static_cast<int>(i % static_cast<std::size_t>(width));
            const int y = y0 + static_cast<int>(i / static_cast<std::size_t>(width));
            shown.Write(shown.Tile(x >> kShift, y >> kShift), ((y & kMask) << kShift) | (x & kMask), cells[i]);
        }
        shown.Invalidate();
        display.RedrawRegion(box);
    });
}

void SimulationRelay::DrawTool(const utVector3D& tip)
{
    {
        const std::lock_guard lock(m_pendingTip->mutex);
        m_pendingTip->tip = tip;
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
            pending->posted = false;
        }
        display.DrawTool(latest);
    });
}

void SimulationRelay::EraseTool()
{
    m_context.PostToOwner([&display = m_display] { display.EraseTool(); });
}

void SimulationRelay::ShowMessage(const std::string& text)
{
    m_context.PostToOwner([&display = m_display, text] { display.ShowMessage(text); });
}
