#pragma once

#include "util/utBox3D.hpp"
#include "machining/mcPoint3F.hpp"

#include <cstdint>
#include <functional>

class mcProgress;
class mcSimulationDisplay;
class mcTool;

// Watches the preview simulation: reports its progress (the cut length against the toolpath's feed
// length) with Cancel, and has the display redraw the part of the relief the tool changed, at most
// once per refresh interval, with the tool at the tip position where it cut last.
class mcSimulationMonitor {
public:
    // Milliseconds from any fixed start.
    using Clock = std::function<std::int64_t()>;
    static std::int64_t SteadyMilliseconds();

    struct Setup {
        const mcTool* tool = nullptr;           // the tool that cuts: required with a display; not owned
        float reliefTop = 0.0f;                 // upper z of the regions to redraw
        mcSimulationDisplay* display = nullptr; // may be null: nothing is drawn
        mcProgress* progress = nullptr;         // may be null: no progress and no Cancel
        int refreshInterval = 0;                // milliseconds; 0 draws nothing while cutting
        bool drawTool = false;                  // the display draws the tool at its tip
        double totalLength = 0.0;               // the feed length; 1 when it is 0 or less
        Clock clock = SteadyMilliseconds;
    };

    explicit mcSimulationMonitor(Setup setup);
    // Tells the display that the simulation has ended.
    ~mcSimulationMonitor();
    mcSimulationMonitor(const mcSimulationMonitor&) = delete;
    mcSimulationMonitor& operator=(const mcSimulationMonitor&) = delete;

    // The tool lowered cells within `radius` of p, or along the band of that half-width from a to b.
    void PointChanged(const mcPoint3F& p, float radius);
    void SegmentChanged(const mcPoint3F& a, const mcPoint3F& b, float radius);

    // The cut length so far. False when the user cancelled; the display is flushed first.
    bool ReportProgress(double cutLength);
    // Whether ReportProgress would show a new figure.
    bool ReportIsDue(double cutLength) const;
    // Redraws the changed region now.
    void RedrawNow();
    // Redraws the changed region now and erases the tool.
    void Flush();

    // The part of the relief changed since the last redraw; empty when there is none.
    const utBox3D& DirtyBox() const { return m_dirty; }

private:
    int PercentOf(double cutLength) const;
    void AddChange(const mcPoint3F& p, float radius);
    void RefreshWhenDue();

    Setup m_setup;
    std::int64_t m_nextRefresh = 0;
    utBox3D m_dirty;
    bool m_toolDrawn = false;
    int m_lastPercent = -1;
};
