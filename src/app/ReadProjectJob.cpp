#include "app/ReadProjectJob.hpp"

#include "machining/mcProgress.hpp"

#include <new>

ReadProjectJob::ReadProjectJob(std::filesystem::path path, const v3dPreviewSettings& preview,
                               LumoraDoc* openDocument, Adopt adopt)
    : m_path(std::move(path))
    , m_adopt(std::move(adopt))
{
    if (openDocument)
        m_keepBusy.emplace(*openDocument);
    m_content.preview = preview;
}

ReadProjectJob::~ReadProjectJob() = default;

// The display stays until the project is applied: a Cancel pressed after the last part was read
// still leaves the open job as it was.
void ReadProjectJob::Run(JobContext& context)
{
    m_progress = context.OpenProgress(ProjectFile::kReadingText);
    try {
        m_read = ProjectFile::Read(m_path, m_content, m_progress.get());
    } catch (const std::bad_alloc&) {
        m_read = LumoraResult::Failed(kOutOfMemoryText);
    }
}

LumoraResult ReadProjectJob::Apply()
{
    if (m_progress && m_progress->IsCancelled())
        m_read = LumoraResult::Cancelled();
    m_progress.reset();
    // The document kept busy may be the one the project replaces.
    m_keepBusy.reset();
    if (!m_read)
        m_content = {};
    return m_adopt(m_path, std::move(m_read), std::move(m_content));
}
