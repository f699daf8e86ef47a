#include "view3d/v3dSimulationDisplay.hpp"

#include "view3d/v3dGraphicsView.hpp"

v3dSimulationDisplay::v3dSimulationDisplay(v3dGraphicsView& view, rlfRelief& relief, MessageHandler showMessage,
                                           OutlineSource outline)
    : m_view(view)
    , m_relief(relief)
    , m_showMessage(std::move(showMessage))
    , m_outline(std::move(outline))
{
}

void v3dSimulationDisplay::RedrawRegion(const utBox3D& box)
{
    if (m_view.IsShaded())
        m_view.RenderReliefBox(m_relief, box);
}

void v3dSimulationDisplay::RedrawAll()
{
    if (m_view.IsShaded())
        m_view.RenderReliefWindow(m_relief);
}

void v3dSimulationDisplay::DrawTool(const utVector3D& tip)
{
    if (m_outline)
        m_view.SetToolOutline(m_outline(), tip);
}

void v3dSimulationDisplay::EraseTool() { m_view.ClearToolOutline(); }

void v3dSimulationDisplay::ShowMessage(const std::string& text)
{
    if (m_showMessage)
        m_showMessage(text);
}
