#pragma once

#include "machining/mcSimulationDisplay.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class JobContext;
class rlfHeightField;

// The display of a simulation that cuts its own copy of the preview on the worker: the regions it
// changed go to the document's thread as copies of their cells, which are written into the preview
// that is shown before the view draws the regions again; the tool goes as its tip, the latest one only
// while the document's thread has not drawn the last. The shown preview is never read by the worker,
// nor the worked copy by the view. Messages wait for the job, which shows them once it is applied.
class SimulationRelay final : public mcSimulationDisplay {
public:
    // worked: the copy the simulation cuts; shown and display: on the document's thread.
    SimulationRelay(JobContext& context, const rlfHeightField& worked, rlfHeightField& shown,
                    mcSimulationDisplay& display);

    // The display gets its own copy of the tool, which lives on the document's thread.
    void SimulationStarted(const mcTool& tool) override;
    void SimulationEnded() override;
    void RedrawRegions(const std::vector<mcChangedRegion>& regions) override;
    // Asked for once the cut is complete: the whole worked copy is then taken over, and drawn.
    void RedrawAll() override { m_redrawAllAsked = true; }
    void DrawTool(const utVector3D& tip) override;
    void EraseTool() override;
    // Kept for the job.
    void ShowMessage(const std::string& text) override { m_messages += text; }

    bool RedrawAllAsked() const { return m_redrawAllAsked; }
    // The messages of the simulation, one after the other.
    const std::string& Messages() const { return m_messages; }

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
    std::string m_messages;
};
