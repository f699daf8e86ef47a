#pragma once

#include "machining/mcSimulationDisplay.hpp"

#include <functional>
#include <string>

class v3dReliefItem;
class v3dGraphicsView;

// Shows the preview simulation in a view: the parts of the relief that the tool cut are rendered
// again (in shaded mode) and the tool's outline is drawn where it cut last.
class v3dSimulationDisplay : public mcSimulationDisplay {
public:
    using MessageHandler = std::function<void(const std::string&)>;

    // Messages go to the handler; without one they are dropped.
    v3dSimulationDisplay(v3dGraphicsView& view, v3dReliefItem& relief, MessageHandler showMessage = {});

    void RedrawRegion(const utBox3D& box) override;
    void RedrawAll() override;
    void DrawTool(const std::vector<utVector3D>& outline, const utVector3D& tip) override;
    void EraseTool() override;
    void ShowMessage(const std::string& text) override;

private:
    v3dGraphicsView& m_view;
    v3dReliefItem& m_relief;
    MessageHandler m_showMessage;
};
