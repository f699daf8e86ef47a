#pragma once

#include "machining/mcSimulationDisplay.hpp"

#include <functional>
#include <string>
#include <vector>

class rlfRelief;
class v3dGraphicsView;

// Shows the preview simulation in a view: the parts of the relief that the tool cut are rendered
// again (in shaded mode) and the tool's outline is drawn with its tip where it cut last.
class v3dSimulationDisplay : public mcSimulationDisplay {
public:
    using MessageHandler = std::function<void(const std::string&)>;
    // The tool's outline to draw next, as points relative to its tip.
    using OutlineSource = std::function<std::vector<utVector3D>()>;

    // Messages go to the handler; without one they are dropped. Without an outline no tool is drawn.
    v3dSimulationDisplay(v3dGraphicsView& view, rlfRelief& relief, MessageHandler showMessage = {},
                         OutlineSource outline = {});

    void RedrawRegion(const utBox3D& box) override;
    void RedrawAll() override;
    void DrawTool(const utVector3D& tip) override;
    void EraseTool() override;
    void ShowMessage(const std::string& text) override;

private:
    v3dGraphicsView& m_view;
    rlfRelief& m_relief;
    MessageHandler m_showMessage;
    OutlineSource m_outline;
};
