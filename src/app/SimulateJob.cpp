/*
 * Cuts the toolpath on a worker into a private relief decoded from the uncut block, then on Apply
 * swaps its cells into the document's shown preview and turns what the run recorded into the
 * outcome. Run only sets the job's flags, messages, failure and worked copy; Apply reads them
 * afterwards on the document's thread. SettleToggle moves the toggle out, so its first call
 * decides whether it is kept and later calls, such as the destructor's, do nothing.
 */
#include "app/SimulateJob.hpp"

#include "app/SimulationRelay.hpp"
#include "machining/mcProgress.hpp"
#include "machining/mcSimulationDisplay.hpp"
#include "machining/mcToolpath.hpp"
#include "relief/rlfRelief.hpp"

#include <new>
#include <optional>

SimulateJob::SimulateJob(LumoraDoc& doc, Inputs inputs)
    : m_doc(doc)
    , m_busy(doc)
    , m_in(std::move(inputs))
{
}

SimulateJob::~SimulateJob()
{
    SettleToggle(false);
}

void SimulateJob::SettleToggle(bool keep)
{
    if (m_toggle)
        m_doc.SettleResolutionToggle(std::move(m_toggle), keep);
}

void SimulateJob::Run(JobContext& context)
{
    m_started = true;
    try {
        m_worked = std::make_unique<rlfRelief>();
        rlfRelief& worked = *m_worked;
        // A block that cannot be decoded is reported as out of memory, with no worked copy left
        // for Apply to swap in.
        if (!worked.DecodeBlock(m_in.uncut)) {
            m_worked.reset();
            m_failure = LumoraResult::Failed(kOutOfMemoryText);
            return;
        }
        worked.SetThickness(m_in.thickness);
        const std::unique_ptr<mcProgress> progress = context.OpenProgress(LumoraDoc::kSimulatingText);
        std::optional<SimulationRelay> relay;
        // The relay exists only with a display; without one nothing reaches the shown preview
        // until Apply.
        if (m_in.display)
            relay.emplace(context, worked, *m_in.shown, *m_in.display);
        mcSimulationSetup setup;
        setup.display = relay ? &*relay : nullptr;
        setup.progress = progress.get();
        setup.options = m_in.options;
        m_ran = m_in.toolpath->Simulate(worked, m_in.material, setup);
        m_cancelled = progress && progress->IsCancelled();
        if (relay) {
            m_redrawAll = relay->RedrawAllAsked();
            m_messages = relay->Messages();
        }
    } catch (const std::bad_alloc&) {
        // Dropping the worked copy keeps Apply from swapping a half-made block into the preview.
        m_worked.reset();
        m_failure = LumoraResult::Failed(kOutOfMemoryText);
    }
}

LumoraResult SimulateJob::Apply()
{
    // Cancelled before the worker took it up: nothing was cut, and the preview stays as it was.
    if (!m_started && !m_in.ofCalculation) {
        SettleToggle(false);
        return LumoraResult::Cancelled();
    }
    // Reached once the worker has started, or for a calculation's cut, so the toggled resolution
    // is kept.
    SettleToggle(true);
    rlfRelief& shown = *m_in.shown;
    if (m_worked && !shown.SwapCells(*m_worked))
        m_failure = LumoraResult::Failed("The cut preview does not fit the preview block.");
    shown.Invalidate();
    if (m_redrawAll && m_in.display)
        m_in.display->RedrawAll();
    m_doc.Notify(kPreviewChanged);
    LumoraResult outcome = LumoraResult::Done();
    // A calculation's cut ends Done whatever happened; only the simulation's messages are carried
    // with it.
    if (!m_in.ofCalculation) {
        if (m_failure.status != LumoraStatus::Done)
            outcome = m_failure;
        else if (m_cancelled)
            outcome = LumoraResult::Cancelled();
        else if (!m_ran)
            outcome = LumoraResult::Failed("The toolpath cannot be cut into the preview.");
    }
    if (!m_messages.empty())
        outcome.message = outcome.message.empty() ? m_messages : outcome.message + "\n" + m_messages;
    return outcome;
}
