#pragma once

#include "app/LumoraResult.hpp"

#include <functional>
#include <memory>
#include <string_view>

class mcProgress;

// What a job's work sees of the program around it while it runs, on the worker thread or, run
// synchronously, on the thread that owns the document.
class JobContext {
public:
    virtual ~JobContext() = default;

    // A progress display showing text until the answer is destroyed; null for none. Its Cancel is
    // the job's.
    virtual std::unique_ptr<mcProgress> OpenProgress(std::string_view text) = 0;
    // Runs update on the document's thread: later, in order, or at once when the job runs there. An
    // update of a job that was replaced or dropped meanwhile is not run.
    virtual void PostToOwner(std::function<void()> update) = 0;
};

// One long operation on the document, in two halves: Run computes on a snapshot of its inputs taken
// when the job was made, touching nothing the document's thread uses; Apply, on the document's
// thread, puts the outcome into the document. A job is made, applied or dropped, and destroyed on the
// document's thread.
class Job {
public:
    virtual ~Job() = default;

    virtual void Run(JobContext& context) = 0;
    // After Run, unless the job was replaced by a newer one; a job cancelled by the user applies what
    // it may keep (a preview cut part way) and says Cancelled.
    virtual LumoraResult Apply() = 0;
    // The job that continues this one once it is applied (the simulated cut after the toolpath), if any.
    virtual std::unique_ptr<Job> TakeNext() { return nullptr; }

protected:
    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
};
