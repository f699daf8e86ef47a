/*
 * Forwards simulation events to the view. The tool outline exists only between SimulationStarted
 * and SimulationEnded, which also bracket the view's cut-in-progress state. The end requests a
 * full redraw. Region and whole-window renders are queued only in shaded mode.
 */
#include "view3d/v3dSimulationDisplay.hpp"

#include "view3d/v3dGraphicsView.hpp"

v3dSimulationDisplay::v3dSimulationDisplay(v3dGraphicsView& view, v3dReliefItem& relief, MessageHandler showMessage)
    : m_view(view)
    , m_relief(relief)
    , m_showMessage(std::move(showMessage))
{
}

void v3dSimulationDisplay::SimulationStarted(const mcTool& tool)
{
    m_toolOutline.emplace(tool);
    m_view.SetCutInProgress(true);
}

void v3dSimulationDisplay::SimulationEnded()
{
    m_toolOutline.reset();
    m_view.SetCutInProgress(false);
    m_view.RequestRedraw();
}

void v3dSimulationDisplay::RedrawRegions(const std::vector<mcChangedRegion>& regions)
{
    if (!m_view.IsShaded())
        return;
    // Each changed region is queued as its own render of that box.
    for (const mcChangedRegion& region : regions)
        m_view.RenderReliefBoxSoon(m_relief, region.box);
}

void v3dSimulationDisplay::RedrawAll()
{
    if (m_view.IsShaded())
        m_view.RenderReliefWindowSoon(m_relief);
}

void v3dSimulationDisplay::DrawTool(const utVector3D& tip)
{
    // Before the start or after the end there is no outline, so nothing is drawn.
    if (m_toolOutline)
        m_view.SetToolOutline(m_toolOutline->Next(), tip);
}

void v3dSimulationDisplay::EraseTool() { m_view.ClearToolOutline(); }

void v3dSimulationDisplay::ShowMessage(const std::string& text)
{
    if (m_showMessage)
        m_showMessage(text);
}
