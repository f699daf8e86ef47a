/*
 * Computes the live carving preview on a job thread. Run calls Compute, and any out-of-memory
 * error becomes a failed outcome. Compute decodes the relief from the inputs. If the relief is
 * larger than kCoarseCells on a side, it first carves a coarse stage on a reduced copy and posts
 * that preview to the document. It then carves the full stage and keeps the preview together with
 * the tool, the toolpath and the flattened relief as a LiveCarving. Apply later hands those to the
 * document only if the outcome succeeded; a failed Run has already dropped them.
 */
#include "app/LivePreviewJob.hpp"

#include "app/LumoraDoc.hpp"
#include "machining/mcProgress.hpp"
#include "machining/mcSimulationPostProcessor.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolpath.hpp"
#include "relief/ConvertPictureToRelief.hpp"
#include "relief/rlfRelief.hpp"

#include <algorithm>
#include <new>
#include <optional>

LiveCarving::LiveCarving() = default;
LiveCarving::~LiveCarving() = default;
LiveCarving::LiveCarving(LiveCarving&&) noexcept = default;
LiveCarving& LiveCarving::operator=(LiveCarving&&) noexcept = default;

namespace {

// The index of the old cell under the centre of new cell i, as the picture's reduction takes it.
int SourceIndex(int i, int oldSize, int newSize)
{
    // The centre of new cell i lies at (i + 0.5) * oldSize / newSize, floored here in integers;
    // the 64-bit product keeps 2 * i * oldSize from overflowing. For example, oldSize 1000 and
    // newSize 512 map i = 0 to 1000 / 1024 = 0 and i = 511 to 1023000 / 1024 = 999.
    return static_cast<int>((2 * std::int64_t{i} + 1) * oldSize / (2 * std::int64_t{newSize}));
}

} // namespace

LivePreviewJob::LivePreviewJob(LumoraDoc& doc, CalculateJob::Inputs inputs)
    : m_doc(doc)
    , m_in(std::move(inputs))
    , m_key(CalculateJob::KeyOf(m_in))
{
}

LivePreviewJob::~LivePreviewJob() = default;

std::unique_ptr<rlfRelief> LivePreviewJob::Reduced(const rlfRelief& relief, int cells)
{
    // For example, a 400 x 300 relief with cells 512 gives null, so Compute carves the full stage
    // only.
    if (relief.Nx() <= cells && relief.Ny() <= cells)
        return nullptr;
    // The longer side takes the cells, the other keeps the aspect.
    const double scale = static_cast<double>(cells) / std::max(relief.Nx(), relief.Ny());
    const int nx = std::max(1, static_cast<int>(relief.Nx() * scale));
    const int ny = std::max(1, static_cast<int>(relief.Ny() * scale));
    auto reduced = std::make_unique<rlfRelief>();
    // The extent stays the same and only the cell count drops, so each cell covers more area. A
    // failed Init is thrown as out of memory for Run to catch.
    if (!reduced->Init(nx, ny, relief.SizeX(), relief.SizeY()))
        throw std::bad_alloc();
    reduced->SetOrigin(relief.OriginX(), relief.OriginY());
    reduced->SetZOffset(relief.ZOffset());
    reduced->SetThickness(relief.Thickness());
    // A single row buffer is reused for every row of the reduced relief.
    std::vector<float> row(static_cast<std::size_t>(nx));
    for (int y = 0; y < ny; ++y) {
        const int sourceRow = SourceIndex(y, relief.Ny(), ny);
        for (int x = 0; x < nx; ++x)
            row[x] = relief.GetCell(SourceIndex(x, relief.Nx(), nx), sourceRow);
        reduced->SetRow(y, row);
    }
    return reduced;
}

LumoraResult LivePreviewJob::CarveStage(const CalculateJob::Inputs& in, const Picture& picture, rlfRelief& relief,
                                        int previewScale, mcProgress* progress, Stage& stage)
{
    // The picture's depths overwrite the relief's cells, so the picture must match the relief's
    // cell counts.
    if (!ConvertPictureToRelief(&picture, &relief, in.depth, in.invert, in.contrast, 10.0))
        return LumoraResult::Failed("The picture cannot be turned into depths.");
    if (LumoraResult made = CalculateJob::MakeToolpath(in, relief, progress, stage.toolpath); !made)
        return made;
    // The relief is flattened only after the toolpath has been made from its depths.
    relief.Flatten(0.0f);

    // The block as the document makes it for the simulated cut: the relief's extent, uncut.
    auto preview = std::make_unique<rlfRelief>();
    // previewScale multiplies the cell counts over the same extent. The coarse stage passes 1 and
    // the full stage passes the inputs' scale.
    if (!preview->Init(previewScale * relief.Nx(), previewScale * relief.Ny(), relief.SizeX(), relief.SizeY()))
        throw std::bad_alloc();
    preview->SetOrigin(relief.OriginX(), relief.OriginY());
    preview->SetZOffset(relief.ZOffset());
    const auto thickness = static_cast<float>(in.material.Thickness());
    // With the Z origin on the surface, the uncut top sits at 0 and the thickness is set
    // separately. Otherwise the top sits at the thickness.
    if (in.material.ZOriginOnSurface()) {
        preview->Fill(0.0f, false);
        preview->SetThickness(thickness);
    } else {
        preview->Fill(thickness, false);
    }
    mcSimulationSetup setup;
    setup.progress = progress;
    // A failed simulation is reported as cancelled when the progress was cancelled, and as failed
    // otherwise.
    if (!stage.toolpath->Simulate(*preview, in.material, setup))
        return progress && progress->IsCancelled() ? LumoraResult::Cancelled()
                                                   : LumoraResult::Failed("The toolpath cannot be cut into the preview.");
    // Cancellation is checked again after a successful simulation, so that a preview cut after
    // Cancel is not kept.
    if (progress && progress->IsCancelled())
        return LumoraResult::Cancelled();
    // The preview enters the stage only on success.
    stage.preview = std::move(preview);
    return LumoraResult::Done();
}

void LivePreviewJob::Run(JobContext& context)
{
    try {
        // Out-of-memory errors thrown by Reduced, CarveStage or the picture resampling all end up
        // here.
        m_outcome = Compute(context);
    } catch (const std::bad_alloc&) {
        m_outcome = LumoraResult::Failed(kOutOfMemoryText);
    }
    // On any failure or cancellation the full preview and the carving are dropped, so nothing
    // partial reaches the document. m_outcome stays Cancelled until Compute returns.
    if (!m_outcome) {
        m_fullPreview.reset();
        m_carving = LiveCarving();
    }
}

LumoraResult LivePreviewJob::Compute(JobContext& context)
{
    auto relief = std::make_unique<rlfRelief>();
    // A block that cannot be decoded is reported with the out-of-memory text.
    if (!relief->DecodeBlock(m_in.relief))
        return LumoraResult::Failed(kOutOfMemoryText);
    relief->SetThickness(m_in.reliefThickness);
    // Its progress display is never shown: it carries the job's Cancel.
    const std::unique_ptr<mcProgress> progress = context.OpenProgress(LumoraDoc::kCalculatingText);

    if (std::unique_ptr<rlfRelief> coarse = Reduced(*relief, kCoarseCells)) {
        // The picture is resampled to the coarse relief's cell counts, as the picture-to-depth
        // conversion needs.
        std::optional<Picture> picture = m_in.picture->ResampledNearest(coarse->Nx(), coarse->Ny());
        if (!picture)
            throw std::bad_alloc();
        Stage stage;
        // A coarse preview is as fine as its relief: it is shown only until the full one is there.
        if (LumoraResult carved = CarveStage(m_in, *picture, *coarse, 1, progress.get(), stage); !carved)
            return carved;
        // The preview is held in a member so that the posted call, which runs on the owner's
        // thread, can move it into the document.
        m_coarsePreview = std::move(stage.preview);
        context.PostToOwner([this] { m_doc.ShowLivePreview(m_key, std::move(m_coarsePreview), true); });
    }

    // The full stage uses the original picture and the decoded relief at the inputs' preview
    // scale.
    Stage stage;
    if (LumoraResult carved = CarveStage(m_in, *m_in.picture, *relief, m_in.previewScale, progress.get(), stage);
        !carved)
        return carved;
    m_fullPreview = std::move(stage.preview);
    m_carving.key = m_key;
    // The tool is moved out of the inputs, which leaves m_in.tool empty from here on.
    m_carving.tool = std::move(m_in.tool);
    m_carving.toolpath = std::move(stage.toolpath);
    m_carving.flattenedRelief = std::move(relief);
    return LumoraResult::Done();
}

LumoraResult LivePreviewJob::Apply()
{
    // A failed or cancelled outcome is returned without touching the document.
    if (!m_outcome)
        return m_outcome;
    return m_doc.AdoptLivePreview(std::move(m_fullPreview), std::move(m_carving));
}
