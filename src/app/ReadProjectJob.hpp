#pragma once

#include "app/Job.hpp"
#include "app/LumoraDoc.hpp"
#include "app/ProjectFile.hpp"

#include <filesystem>
#include <memory>
#include <optional>

class mcProgress;

// Opening a project: the file is read and decoded by the job's work, with the progress display's
// Cancel; applied, what was read goes to whoever takes it (a new document). The document open
// meanwhile is kept busy, so that nothing changes it while it waits to be replaced.
class ReadProjectJob final : public Job {
public:
    // Takes the content read from the path when read is Done; otherwise says why there is none
    // (Cancelled, Failed).
    using Adopt = LumoraDoc::AdoptProjectContent;

    // The preview settings are those the project's own are read over.
    ReadProjectJob(std::filesystem::path path, const v3dPreviewSettings& preview, LumoraDoc* openDocument,
                   Adopt adopt);
    ~ReadProjectJob() override;

    void Run(JobContext& context) override;
    LumoraResult Apply() override;

private:
    std::filesystem::path m_path;
    std::optional<LumoraDoc::BusyGuard> m_keepBusy;
    Adopt m_adopt;
    std::unique_ptr<mcProgress> m_progress;
    ProjectFile::Content m_content;
    // A job cancelled before its work began has read nothing.
    LumoraResult m_read = LumoraResult::Cancelled();
};
