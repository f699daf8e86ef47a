#pragma once

#include "machining/mcCellWindow.hpp"
#include "util/utBox3D.hpp"
#include "util/utVector3D.hpp"

#include <string>
#include <vector>

class mcTool;

// A block of the relief's cells that the tool changed, and the box they fill from the lowest cut
// among them up to the relief's top.
struct mcChangedRegion {
    mcCellWindow cells;
    utBox3D box;
};

// What the preview simulation asks of the 3-D view while it cuts the relief. The view implements it;
// the simulation only says what changed.
class mcSimulationDisplay {
public:
    virtual ~mcSimulationDisplay() = default;

    // The simulation starts cutting with this tool, its lengths in the job's units, and has ended: the
    // main window's panels are disabled in between. The tool lives until the simulation has ended.
    virtual void SimulationStarted(const mcTool&) {}
    virtual void SimulationEnded() {}
    // Draws again the parts of the view that show these regions of the relief.
    virtual void RedrawRegions(const std::vector<mcChangedRegion>& regions) = 0;
    virtual void RedrawAll() = 0;
    // Erases the tool drawn last, then draws the tool with its tip here.
    virtual void DrawTool(const utVector3D& tip) = 0;
    // Erases the tool drawn last, if any.
    virtual void EraseTool() = 0;
    // A plain message box.
    virtual void ShowMessage(const std::string& text) = 0;
};
