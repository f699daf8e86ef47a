#include "app/OpenPictureJob.hpp"

#include "machining/mcProgress.hpp"


OpenPictureJob::OpenPictureJob(std::filesystem::path path, LumoraDoc* openDocument, Adopt adopt)
    : m_path(std::move(path))
    , m_adopt(std::move(adopt))
{
    if (openDocument)
        m_keepBusy.emplace(*openDocument);
    // A job cancelled before its work began has read nothing.
    m_opened.problem = PictureProblem::Cancelled;
}

OpenPictureJob::~OpenPictureJob() = default;

// A large picture takes a while to decode: the progress display follows the file as it is read, and
// its Cancel stops the reading. The display stays until the picture is applied: a Cancel pressed after
// the last row was read still leaves the open job as it was.
void OpenPictureJob::Run(JobContext& context)
{
    m_progress = context.OpenProgress(LumoraDoc::kOpeningPictureText);
    if (!m_progress) {
        m_opened = OpenPictureFile(m_path);
        return;
    }
    m_opened = OpenPictureFile(m_path, [this](double fractionRead) {
        m_progress->ReportPercent(static_cast<int>(fractionRead * 100.0));
        return !m_progress->IsCancelled();
    });
}

LumoraResult OpenPictureJob::Apply()
{
    if (m_progress && m_progress->IsCancelled()) {
        m_opened = OpenedPicture{};
        m_opened.problem = PictureProblem::Cancelled;
    }
    m_progress.reset();
    // The document kept busy may be the one the picture replaces.
    m_keepBusy.reset();
    return m_adopt(m_path, std::move(m_opened));
}
