#pragma once

#include "app/LumoraDocHost.hpp"
#include "machining/mcProgress.hpp"
#include "view3d/v3dDrawOptions.hpp"
#include "view3d/v3dGraphicsView.hpp"
#include "view3d/v3dPreviewSettings.hpp"
#include "view3d/v3dScene.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A progress display that runs the host's intrusion at its first report, as a request of the user's
// that reaches the document while a job runs.
class IntrudingProgress final : public mcProgress {
public:
    explicit IntrudingProgress(std::function<void()> intrusion, bool cancelled = false)
        : m_intrusion(std::move(intrusion))
        , m_cancelled(cancelled)
    {
    }
    void ReportPercent(int) override
    {
        if (m_intrusion)
            std::exchange(m_intrusion, nullptr)();
    }
    bool IsCancelled() const override { return m_cancelled; }

private:
    std::function<void()> m_intrusion;
    bool m_cancelled;
};

// The program around the document: a headless view of a scene of its own, progress displays that can
// intrude, and a record of what the document said and asked.
class TestDocHost final : public LumoraDocHost {
public:
    std::unique_ptr<mcProgress> OpenProgress(std::string_view text) override
    {
        progressTexts.emplace_back(text);
        return intrusion || cancelProgress ? std::make_unique<IntrudingProgress>(intrusion, cancelProgress) : nullptr;
    }
    v3dGraphicsView* View() override
    {
        ++viewRequests;
        if (!m_view) {
            m_view = std::make_unique<v3dGraphicsView>(m_scene, m_preview, m_options);
            m_view->Resize(320, 240);
        }
        return m_view.get();
    }
    mcSimulationDisplay* SimulationDisplay() override { return simulationDisplay; }
    void ShowPlanView() override { ++planViews; }
    void DocumentChanged(unsigned changes) override
    {
        this->changes.push_back(changes);
        if (onChange)
            onChange(changes);
    }
    bool Interrupted() const override { return interrupted; }

    // Run once in every progress display opened while set.
    std::function<void()> intrusion;
    // Every progress display opened while set has Cancel pressed.
    bool cancelProgress = false;
    // As Ctrl-C sets it on the command line.
    bool interrupted = false;
    std::vector<std::string> progressTexts;
    std::vector<unsigned> changes;
    int planViews = 0;
    int viewRequests = 0;
    // Run after every change is recorded.
    std::function<void(unsigned)> onChange;
    // Where simulated cuts show themselves; none when null.
    mcSimulationDisplay* simulationDisplay = nullptr;

private:
    v3dScene m_scene;
    v3dPreviewSettings m_preview;
    v3dDrawOptions m_options;
    std::unique_ptr<v3dGraphicsView> m_view;
};
