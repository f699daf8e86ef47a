#pragma once

#include "app/Job.hpp"
#include "app/LumoraDoc.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "post/mcConfigPostProcessor.hpp"

#include <filesystem>

class mcToolpath;
class utOutputSet;

// Writing the toolpath through a post-processor definition. The job and every move are checked
// before the first byte is written, so that a refusal leaves nothing behind, also on a pipe or a
// terminal; the file replaces its target only when it is complete, and a Cancel before that leaves
// the target as it was. The document is busy meanwhile, which keeps its toolpath as it is.
class SaveToolpathJob final : public Job {
public:
    struct Inputs {
        std::filesystem::path definition;
        std::filesystem::path output;
        // What the definition's path variables describe: the output, or another name (empty for an
        // output that is no file).
        std::filesystem::path describedPath;
        mcMaterialBlock material;
        // Told the definition's errors while the work runs: on the worker unless run here.
        mcPostErrorReporter report;
        bool replaceReadOnly = false;
        // With a set, the file replaces its target when the set is committed.
        utOutputSet* together = nullptr;
    };

    static constexpr const char* kSavingText = "Saving the toolpath";

    SaveToolpathJob(LumoraDoc& doc, Inputs inputs);
    ~SaveToolpathJob() override;

    void Run(JobContext& context) override;
    LumoraResult Apply() override { return m_written; }

private:
    LumoraResult Write(mcProgress* progress);

    LumoraDoc::BusyGuard m_busy;
    const mcToolpath& m_toolpath;
    Inputs m_in;
    // A job cancelled before its work began has written nothing.
    LumoraResult m_written = LumoraResult::Cancelled();
};
