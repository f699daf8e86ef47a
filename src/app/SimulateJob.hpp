#pragma once

#include "app/Job.hpp"
#include "app/LumoraDoc.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcSimulationPostProcessor.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class mcSimulationDisplay;
class rlfRelief;

// The simulated cut of the document's toolpath into its own copy of the preview block. While it cuts,
// the changed regions go to the preview that is shown, when there is a display; applied, the cut
// block becomes the document's preview.
class SimulateJob final : public Job {
public:
    struct Inputs {
        const mcToolpath* toolpath = nullptr; // the document's; it stays while the document is busy
        mcMaterialBlock material;
        mcSimulationOptions options;
        std::vector<std::uint8_t> uncut; // the preview block's block form, filled uncut
        float thickness = 0.0f;
        rlfRelief* shown = nullptr;       // the document's preview
        mcSimulationDisplay* display = nullptr;   // on the document's thread; may be null
        // The cut of a calculation: Done however it ends, as the toolpath is whole.
        bool ofCalculation = false;
    };

    SimulateJob(LumoraDoc& doc, Inputs inputs);
    // A toggle whose cut was never applied is undone.
    ~SimulateJob() override;

    // The job cuts the preview at a toggled resolution: the toggle is kept when the job is applied
    // after it ran, and undone otherwise (the job is dropped, or cancelled before it ran).
    void SettlesToggle(std::unique_ptr<LumoraDoc::ResolutionToggle> toggle) noexcept { m_toggle = std::move(toggle); }

    void Run(JobContext& context) override;
    // The preview takes the cut as far as it went, also after a Cancel; the simulation's messages go
    // with the outcome, to be shown once the cut is in place.
    LumoraResult Apply() override;

private:
    // Keeps or undoes the toggle of the preview's resolution, if the job has one.
    void SettleToggle(bool keep);

    LumoraDoc& m_doc;
    LumoraDoc::BusyGuard m_busy;
    Inputs m_in;
    std::unique_ptr<LumoraDoc::ResolutionToggle> m_toggle;
    bool m_started = false;
    bool m_ran = false;
    bool m_cancelled = false;
    bool m_redrawAll = false;
    std::string m_messages;
    // The copy the worker cut, handed to the shown preview when the job is applied.
    std::unique_ptr<rlfRelief> m_worked;
    LumoraResult m_failure;
};
