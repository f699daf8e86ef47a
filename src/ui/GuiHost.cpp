/*
 * Connects the document core to the main window: requests for the view and the simulation display
 * are answered from the window's view, and plan-view and change notices are passed on to the
 * window. While no window is set, every call does nothing or returns null.
 */
#include "ui/GuiHost.hpp"

#include "app/LumoraApp.hpp"
#include "machining/mcTool.hpp"
#include "ui/GraphicsViewWidget.hpp"
#include "ui/MainWindow.hpp"
#include "ui/uiMessageBox.hpp"
#include "view3d/v3dSimulationDisplay.hpp"

GuiHost::GuiHost() = default;
GuiHost::~GuiHost() = default;

v3dGraphicsView* GuiHost::View()
{
    GraphicsViewWidget* view = m_window ? m_window->EnsureView() : nullptr;
    return view ? &view->View() : nullptr;
}

// Each call replaces the held display with a new one, so a display handed out earlier is
// destroyed. Without a view or a preview relief, the old display is dropped and null is returned.
mcSimulationDisplay* GuiHost::SimulationDisplay()
{
    GraphicsViewWidget* view = m_window ? m_window->EnsureView() : nullptr;
    v3dReliefItem* relief = m_window ? m_window->App().DocumentItems().PreviewItem() : nullptr;
    if (!view || !relief) {
        m_simulationDisplay.reset();
        return nullptr;
    }
    m_simulationDisplay = std::make_unique<v3dSimulationDisplay>(
        view->View(), *relief, [this](const std::string& text) { uiShowMessage(m_window, text); });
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
