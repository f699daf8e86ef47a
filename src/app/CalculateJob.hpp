#pragma once

#include "app/CarvingInputs.hpp"
#include "app/Job.hpp"
#include "app/LiveCarving.hpp"
#include "app/LumoraDoc.hpp"

#include <cstdint>
#include <memory>
#include <vector>

class mcProgress;
class mcToolpath;
class rlfRelief;

// The calculation: the picture turned into depths on a copy of the picture relief, the raster lines
// with the V-bit dropped onto it, and the toolpath; applied, the document takes the tool, the
// toolpath and the flattened relief, shows the preview block and goes on to the simulated cut.
class CalculateJob final : public Job {
public:
    // What the calculation is made from, copied from the document and the workspace.
    using Inputs = CarvingInputs;

    // The toolpath of the raster lines with the V-bit dropped onto the relief, which holds the depths.
    static LumoraResult MakeToolpath(const Inputs& in, rlfRelief& relief, mcProgress* progress,
                                     std::unique_ptr<mcToolpath>& toolpath);
    // Everything the result depends on besides the picture's pixels and the relief's cells, as bytes:
    // two calculations with the same key make the same toolpath and preview.
    static std::vector<std::uint8_t> KeyOf(const Inputs& in);

    CalculateJob(LumoraDoc& doc, Inputs inputs);
    ~CalculateJob() override;

    std::vector<std::uint8_t> Key() const { return KeyOf(m_in); }

    void Run(JobContext& context) override;
    // Without a toolpath the document stays as it was.
    LumoraResult Apply() override;
    std::unique_ptr<Job> TakeNext() override { return std::move(m_next); }

    // Only the toolpath, from the relief as it is: no depths are made, and applied the job changes
    // nothing but the toolpath.
    void MakeToolpathOnly() { m_toolpathOnly = true; }
    // Takes a finished live preview made from the same inputs in place of computing: applied, the
    // document keeps the preview already cut.
    void UseLivePreview(LiveCarving carving);

private:
    LumoraResult Compute(JobContext& context);

    LumoraDoc& m_doc;
    LumoraDoc::BusyGuard m_busy;
    Inputs m_in;
    bool m_toolpathOnly = false;
    bool m_fromLivePreview = false;
    // Cancelled until Run says otherwise: a job cancelled before the worker took it up never ran.
    LumoraResult m_outcome = LumoraResult::Cancelled();
    std::unique_ptr<mcToolpath> m_toolpath;
    // The picture relief as the carving leaves it, handed to the document when the job is applied.
    std::unique_ptr<rlfRelief> m_flattenedRelief;
    std::unique_ptr<Job> m_next;
};
