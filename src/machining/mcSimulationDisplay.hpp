#pragma once

#include "geometry/utBox3D.hpp"
#include "geometry/utVector3D.hpp"

#include <string>

// What the preview simulation asks of the 3-D view while it cuts the relief. The view implements it;
// the simulation only says what changed.
class mcSimulationDisplay {
public:
    virtual ~mcSimulationDisplay() = default;

    // The simulation starts, and has ended: the main window's panels are disabled in between.
    virtual void SimulationStarted() {}
    virtual void SimulationEnded() {}
    // Draws again the part of the view that shows this box of the relief.
    virtual void RedrawRegion(const utBox3D& box) = 0;
    virtual void RedrawAll() = 0;
    // Erases the tool drawn last, then draws the tool with its tip at this point.
    virtual void DrawTool(const utVector3D& tip) = 0;
    // Erases the tool drawn last, if any.
    virtual void EraseTool() = 0;
    // A plain message box.
    virtual void ShowMessage(const std::string& text) = 0;
};
