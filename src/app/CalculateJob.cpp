#include "app/CalculateJob.hpp"

#include "geometry/MakeRasterLines.hpp"
#include "geometry/vdContourGroup.hpp"
#include "geometry/vdPackedPath.hpp"
#include "machining/mcContourGroupToolpath.hpp"
#include "machining/mcProgress.hpp"
#include "machining/mcReliefProjector.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolpathDepths.hpp"
#include "relief/ConvertPictureToRelief.hpp"
#include "relief/rlfRelief.hpp"
#include "util/utArchive.hpp"
#include "util/utUnits.hpp"

#include <new>
#include <span>

CalculateJob::CalculateJob(LumoraDoc& doc, Inputs inputs)
    : m_doc(doc)
    , m_busy(doc)
    , m_in(std::move(inputs))
{
}

CalculateJob::~CalculateJob() = default;

void CalculateJob::Run(JobContext& context)
{
    if (m_fromLivePreview) {
        m_outcome = LumoraResult::Done();
        return;
    }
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
        && !ConvertPictureToRelief(m_in.picture.get(), &relief, m_in.depth, m_in.invert, m_in.contrast, 10.0))
        return LumoraResult::Failed("The picture cannot be turned into depths.");

    const std::unique_ptr<mcProgress> progress = context.OpenProgress(LumoraDoc::kCalculatingText);
    if (LumoraResult made = MakeToolpath(m_in, relief, progress.get(), m_toolpath); !made)
        return made;
    if (!m_toolpathOnly) {
        // Carved, the picture relief lies flat under the preview.
        relief.Flatten(0.0f);
        m_flattenedRelief = std::move(worked);
    }
    return LumoraResult::Done();
}

LumoraResult CalculateJob::MakeToolpath(const Inputs& in, rlfRelief& relief, mcProgress* progress,
                                        std::unique_ptr<mcToolpath>& made)
{
    const utBox2D extent(utPoint2D(relief.OriginX(), relief.OriginY()),
                         utPoint2D(relief.OriginX() + relief.SizeX(), relief.OriginY() + relief.SizeY()));
    std::unique_ptr<vdContourGroup> lines = MakeCarvingRaster(extent, in.lineSpacing, in.angle, in.crossHatch);
    if (!lines)
        return LumoraResult::NothingToCarve();

    const mcTool& tool = *in.tool;
    mcReliefProjector projector;
    if (!projector.Init(&tool, &relief, in.inMM, progress))
        return LumoraResult::Invalid("The tool \"" + tool.Description() + "\" cannot carve this relief.");
    const double stepdown = mcConvertLength(tool.Data().passDepth, tool.InMM(), in.inMM);
    std::unique_ptr<vdContourGroup> projected = projector.ProjectLines(lines.get(), in.tolerance, in.clearance, stepdown);
    projector.Release();
    lines.reset();
    if (progress && progress->IsCancelled())
        return LumoraResult::Cancelled();
    if (!projected)
        return LumoraResult::NothingToCarve();

    auto toolpath = std::make_unique<mcContourGroupToolpath>(LumoraDoc::kToolpathName, tool.CopyInUnits(tool.InMM()),
                                                             mcToolpathDepths({0.0}), true, in.position,
                                                             projected.get(), in.material);
    if (toolpath->Moves().IsEmpty())
        return LumoraResult::NothingToCarve();
    made = std::move(toolpath);
    return LumoraResult::Done();
}

std::vector<std::uint8_t> CalculateJob::KeyOf(const Inputs& in)
{
    utArchive archive;
    // The tool by what cuts: kind, values and profile. A profile's identifier is new with every copy
    // of the tool, so the profile counts from its first element on.
    const mcTool& tool = *in.tool;
    archive.WriteInt32(static_cast<std::int32_t>(tool.Kind()));
    archive.WriteBool(tool.InMM());
    archive.WriteText(tool.Description());
    if (const vdPackedPath* profile = tool.Profile()) {
        archive.WriteDouble(profile->FirstZ());
        archive.WriteBytes(std::span(profile->Bytes()).subspan(vdPackedPath::kHeaderBytes));
    }
    // The archive writes through the classes' own Serialize, which also reads and so is not const.
    mcToolData data = tool.Data();
    mcMaterialBlock material = in.material;
    mcToolpathPosData position = in.position;
    data.Serialize(archive);
    material.Serialize(archive);
    position.Serialize(archive);
    archive.WriteDouble(in.depth);
    archive.WriteBool(in.invert);
    archive.WriteInt32(in.contrast);
    archive.WriteDouble(in.lineSpacing);
    archive.WriteDouble(in.angle);
    archive.WriteBool(in.crossHatch);
    archive.WriteDouble(in.tolerance);
    archive.WriteFloat(in.clearance);
    archive.WriteBool(in.inMM);
    archive.WriteFloat(in.reliefThickness);
    archive.WriteInt32(in.previewScale);
    archive.WriteUInt64(in.pictureRevision);
    return archive.StoredBytes();
}

void CalculateJob::UseLivePreview(LiveCarving carving)
{
    m_in.tool = std::move(carving.tool);
    m_toolpath = std::move(carving.toolpath);
    m_flattenedRelief = std::move(carving.flattenedRelief);
    m_fromLivePreview = true;
}

LumoraResult CalculateJob::Apply()
{
    if (!m_outcome)
        return m_outcome;
    if (m_toolpathOnly)
        return m_doc.AdoptToolpath(std::move(m_toolpath));
    // A live preview's block is cut already.
    return m_doc.AdoptCalculation(std::move(m_in.tool), std::move(m_toolpath), *m_flattenedRelief,
                                  m_in.simulate && !m_fromLivePreview,
                                  m_fromLivePreview ? Key() : std::vector<std::uint8_t>(), m_next);
}
