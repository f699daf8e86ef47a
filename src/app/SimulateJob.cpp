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

SimulateJob::~SimulateJob() = default;

void SimulateJob::Run(JobContext& context)
{
    try {
        m_worked = std::make_unique<rlfRelief>();
        rlfRelief& worked = *m_worked;
        if (!worked.DecodeBlock(m_in.uncut)) {
            m_worked.reset();
            m_failure = LumoraResult::Failed(kOutOfMemoryText);
            return;
        }
        worked.SetThickness(m_in.thickness);
        const std::unique_ptr<mcProgress> progress = context.OpenProgress(LumoraDoc::kSimulatingText);
        std::optional<SimulationRelay> relay;
        if (m_in.display)
            relay.emplace(context, worked, *m_in.shown, *m_in.display);
        mcSimulationSetup setup;
        setup.display = relay ? &*relay : nullptr;
        setup.progress = progress.get();
        setup.options = m_in.options;
        m_ran = m_in.toolpath->Simulate(worked, m_in.material, setup);
        m_cancelled = progress && progress->IsCancelled();
        m_redrawAll = relay && relay->RedrawAllAsked();
    } catch (const std::bad_alloc&) {
        m_worked.reset();
        m_failure = LumoraResult::Failed(kOutOfMemoryText);
    }
}

LumoraResult SimulateJob::Apply()
{
    rlfRelief& shown = *m_in.shown;
    if (m_worked && !shown.SwapCells(*m_worked))
        m_failure = LumoraResult::Failed("The cut preview does not fit the preview block.");
    shown.Invalidate();
    if (m_redrawAll && m_in.display)
        m_in.display->RedrawAll();
    m_doc.Notify(kPreviewChanged);
    if (m_in.ofCalculation)
        return LumoraResult::Done();
    if (m_failure.status != LumoraStatus::Done)
        return m_failure;
    if (m_cancelled)
        return LumoraResult::Cancelled();
    if (!m_ran)
        return LumoraResult::Failed("The toolpath cannot be cut into the preview.");
    return LumoraResult::Done();
}
