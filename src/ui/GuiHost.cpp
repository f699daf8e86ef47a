#include "ui/GuiHost.hpp"

#include "app/LumoraApp.hpp"
#include "machining/mcProgress.hpp"
#include "machining/mcTool.hpp"
#include "ui/GraphicsViewWidget.hpp"
#include "ui/MainWindow.hpp"
#include "ui/uiMessageBox.hpp"
#include "view3d/v3dSimulationDisplay.hpp"

GuiHost::GuiHost() = default;
GuiHost::~GuiHost() = default;

std::unique_ptr<mcProgress> GuiHost::OpenProgress(std::string_view)
{
    return nullptr;
}

v3dGraphicsView* GuiHost::View()
{
    GraphicsViewWidget* view = m_window ? m_window->EnsureView() : nullptr;
    return view ? &view->View() : nullptr;
}

mcSimulationDisplay* GuiHost::SimulationDisplay()
{
    GraphicsViewWidget* view = m_window ? m_window->EnsureView() : nullptr;
    const LumoraDoc* doc = m_window ? m_window->App().Document() : nullptr;
    rlfRelief* relief = doc ? doc->PreviewRelief() : nullptr;
    if (!view || !relief) {
        m_simulationDisplay.reset();
        return nullptr;
    }
    // The tool is drawn from a copy of the document's, turning a little at each step.
    std::shared_ptr<mcTool> tool = doc->Tool() ? doc->Tool()->CopyInUnits(doc->Tool()->InMM()) : nullptr;
    v3dSimulationDisplay::OutlineSource outline;
    if (tool)
        outline = [tool] { return tool->NextOutline(tool->InMM()); };
    m_simulationDisplay = std::make_unique<v3dSimulationDisplay>(
        view->View(), *relief, [this](const std::string& text) { uiShowMessage(m_window, text); }, std::move(outline));
    // An animated cut starts from the whole uncut block on the screen.
    if (m_window->App().Preview().animatePreview)
        m_simulationDisplay->RedrawAll();
    return m_simulationDisplay.get();
}

void GuiHost::ShowPlanView()
{
    if (m_window)
        m_window->PostViewDownZ();
}

void GuiHost::DocumentChanged(unsigned changes)
{
    if (m_window)
        m_window->OnDocumentChanged(changes);
}
