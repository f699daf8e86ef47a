#pragma once

#include "machining/mcSimulationDisplay.hpp"

#include <atomic>
#include <memory>
#include <mutex>

class JobContext;
class rlfHeightField;

// The display of a simulation that cuts its own copy of the preview on the worker: each region it
// changed goes to the document's thread as a copy of its cells, which are written into the preview
// that is shown before the view draws the region again; the tool goes as its tip, the latest one only
// while the document's thread has not drawn the last. The shown preview is never read by the worker,
// nor the worked copy by the view.
class SimulationRelay final : public mcSimulationDisplay {
public:
    // worked: the copy the simulation cuts; shown and display: on the document's thread.
    SimulationRelay(JobContext& context, const rlfHeightField& worked, rlfHeightField& shown,
                    mcSimulationDisplay& display);

    // The display gets its own copy of the tool, which lives on the document's thread.
    void SimulationStarted(const mcTool& tool) override;
    void SimulationEnded() override;
    void RedrawRegion(const utBox3D& box) override;
    // Asked for once the cut is complete: the whole worked copy is then taken over, and drawn.
    void RedrawAll() override { m_redrawAllAsked = true; }
    void DrawTool(const utVector3D& tip) override;
    void EraseTool() override;
    void ShowMessage(const std::string& text) override;

    bool RedrawAllAsked() const { return m_redrawAllAsked; }

private:
    // The tip to draw next, and whether a drawing of it is already on its way.
    struct PendingTip {
        std::mutex mutex;
        utVector3D tip;
        bool posted = false;
    };

    JobContext& m_context;
    const rlfHeightField& m_worked;
    rlfHeightField& m_shown;
    mcSimulationDisplay& m_display;
    std::atomic<bool> m_redrawAllAsked{false};
    std::shared_ptr<PendingTip> m_pendingTip = std::make_shared<PendingTip>();
};
