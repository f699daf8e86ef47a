#pragma once

#include "app/LumoraDocHost.hpp"

class MainWindow;

// The document's host in the desktop program: progress in the main window's status bar, the 3-D
// view in its work area, change notices to the window.
class GuiHost final : public LumoraDocHost {
public:
    // The window comes after the application core that the host serves; until then nothing is shown.
    void SetWindow(MainWindow* window) { m_window = window; }

    std::unique_ptr<uiProgress> OpenProgress(std::string_view text) override;
    v3dGraphicsView* View() override;
    mcSimulationDisplay* SimulationDisplay() override { return nullptr; }
    void Beep() override;
    void ShowPlanView() override;
    void DocumentChanged(unsigned changes) override;

private:
    MainWindow* m_window = nullptr;
};
