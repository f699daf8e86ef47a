#include "machining/mcSimulationMonitor.hpp"

#include "machining/mcProgress.hpp"
#include "machining/mcSimulationDisplay.hpp"

#include <chrono>
#include <cmath>

std::int64_t mcSimulationMonitor::SteadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

mcSimulationMonitor::mcSimulationMonitor(Setup setup) : m_setup(std::move(setup))
{
    if (!(m_setup.totalLength > 0.0))
        m_setup.totalLength = 1.0;
    m_nextRefresh = m_setup.clock() + m_setup.refreshInterval;
    if (m_setup.display)
        m_setup.display->SimulationStarted(*m_setup.tool);
}

mcSimulationMonitor::~mcSimulationMonitor()
{
    if (m_setup.display)
        m_setup.display->SimulationEnded();
}

void mcSimulationMonitor::PointChanged(const mcPoint3F& p, float radius)
{
    if (m_setup.refreshInterval <= 0 || !m_setup.display)
        return;
    AddChange(p, radius);
    if (m_setup.drawTool) {
        m_setup.display->DrawTool({p.x, p.y, p.z});
        m_toolDrawn = true;
    }
    RefreshWhenDue();
}

void mcSimulationMonitor::SegmentChanged(const mcPoint3F& a, const mcPoint3F& b, float radius)
{
    if (m_setup.refreshInterval <= 0 || !m_setup.display)
        return;
    AddChange(a, radius);
    AddChange(b, radius);
    RefreshWhenDue();
}

void mcSimulationMonitor::AddChange(const mcPoint3F& p, float radius)
{
    m_dirty.Include(p.x - radius, p.y - radius, p.z);
    m_dirty.Include(p.x + radius, p.y + radius, m_setup.reliefTop);
}

void mcSimulationMonitor::RefreshWhenDue()
{
    const std::int64_t now = m_setup.clock();
    if (now < m_nextRefresh)
        return;
    if (!m_dirty.IsEmpty()) {
        m_setup.display->RedrawRegion(m_dirty);
        m_dirty.Reset();
    }
    m_nextRefresh = now + m_setup.refreshInterval;
}

int mcSimulationMonitor::PercentOf(double cutLength) const
{
    return static_cast<int>(std::trunc(cutLength / m_setup.totalLength * 100.0));
}

bool mcSimulationMonitor::ReportIsDue(double cutLength) const
{
    return m_setup.progress && PercentOf(cutLength) != m_lastPercent;
}

bool mcSimulationMonitor::ReportProgress(double cutLength)
{
    const int percent = PercentOf(cutLength);
    if (percent == m_lastPercent)
        return true;
    m_lastPercent = percent;
    if (!m_setup.progress)
        return true;
    m_setup.progress->ReportPercent(percent);
    if (!m_setup.progress->IsCancelled())
        return true;
    Flush();
    return false;
}

void mcSimulationMonitor::RedrawNow()
{
    if (!m_setup.display || m_dirty.IsEmpty())
        return;
    m_setup.display->RedrawRegion(m_dirty);
    m_dirty.Reset();
    m_nextRefresh = m_setup.clock() + m_setup.refreshInterval;
}

void mcSimulationMonitor::Flush()
{
    RedrawNow();
    if (m_toolDrawn) {
        m_setup.display->EraseTool();
        m_toolDrawn = false;
    }
}
