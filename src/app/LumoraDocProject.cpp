// The document's side of the project file: what it gives to be written and what it takes once read.
#include "app/LumoraDoc.hpp"

#include "app/ReadProjectJob.hpp"
#include "app/WriteProjectJob.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolpath.hpp"
#include "relief/rlfRelief.hpp"
#include "util/utReplacingFile.hpp"

#include <new>

// Uses the same job the desktop program runs, but runs it on this thread. Its adopt step hands a
// successful read to AdoptProject and passes a failed outcome through unchanged.
LumoraResult LumoraDoc::ReadProject(const std::filesystem::path& path)
{
    std::unique_ptr<Job> job;
    // A refusal is told by the job staying null, not by the result; a Done result always comes
    // with a job.
    if (LumoraResult refused = MakeReadProjectJob(
            path,
            [this](const std::filesystem::path& read, LumoraResult outcome, ProjectFile::Content content) {
                return outcome ? AdoptProject(read, std::move(content)) : outcome;
            },
            job);
        !job)
        return refused;
    return RunHere(std::move(job));
}

LumoraResult LumoraDoc::MakeReadProjectJob(const std::filesystem::path& path, AdoptProjectContent adopt,
                                           std::unique_ptr<Job>& job)
{
    // Cleared first, so every refusal below leaves the caller with a null job.
    job.reset();
    if (IsBusy())
        return LumoraResult::Busy();
    // A document that already has a picture relief refuses any project.
    if (path.empty() || m_relief)
        return LumoraResult::Failed("Cannot read the project \"" + path.string()
                                    + "\": a project opens only into an empty document.");
    job = std::make_unique<ReadProjectJob>(path, m_workspace.preview, this, std::move(adopt));
    return LumoraResult::Done();
}

// Repeats the busy and emptiness checks, because the read runs as a job after MakeReadProjectJob
// checked. Content lacking a relief or picture is refused here as well.
LumoraResult LumoraDoc::AdoptProject(const std::filesystem::path& path, ProjectFile::Content content)
{
    if (IsBusy())
        return LumoraResult::Busy();
    if (m_relief || !content.relief || !content.picture)
        return LumoraResult::Failed("Cannot read the project \"" + path.string()
                                    + "\": a project opens only into an empty document.");
    // The adjusted picture first: a project that cannot be shown leaves the document as it was.
    std::shared_ptr<const Picture> adjusted;
    // Identity adjustments leave the adjusted picture null. An empty result from Apply counts as
    // out of memory and is returned before any member is touched.
    if (!content.adjustments.IsIdentity()) {
        std::optional<Picture> made = content.adjustments.Apply(*content.picture);
        if (!made)
            return LumoraResult::Failed(kOutOfMemoryText);
        adjusted = std::make_shared<const Picture>(std::move(*made));
    }
    // From here on nothing can fail, so the document takes the project whole.
    m_workspace.material = content.material;
    m_workspace.preview = content.preview;
    m_workspace.carving = std::move(content.carving);
    m_pictureWidth = content.pictureWidth;
    m_pictureHeight = content.pictureHeight;
    m_sizeConfirmed = content.sizeConfirmed;
    m_tool = std::move(content.tool);
    m_adjustedPicture = std::move(adjusted);
    m_adjustments = content.adjustments;
    // Stops any encoding of the previous picture before the picture is replaced.
    m_pictureEncoder.Stop();
    m_picture = std::move(content.picture);
    // PNG bytes read with the project are kept as they are; without them, the new picture is
    // encoded again.
    KeepOrEncodePicture(std::move(content.picturePng));
    m_relief = std::move(content.relief);
    AttachPictureToRelief();
    m_toolpath = std::move(content.toolpath);
    Show(Shown::PictureRelief);
    m_path = path;
    Notify(kPictureChanged | kToolpathChanged | kSizeConfirmedChanged);
    // A project just read counts as unmodified.
    SetModified(false);
    m_host.ShowPlanView();
    m_host.ShowPlanView();
    return LumoraResult::Done();
}

// Same pattern as ReadProject: a null job means refused, otherwise the job runs on this thread.
LumoraResult LumoraDoc::WriteProject(const std::filesystem::path& path, bool replaceReadOnly, utOutputSet* together)
{
    std::unique_ptr<Job> job;
    if (LumoraResult refused = MakeWriteProjectJob(path, replaceReadOnly, together, {}, job); !job)
        return refused;
    return RunHere(std::move(job));
}

LumoraResult LumoraDoc::MakeWriteProjectJob(const std::filesystem::path& path, bool replaceReadOnly,
                                            utOutputSet* together, std::function<void()> saved,
                                            std::unique_ptr<Job>& job)
{
    job.reset();
    if (IsBusyForSaving())
        return LumoraResult::Busy();
    // A read-only target is refused unless the caller allows replacing it.
    if (!replaceReadOnly && utIsReadOnlyFile(path))
        return LumoraResult::ReadOnlyFile(path.string());
    const LumoraResult unwritable = LumoraResult::Failed("Cannot write the project \"" + path.string() + "\".");
    if (!m_relief || !m_picture)
        return unwritable;
    try {
        // The snapshot holds the state as of this call; no snapshot means out of memory.
        std::optional<ProjectFile::Snapshot> snapshot = ProjectFile::Take({m_pictureWidth, m_pictureHeight,
                                                                           m_sizeConfirmed, m_workspace.material,
                                                                           m_workspace.preview, m_workspace.carving,
                                                                           m_tool.get(), *m_relief, m_toolpath.get(),
                                                                           m_adjustments});
        if (!snapshot)
            return LumoraResult::Failed(kOutOfMemoryText);
        // The picture's PNG form is waited for by the work, not here; made from now on when it was not
        // made ahead, and kept for the next save.
        if (!m_pictureEncoder.Share().valid())
            m_pictureEncoder.Start(*m_picture, true);
        snapshot->png = m_pictureEncoder.Share();
        // With no PNG under way, the picture itself goes to the job.
        if (!snapshot->png.valid())
            snapshot->picture = m_picture;
        // The revision travels with the job and comes back through TakeSavedPath.
        job = std::make_unique<WriteProjectJob>(*this, path, std::move(*snapshot), m_revision, replaceReadOnly,
                                                together, std::move(saved));
        return LumoraResult::Done();
    } catch (const std::bad_alloc&) {
        return LumoraResult::Failed(kOutOfMemoryText);
    }
}

// When no bytes are given, m_picture must be set, since it is dereferenced.
void LumoraDoc::KeepOrEncodePicture(std::optional<std::vector<std::uint8_t>> png)
{
    if (png)
        m_pictureEncoder.Keep(std::move(*png));
    else
        m_pictureEncoder.Start(*m_picture, m_encodesPictureAhead);
}

// The path is taken either way. For example, a write that starts at revision 5 while an edit
// raises the document to 6 leaves it modified; Notify still updates the title.
void LumoraDoc::TakeSavedPath(const std::filesystem::path& path, std::uint64_t revision)
{
    m_path = path;
    // A change made while the file was written is not in it: the document stays modified, under the
    // new path its title names.
    if (revision == m_revision)
        SetModified(false);
    else
        Notify(kModifiedChanged);
}
