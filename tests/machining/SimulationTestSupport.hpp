#pragma once

#include "machining/mcProgress.hpp"
#include "machining/mcSimulationDisplay.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolData.hpp"

#include <string>
#include <vector>

// Remembers what the simulation asked the view to do.
class RecordingDisplay : public mcSimulationDisplay {
public:
    void SimulationStarted(const mcTool& tool) override
    {
        ++started;
        toolRadius = tool.Radius();
        toolInMM = tool.InMM();
    }
    void SimulationEnded() override { ++ended; }
    void RedrawRegions(const std::vector<mcChangedRegion>& changed) override
    {
        regions.push_back(changed);
    }
    void RedrawAll() override { ++fullRedraws; }
    void DrawTool(const utVector3D& tip) override { tips.push_back(tip); }
    void EraseTool() override { ++erasures; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }

    int started = 0;
    float toolRadius = 0.0f; // of the tool the simulation started with
    bool toolInMM = true;
    int ended = 0;
    std::vector<std::vector<mcChangedRegion>> regions; // of each redraw
    int fullRedraws = 0;
    std::vector<utVector3D> tips;
    int erasures = 0;
    std::vector<std::string> messages;
};

// Records the positions shown; Cancel is pressed once the position reaches cancelAt.
class RecordingProgress : public mcProgress {
public:
    explicit RecordingProgress(int cancelAt = 1000) : m_cancelAt(cancelAt) {}

    void ReportPercent(int percent) override { positions.push_back(percent); }
    bool IsCancelled() const override { return !positions.empty() && positions.back() >= m_cancelAt; }

    std::vector<int> positions;

private:
    int m_cancelAt;
};

// The data of a tool of the diameter that the simulation tests cut with.
inline mcToolData Data(double diameter, bool inMM)
{
    mcToolData data;
    data.inMM = inMM;
    data.diameter = diameter;
    data.passDepth = 1.0;
    data.feedRate = 600.0;
    data.plungeRate = 100.0;
    data.rateUnits = 1;
    return data;
}
