#pragma once

#include "app/LumoraDocHost.hpp"

#include <memory>

class LumoraApp;
struct CliOptions;

// What the document asks of the command line: progress on the terminal, an off-screen 3-D view of
// the preview size for pictures, no simulation display, and Ctrl-C as the user's request to stop.
class CliHost final : public LumoraDocHost {
public:
    explicit CliHost(const CliOptions& options);
    ~CliHost() override;

    // The application whose scene the view shows; set once, before the view is first asked for.
    void Attach(LumoraApp& app) { m_app = &app; }
    // Drops the view, so that the next one starts fresh.
    void ResetView();

    std::unique_ptr<mcProgress> OpenProgress(std::string_view text) override;
    v3dGraphicsView* View() override;
    mcSimulationDisplay* SimulationDisplay() override { return nullptr; }
    bool Interrupted() const override;

private:
    const CliOptions& m_options;
    LumoraApp* m_app = nullptr;
    std::unique_ptr<v3dGraphicsView> m_view;
};
