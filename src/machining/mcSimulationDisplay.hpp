#pragma once

#include "util/utBox3D.hpp"
#include "util/utVector3D.hpp"

#include <string>

class mcTool;

// What the preview simulation asks of the 3-D view while it cuts the relief. The view implements it;
// the simulation only says what changed.
class mcSimulationDisplay {
public:
    virtual ~mcSimulationDisplay() = default;

    // The simulation starts cutting with this tool, its lengths in the job's units, and has ended: the
    // main window's panels are disabled in between. The tool lives until the simulation has ended.
    virtual void SimulationStarted(const mcTool&) {}
    virtual void SimulationEnded() {}
    // Draws again the part of the view that shows this box of the relief.
    virtual void RedrawRegion(const utBox3D& box) = 0;
    virtual void RedrawAll() = 0;
    // Erases the tool drawn last, then draws the tool with its tip here.
    virtual void DrawTool(const utVector3D& tip) = 0;
    // Erases the tool drawn last, if any.
    virtual void EraseTool() = 0;
    // A plain message box.
    virtual void ShowMessage(const std::string& text) = 0;
};
