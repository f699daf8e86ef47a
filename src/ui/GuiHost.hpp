#pragma once

#include "app/LumoraDocHost.hpp"

#include <memory>

class MainWindow;
class v3dSimulationDisplay;

// The document's host in the desktop program: the 3-D view in the main window's work area, change
// notices to the window. The window runs long jobs on the job runner, whose signals drive the status
// bar's progress. The preview simulation shows
// itself in the window's view: the cut region drawn again as it goes and the tool's outline, as the
// preview settings ask.
class GuiHost final : public LumoraDocHost {
public:
    GuiHost();
    ~GuiHost() override;

    // The window comes after the application core that the host serves; until then nothing is shown.
    void SetWindow(MainWindow* window) { m_window = window; }

    v3dGraphicsView* View() override;
    // A display over the document's preview relief in the window's view, made for each simulation; null
    // without either.
    mcSimulationDisplay* SimulationDisplay() override;
    void ShowPlanView() override;
    void DocumentChanged(unsigned changes) override;

private:
    MainWindow* m_window = nullptr;
    std::unique_ptr<v3dSimulationDisplay> m_simulationDisplay;
};
