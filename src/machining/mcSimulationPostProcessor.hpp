#pragma once

#include "machining/mcPoint3F.hpp"
#include "machining/mcReliefCutter.hpp"
#include "machining/mcToolpathOutput.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>

class mcProgress;
class mcSimulationDisplay;
class mcSimulationMonitor;
class mcTool;
class rlfHeightField;

// The preview settings the simulation follows.
struct mcSimulationOptions {
    bool animatePreview = true;       // redraw the cut region while cutting, at most every 100 ms
    bool updateEveryRetract = true;   // with animatePreview, also redraw at every retract
    bool drawTool = true;             // with animatePreview, draw the tool where it cuts
    bool displaySimulationTime = false; // tell how long the simulation took
};

// Where a simulation shows itself and reports its progress; both may be null.
struct mcSimulationSetup {
    mcSimulationDisplay* display = nullptr;
    mcProgress* progress = nullptr;
    mcSimulationOptions options;
};

// The output that cuts a toolpath's moves into a relief with a copy of its tool, so that the 3-D view
// shows the carved result. The cut length against the toolpath's feed length drives the progress
// display, whose Cancel stops the run with the relief partly cut.
class mcSimulationPostProcessor : public mcToolpathOutput {
    UT_DECLARE_PERSISTENT(mcSimulationPostProcessor)
public:
    static constexpr int kRefreshInterval = 100; // milliseconds
    // The cuts wait in the cutter's queue until they may touch this many cells.
    static constexpr std::int64_t kQueuedCells = 1 << 20;

    // Copies the toolpath's tool into the units of its position data, to cut the relief with. Null
    // when the tool cannot be copied.
    static std::unique_ptr<mcSimulationPostProcessor> Create(const mcToolpath& toolpath, rlfHeightField& relief,
                                                             const mcSimulationSetup& setup);
    ~mcSimulationPostProcessor() override;

    // False for a relief without cells; otherwise starts at the information's home point.
    bool Begin(const mcToolpathOutputInfo& info, const mcToolpath* toolpath) override;
    // The simulation cuts with one tool only.
    bool ToolChange(const mcToolpathOutputInfo& info) override;
    // Cuts the move into the relief. False for a kind that is not a move, or when the user cancelled.
    bool Move(const mcOutputMove& move, bool force) override;
    // Makes the cuts still queued and shows the result; later calls do nothing.
    bool End() override;

    // Sum of the 3-D lengths of the moves cut so far.
    double CutLength() const { return m_cutLength; }
    int MoveCount() const { return m_moveCount; }
    // Moves cut into the relief so far; a long move that repeats one cut before is not cut again.
    std::int64_t CutCount() const { return m_cutCount; }

private:
    mcSimulationPostProcessor(std::unique_ptr<mcTool> tool, rlfHeightField& relief, const mcSimulationSetup& setup,
                              double totalLength);
    // A long move cut before: from, to and whether it starts a cut.
    struct LongCut {
        mcPoint3F from;
        mcPoint3F to;
        bool startCut;
        bool operator==(const LongCut& other) const;
    };
    struct LongCutHash {
        std::size_t operator()(const LongCut& cut) const;
    };

    void CutAlong(const mcPoint3F& from, const mcPoint3F& to, bool startCut);
    // Makes the queued cuts and lets the monitor show them.
    void FlushCuts();
    // Makes the queued cuts when they are many, or before a progress report, so that what is shown
    // of the relief is whole.
    void FlushWhenDue();
    // Reports the progress; false when the user cancelled.
    bool Report();

    std::unique_ptr<mcTool> m_tool;
    rlfHeightField& m_relief;
    mcSimulationSetup m_setup;
    float m_reliefTop = 0.0f;
    std::unique_ptr<mcSimulationMonitor> m_monitor;
    mcReliefCutter m_cutter;
    std::chrono::steady_clock::time_point m_started;
    double m_cutLength = 0.0;
    int m_moveCount = 0;
    std::int64_t m_cutCount = 0;
    // Cutting only lowers cells to the tool: the same long move cut again changes nothing, so a
    // toolpath going over it many times costs one cut.
    std::unordered_set<LongCut, LongCutHash> m_longCuts;
    mcPoint3F m_previous;
    mcMoveKind m_previousKind = mcMoveKind::None;
    bool m_ended = false;
};
