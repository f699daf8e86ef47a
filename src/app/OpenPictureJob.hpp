#pragma once

#include "app/Job.hpp"
#include "app/LumoraDoc.hpp"
#include "relief/Picture.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class mcProgress;

// Opening a picture: the file is read and decoded by the job's work, with the progress display's
// Cancel; applied, the picture goes to whoever takes it (a new document). The document open meanwhile
// is kept busy, so that nothing changes it while it waits to be replaced.
class OpenPictureJob final : public Job {
public:
    // Takes the picture read from the path, or says why there is none (Cancelled, Failed).
    using Adopt = std::function<LumoraResult(const std::filesystem::path& path, OpenedPicture opened)>;

    OpenPictureJob(std::filesystem::path path, LumoraDoc* openDocument, Adopt adopt);
    ~OpenPictureJob() override;

    void Run(JobContext& context) override;
    LumoraResult Apply() override;

private:
    std::filesystem::path m_path;
    std::optional<LumoraDoc::BusyGuard> m_keepBusy;
    Adopt m_adopt;
    std::unique_ptr<mcProgress> m_progress;
    OpenedPicture m_opened;
};
