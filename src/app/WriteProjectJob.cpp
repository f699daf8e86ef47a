/*
 * Runs a project save as a job. The constructor holds the document's busy guard and a snapshot
 * taken beforehand. Run writes the snapshot with a progress display, and Apply hands the path and
 * revision back to the document only when the write succeeded.
 */
#include "app/WriteProjectJob.hpp"

#include "machining/mcProgress.hpp"

#include <new>

WriteProjectJob::WriteProjectJob(LumoraDoc& doc, std::filesystem::path path, ProjectFile::Snapshot snapshot,
                                 std::uint64_t revision, bool replaceReadOnly, utOutputSet* together,
                                 std::function<void()> saved)
    : m_doc(doc)
    , m_busy(doc)
    , m_path(std::move(path))
    , m_snapshot(std::move(snapshot))
    , m_revision(revision)
    , m_replaceReadOnly(replaceReadOnly)
    , m_together(together)
    , m_saved(std::move(saved))
{
}

WriteProjectJob::~WriteProjectJob() = default;

void WriteProjectJob::Run(JobContext& context)
{
    const std::unique_ptr<mcProgress> progress = context.OpenProgress(ProjectFile::kWritingText);
    try {
        m_written = ProjectFile::Write(m_path, m_snapshot, m_replaceReadOnly, m_together, progress.get());
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes an ordinary failed result instead of escaping the job.
        m_written = LumoraResult::Failed(kOutOfMemoryText);
    }
    // The snapshot is released as soon as it is written, freeing its memory before Apply runs.
    m_snapshot = {};
}

LumoraResult WriteProjectJob::Apply()
{
    if (m_written) {
        m_doc.TakeSavedPath(m_path, m_revision);
        if (m_saved)
            m_saved();
    }
    return m_written;
}
