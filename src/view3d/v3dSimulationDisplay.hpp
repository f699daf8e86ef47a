#pragma once

#include "machining/mcSimulationDisplay.hpp"
#include "view3d/v3dToolOutline.hpp"

#include <functional>
#include <optional>
#include <string>

class v3dReliefItem;
class v3dGraphicsView;

// Shows the preview simulation in a view: the parts of the relief that the tool cut are rendered
// again (in shaded mode), spread over the turns of the event loop, and the outline of the tool is
// drawn where it cut last. While the simulation cuts, the view renders at half resolution, as during a
// drag: the animation costs a quarter of the rays, and the end of the cut has the whole view rendered
// again at full resolution.
class v3dSimulationDisplay : public mcSimulationDisplay {
public:
    using MessageHandler = std::function<void(const std::string&)>;

    // Messages go to the handler; without one they are dropped.
    v3dSimulationDisplay(v3dGraphicsView& view, v3dReliefItem& relief, MessageHandler showMessage = {});

    void SimulationStarted(const mcTool& tool) override;
    void SimulationEnded() override;
    void RedrawRegions(const std::vector<mcChangedRegion>& regions) override;
    void RedrawAll() override;
    // Draws nothing before the simulation starts.
    void DrawTool(const utVector3D& tip) override;
    void EraseTool() override;
    void ShowMessage(const std::string& text) override;

private:
    v3dGraphicsView& m_view;
    v3dReliefItem& m_relief;
    MessageHandler m_showMessage;
    std::optional<v3dToolOutline> m_toolOutline;
};
