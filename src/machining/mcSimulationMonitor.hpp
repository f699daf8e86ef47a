#pragma once

#include "machining/mcPoint3F.hpp"
#include "machining/mcReliefCutter.hpp"
#include "machining/mcSimulationDisplay.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

class mcProgress;
class mcTool;
class rlfHeightField;

// Watches the preview simulation: reports its progress (the cut length against the toolpath's feed
// length) with Cancel, and has the display redraw the blocks of the relief the tool changed, at most
// once per refresh interval, with the tool at the tip position where it cut last.
//
// Changes are kept per block of kRegionEdge x kRegionEdge cells rather than as one box: a raster at
// an angle touches few blocks between two refreshes, but its box spans most of the relief.
class mcSimulationMonitor {
public:
    // Milliseconds from any fixed start.
    using Clock = std::function<std::int64_t()>;
    static std::int64_t SteadyMilliseconds();

    static constexpr int kRegionShift = 6;
    static constexpr int kRegionEdge = 1 << kRegionShift;

    struct Setup {
        const mcTool* tool = nullptr;           // the tool that cuts: required with a display; not owned
        const rlfHeightField* relief = nullptr; // the grid that is cut: required with a display; not owned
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

    // The cut lowered cells of the relief.
    void CutMade(const mcReliefCutter::Cut& cut);
    // The cuts made together have all been told: the tool is drawn where the last one was, and the
    // changed regions are redrawn when the refresh is due.
    void CutsMade();

    // The cut length so far. False when the user cancelled; the display is flushed first.
    bool ReportProgress(double cutLength);
    // Whether ReportProgress would show a new figure.
    bool ReportIsDue(double cutLength) const;
    // Redraws the changed regions now.
    void RedrawNow();
    // Redraws the changed regions now and erases the tool.
    void Flush();

    // The regions changed since the last redraw, in the order they were first changed.
    std::vector<mcChangedRegion> ChangedRegions() const;

private:
    static constexpr float kClean = std::numeric_limits<float>::infinity();

    int PercentOf(double cutLength) const;
    // The blocks of columns from firstColumn to lastColumn in the row of blocks regionRow were cut
    // down to z.
    void MarkRegions(int regionRow, int firstColumn, int lastColumn, float z);
    void MarkBand(const mcReliefCutter::Cut& band);
    void RefreshWhenDue();

    Setup m_setup;
    bool m_shows = false; // animated, with a display and a relief
    std::int64_t m_nextRefresh = 0;
    int m_regionsAcross = 0;
    // The lowest cut of each block since the last redraw, kClean when it has none; the changed blocks.
    std::vector<float> m_lowest;
    std::vector<int> m_changed;
    mcPoint3F m_tip{};
    bool m_tipPending = false;
    bool m_toolDrawn = false;
    int m_lastPercent = -1;
};
