#pragma once

#include "app/Job.hpp"
#include "app/LumoraResult.hpp"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Runs the document's long jobs on one worker thread, so that the thread that owns the document (the
// window's) stays free to repaint and take input. Progress, updates and the end of a job come back to
// the owner's thread as queued calls, where the job is applied to the document; a job cancelled by a
// newer one is dropped, never applied. Made, used and destroyed on the owner's thread, which must run
// an event loop for any job to end.
class JobRunner final : public QObject {
    Q_OBJECT

public:
    enum class State {
        Idle,       // no job has run yet, or the last one was dropped
        Running,    // a job runs, or waits to be applied
        Cancelling, // Cancel was pressed; the job stops at its next check and applies what it keeps
        Done,       // the last job was applied; LastResult tells how it ended (Cancelled included)
        Failed,     // the last job was applied and failed; LastResult says why
    };
    Q_ENUM(State)

    JobRunner();
    // Cancels the job that runs, waits for the worker to stop and drops the job.
    ~JobRunner() override;
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Whether a job's progress reaches the progress display (ProgressOpened, ProgressMoved), or only
    // its cancel token works: for work the user did not ask for by a command, such as a live preview.
    enum class Display { Progress, Quiet };

    // Starts the job on the worker; one that runs meanwhile is cancelled and dropped.
    void Start(std::unique_ptr<Job> job, Display display = Display::Progress);
    // The job that runs stops at its next check, then applies what a cancelled job keeps.
    void Cancel();
    // Cancels the job that runs and waits until the worker has let go of it; the job is dropped.
    void CancelAndWait();

    State CurrentState() const { return m_state; }
    bool IsActive() const { return m_state == State::Running || m_state == State::Cancelling; }
    // The number of the job last given to Start, the jobs that continue it included: Finished is heard
    // for this one only, as a job replaced by a newer one never finishes.
    std::uint64_t CurrentRun() const { return m_run; }
    // How the last job applied ended.
    const LumoraResult& LastResult() const { return m_lastResult; }

    // Runs the job and the jobs that continue it on this thread, applying each, and answers the last
    // one's result.
    static LumoraResult RunHere(std::unique_ptr<Job> job, JobContext& context);
    // The same, but once the job is applied with success beside runs on this thread while the job that
    // continues it (the simulated cut after the toolpath) runs on a thread of its own; that job's
    // progress is shown through context once beside is done, and it is applied after both. Its updates
    // run here after its work. Beside's false cancels it.
    static LumoraResult RunHereBeside(std::unique_ptr<Job> job, JobContext& context,
                                      const std::function<bool()>& beside);

Q_SIGNALS:
    void StateChanged(JobRunner::State state);
    // The job opened its progress display showing text, showed a new percentage, closed it.
    void ProgressOpened(const QString& text);
    void ProgressMoved(int percent);
    void ProgressClosed();
    // The job and all that continue it were applied (or failed before); LastResult holds the outcome.
    void Finished();

private:
    class BesideContext;
    class WorkerContext;
    class WorkerProgress;
    class QuietProgress;
    // One run of one job: shared by the owner's thread and the worker while the job runs.
    struct Ticket;

    void WorkerLoop();
    void Enqueue(std::unique_ptr<Job> job, Display display);
    // On the owner's thread once the worker is done with the ticket.
    void Completed(std::uint64_t id);
    // Runs on the owner's thread what the worker posted, unless its ticket is no longer the current one.
    void PostFor(std::uint64_t id, std::function<void()> call);
    bool IsCurrent(std::uint64_t id) const;
    void DropCurrent();
    void SetState(State state);
    void CloseProgress();

    State m_state = State::Idle;
    LumoraResult m_lastResult;
    bool m_progressOpen = false;

    // Owner's thread only.
    std::shared_ptr<Ticket> m_current;
    std::unique_ptr<Job> m_currentJob;
    // Jobs replaced while the worker still held them, destroyed once it lets go.
    std::vector<std::pair<std::shared_ptr<Ticket>, std::unique_ptr<Job>>> m_retired;
    std::uint64_t m_nextId = 1;
    std::uint64_t m_run = 0;

    // Shared with the worker, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::shared_ptr<Ticket> m_pending;
    bool m_workerBusy = false;
    bool m_stopping = false;
    std::thread m_worker;
};
