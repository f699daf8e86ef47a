/*
 * Turns a toolpath's moves into cuts of a relief, so that the preview shows the carved result.
 * Create copies the toolpath's tool into the units of its position data; the constructor wires the
 * cutter to a monitor, which tracks the changed cells, redraws them and reports progress. Calls go
 * Begin, then Move for each move, then End: Move turns each move into a segment cut from the
 * previous point, adds its length to the cut length, flushes the cutter's queue when it is large
 * or a progress figure is due, and stops on Cancel. End makes the queued cuts, redraws and
 * releases the monitor.
 */
#include "machining/mcSimulationPostProcessor.hpp"

#include "machining/mcSimulationDisplay.hpp"
#include "machining/mcSimulationMonitor.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolpath.hpp"
#include "relief/rlfHeightField.hpp"
#include "util/utFormat.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Plunges that move sideways at least this far cut like other moves.
constexpr float kSidewaysPlunge = 0.0001f;
// Moves at least this many cells long are remembered, so that the same one is cut only once.
constexpr float kLongCutCells = 16.0f;

double Distance(const mcPoint3F& a, const mcPoint3F& b)
{
    // The difference is taken in double so that long moves keep their precision before squaring.
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const double dz = static_cast<double>(b.z) - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

std::unique_ptr<mcSimulationPostProcessor> mcSimulationPostProcessor::Create(const mcToolpath& toolpath,
                                                                             rlfHeightField& relief,
                                                                             const mcSimulationSetup& setup)
{
    if (!toolpath.Tool())
        return nullptr;
    // The copy is scaled to the toolpath's units, so the cutter and the moves agree.
    std::unique_ptr<mcTool> tool = toolpath.Tool()->CopyInUnits(toolpath.PositionData().inMM);
    if (!tool)
        return nullptr;
    return std::unique_ptr<mcSimulationPostProcessor>(
        new mcSimulationPostProcessor(std::move(tool), relief, setup, toolpath.Statistics().feedLength));
}

mcSimulationPostProcessor::mcSimulationPostProcessor(std::unique_ptr<mcTool> tool, rlfHeightField& relief,
                                                     const mcSimulationSetup& setup, double totalLength)
    : m_tool(std::move(tool))
    , m_relief(relief)
    , m_setup(setup)
    , m_cutter(*m_tool, relief, [this](const mcReliefCutter::Cut& cut) { m_monitor->CutMade(cut); })
{
    float bottom = 0.0f;
    // A relief without a z range treats 0 as its top.
    if (!relief.GetZRange(bottom, m_reliefTop))
        m_reliefTop = 0.0f;

    mcSimulationMonitor::Setup monitor;
    monitor.tool = m_tool.get();
    monitor.relief = &relief;
    monitor.reliefTop = m_reliefTop;
    monitor.display = setup.display;
    monitor.progress = setup.progress;
    // A zero interval makes the monitor draw nothing while cutting.
    monitor.refreshInterval = setup.options.animatePreview ? kRefreshInterval : 0;
    monitor.drawTool = setup.options.drawTool;
    monitor.totalLength = totalLength;
    m_monitor = std::make_unique<mcSimulationMonitor>(std::move(monitor));
    m_started = std::chrono::steady_clock::now();
}

mcSimulationPostProcessor::~mcSimulationPostProcessor()
{
    // Without End, as when an exception stops the simulation, the cuts still queued are not made.
    m_cutter.DiscardCuts();
    // End returns at once when it has already run, so an explicit End followed by destruction
    // shows the result once.
    End();
}

bool mcSimulationPostProcessor::Begin(const mcToolpathOutputInfo& info, const mcToolpath*)
{
    // False after End, and for a relief with nothing to cut.
    if (m_ended || !m_relief.HasTiles())
        return false;
    m_info = &info;
    m_moveCount = 0;
    m_previousKind = mcMoveKind::None;
    // The first move cuts from the home point.
    m_previous = {info.positionData.homeX, info.positionData.homeY, info.positionData.homeZ};
    return true;
}

bool mcSimulationPostProcessor::ToolChange(const mcToolpathOutputInfo&)
{
    // Any tool change stops the output.
    return false;
}

bool mcSimulationPostProcessor::LongCut::operator==(const LongCut& other) const
{
    // Exact comparison of each coordinate, matching the hash, which takes each float as it is.
    return from.x == other.from.x && from.y == other.from.y && from.z == other.from.z && to.x == other.to.x &&
           to.y == other.to.y && to.z == other.to.z && startCut == other.startCut;
}

std::size_t mcSimulationPostProcessor::LongCutHash::operator()(const LongCut& cut) const
{
    // startCut enters the hash, so the same segment as a start and as a continuation stays two
    // entries.
    std::size_t hash = cut.startCut ? 1 : 0;
    for (const float value : {cut.from.x, cut.from.y, cut.from.z, cut.to.x, cut.to.y, cut.to.z})
        hash = hash * 1000003u ^ std::hash<float>{}(value);
    return hash;
}

void mcSimulationPostProcessor::CutAlong(const mcPoint3F& from, const mcPoint3F& to, bool startCut)
{
    m_cutLength += Distance(from, to);
    // Sixteen of the smaller cell size: with cells of 0.1 and 0.2, segments at least 1.6 long
    // across are remembered.
    const float longCut = kLongCutCells * std::min(m_relief.CellX(), m_relief.CellY());
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    // Only the horizontal length counts. A remembered segment that repeats is skipped; its length
    // was already added above, so progress still counts it.
    if (dx * dx + dy * dy >= longCut * longCut && !m_longCuts.insert({from, to, startCut}).second)
        return;
    ++m_cutCount;
    // The relief's top is passed along with the segment.
    m_cutter.CutAlongSegment(from, to, startCut, m_reliefTop);
}

void mcSimulationPostProcessor::FlushCuts()
{
    m_cutter.FlushCuts();
    m_monitor->CutsMade();
}

void mcSimulationPostProcessor::FlushWhenDue()
{
    // Flushing before a new percent is shown means the displayed relief matches the reported
    // progress.
    if (m_cutter.QueuedCells() >= kQueuedCells || m_monitor->ReportIsDue(m_cutLength))
        FlushCuts();
}

bool mcSimulationPostProcessor::Report()
{
    FlushWhenDue();
    return m_monitor->ReportProgress(m_cutLength);
}

bool mcSimulationPostProcessor::Move(const mcOutputMove& move, bool)
{
    // Moves before Begin or after End are refused.
    if (!m_info || m_ended)
        return false;
    const mcPoint3F target{static_cast<float>(move.x), static_cast<float>(move.y), static_cast<float>(move.z)};
    const mcPoint3F& from = m_previous;
    switch (move.kind) {
    case mcMoveKind::Rapid:
        // A rapid above the relief's top at both ends touches nothing, but it still becomes the
        // previous point below.
        if (target.z < m_reliefTop || from.z < m_reliefTop) {
            CutAlong(from, target, true);
            if (!Report())
                return false;
        }
        break;
    case mcMoveKind::Feed:
        // A run of feeds forms one cut; the first feed after any other kind starts one.
        CutAlong(from, target, m_previousKind != mcMoveKind::Feed);
        if (!Report())
            return false;
        break;
    case mcMoveKind::Plunge:
        // A plunge that only moves down is not cut. A plunge reports no progress, so Cancel is not
        // checked here.
        if (std::fabs(target.x - from.x) >= kSidewaysPlunge || std::fabs(target.y - from.y) >= kSidewaysPlunge) {
            CutAlong(from, target, true);
            FlushWhenDue();
        }
        break;
    case mcMoveKind::Retract:
        // A retract straight after a feed is not cut.
        if (m_previousKind != mcMoveKind::Feed) {
            CutAlong(from, target, true);
            if (!Report())
                return false;
        }
        if (m_setup.options.animatePreview && m_setup.options.updateEveryRetract) {
            FlushCuts();
            // Redraws at each retract without waiting for the refresh interval.
            m_monitor->RedrawNow();
        }
        break;
    default:
        // An unknown kind stops the output and leaves the previous point as it was.
        return false;
    }
    ++m_moveCount;
    m_previousKind = move.kind;
    m_previous = target;
    return true;
}

bool mcSimulationPostProcessor::End()
{
    if (m_ended)
        return true;
    // Queued cuts are made while m_ended is still false.
    FlushCuts();
    m_ended = true;
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - m_started;
    // What was cut since the last redraw shows now, and the tool drawing goes.
    m_monitor->Flush();
    mcSimulationDisplay* display = m_setup.display;
    // With redraws at every retract the view is already current; otherwise the whole view is drawn
    // again.
    if (display && !(m_setup.options.animatePreview && m_setup.options.updateEveryRetract))
        display->RedrawAll();
    if (display && m_setup.options.displaySimulationTime) {
        display->ShowMessage(" Time taken = " + FormatNumber(taken.count(), 4, 2, 2) + " seconds\n");
    }
    // The monitor's destructor tells the display the simulation has ended.
    m_monitor.reset();
    // Later Move calls return false.
    m_info = nullptr;
    return true;
}
