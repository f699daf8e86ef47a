#pragma once

#include "app/Job.hpp"
#include "app/LumoraDoc.hpp"
#include "app/ProjectFile.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>

class utOutputSet;

// Saving the project: what the file holds was taken from the document when the job was made; the
// work writes it, with the progress display's Cancel until the file is put in place. Applied after a
// save, the document takes the path, and counts as saved unless it changed since it was taken. The
// document is busy meanwhile.
class WriteProjectJob final : public Job {
public:
    // saved runs once the project is written, before the outcome is told.
    WriteProjectJob(LumoraDoc& doc, std::filesystem::path path, ProjectFile::Snapshot snapshot,
                    std::uint64_t revision, bool replaceReadOnly, utOutputSet* together,
                    std::function<void()> saved);
    ~WriteProjectJob() override;

    void Run(JobContext& context) override;
    LumoraResult Apply() override;

private:
    LumoraDoc& m_doc;
    LumoraDoc::BusyGuard m_busy;
    std::filesystem::path m_path;
    ProjectFile::Snapshot m_snapshot;
    std::uint64_t m_revision;
    bool m_replaceReadOnly;
    utOutputSet* m_together;
    std::function<void()> m_saved;
    // A job cancelled before its work began has written nothing.
    LumoraResult m_written = LumoraResult::Cancelled();
};
