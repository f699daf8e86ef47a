#include "app/CalculateJob.hpp"

#include "geometry/MakeRasterLines.hpp"
#include "geometry/vdContourGroup.hpp"
#include "machining/mcContourGroupToolpath.hpp"
#include "machining/mcProgress.hpp"
#include "machining/mcReliefProjector.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolpathDepths.hpp"
#include "relief/ConvertPictureToRelief.hpp"
#include "relief/rlfRelief.hpp"
#include "util/utUnits.hpp"

#include <new>

CalculateJob::CalculateJob(LumoraDoc& doc, Inputs inputs)
    : m_doc(doc)
    , m_busy(doc)
    , m_in(std::move(inputs))
{
}

CalculateJob::~CalculateJob() = default;

void CalculateJob::Run(JobContext& context)
{
    try {
        m_outcome = Compute(context);
    } catch (const std::bad_alloc&) {
        m_outcome = LumoraResult::Failed(kOutOfMemoryText);
    }
    if (!m_outcome) {
        m_toolpath.reset();
        m_flattenedRelief.reset();
    }
}

LumoraResult CalculateJob::Compute(JobContext& context)
{
    auto worked = std::make_unique<rlfRelief>();
    rlfRelief& relief = *worked;
    if (!relief.DecodeBlock(m_in.relief))
        return LumoraResult::Failed(kOutOfMemoryText);
    relief.SetThickness(m_in.reliefThickness);
    if (!m_toolpathOnly
        && !ConvertPictureToRelief(&m_in.picture, &relief, m_in.depth, m_in.invert, m_in.contrast, 10.0))
        return LumoraResult::Failed("The picture cannot be turned into depths.");

    const utBox2D extent(utPoint2D(relief.OriginX(), relief.OriginY()),
                         utPoint2D(relief.OriginX() + relief.SizeX(), relief.OriginY() + relief.SizeY()));
    std::unique_ptr<vdContourGroup> lines = MakeCarvingRaster(extent, m_in.lineSpacing, m_in.angle, m_in.crossHatch);
    if (!lines)
        return LumoraResult::NothingToCarve();

    const std::unique_ptr<mcProgress> progress = context.OpenProgress(LumoraDoc::kCalculatingText);
    const mcTool& tool = *m_in.tool;
    mcReliefProjector projector;
    if (!projector.Init(&tool, &relief, m_in.inMM, progress.get()))
        return LumoraResult::Invalid("The tool \"" + tool.Description() + "\" cannot carve this relief.");
    const double stepdown = mcConvertLength(tool.Data().passDepth, tool.InMM(), m_in.inMM);
    std::unique_ptr<vdContourGroup> projected =
        projector.ProjectLines(lines.get(), m_in.tolerance, m_in.clearance, stepdown);
    projector.Release();
    lines.reset();
    if (progress && progress->IsCancelled())
        return LumoraResult::Cancelled();
    if (!projected)
        return LumoraResult::NothingToCarve();

    auto toolpath = std::make_unique<mcContourGroupToolpath>(LumoraDoc::kToolpathName, tool.CopyInUnits(tool.InMM()),
                                                             mcToolpathDepths({0.0}), true, m_in.position,
                                                             projected.get(), m_in.material);
    if (toolpath->Moves().IsEmpty())
        return LumoraResult::NothingToCarve();
    m_toolpath = std::move(toolpath);
    if (!m_toolpathOnly) {
        // Carved, the picture relief lies flat under the preview.
        relief.Flatten(0.0f);
        m_flattenedRelief = std::move(worked);
    }
    return LumoraResult::Done();
}

LumoraResult CalculateJob::Apply()
{
    if (!m_outcome)
        return m_outcome;
    if (m_toolpathOnly)
        return m_doc.AdoptToolpath(std::move(m_toolpath));
    return m_doc.AdoptCalculation(std::move(m_in.tool), std::move(m_toolpath), *m_flattenedRelief, m_in.simulate,
                                  m_next);
}
