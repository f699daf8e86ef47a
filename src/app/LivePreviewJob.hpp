#pragma once

#include "app/CalculateJob.hpp"
#include "app/Job.hpp"
#include "app/LiveCarving.hpp"

#include <cstdint>
#include <memory>
#include <vector>

class LumoraDoc;
class mcProgress;
class rlfRelief;

// The carving as the parameters stand, cut into a preview while they are still being set: first on a
// picture reduced to at most kCoarseCells a side, shown as soon as it is cut, then at full resolution
// exactly as Calculate makes it. It does not keep the document busy; each result is shown only while
// the document still asks for a preview of the inputs it was made from. Replaced by a newer one, it is
// cancelled and nothing of it is shown.
class LivePreviewJob final : public Job {
public:
    static constexpr int kCoarseCells = 512;

    LivePreviewJob(LumoraDoc& doc, CalculateJob::Inputs inputs);
    ~LivePreviewJob() override;

    const std::vector<std::uint8_t>& Key() const { return m_key; }

    void Run(JobContext& context) override;
    LumoraResult Apply() override;

    // One stage's work: the relief, which holds the picture relief's cells, turned into depths from the
    // picture, the toolpath, and the preview block previewScale times as fine cut by it. The relief is
    // left flat as a calculation leaves it.
    struct Stage {
        std::unique_ptr<mcToolpath> toolpath;
        std::unique_ptr<rlfRelief> preview;
    };
    static LumoraResult CarveStage(const CalculateJob::Inputs& in, const Picture& picture, rlfRelief& relief,
                                   int previewScale, mcProgress* progress, Stage& stage);
    // The relief at most cells a side, each cell taking the one under its centre (the picture's
    // nearest-pixel reduction); null when it is that small already.
    static std::unique_ptr<rlfRelief> Reduced(const rlfRelief& relief, int cells);

private:
    LumoraResult Compute(JobContext& context);

    LumoraDoc& m_doc;
    CalculateJob::Inputs m_in;
    std::vector<std::uint8_t> m_key;
    LumoraResult m_outcome = LumoraResult::Cancelled();
    // Handed to the document on the owner's thread: the coarse preview while the full one is computed,
    // then the full one with what Calculate takes.
    std::unique_ptr<rlfRelief> m_coarsePreview;
    std::unique_ptr<rlfRelief> m_fullPreview;
    LiveCarving m_carving;
};
