/*
 * Runs jobs on one worker thread: Start drops the current ticket, Enqueue hands a new Ticket to
 * the worker through m_pending under m_mutex, WorkerLoop calls the job's Run and then queues
 * Completed on the owner's thread, which applies the job and enqueues any continuation. The
 * ticket's id decides, when a queued call arrives, whether progress and updates still belong to
 * the current job (PostFor, IsCurrent). Jobs replaced while the worker holds them wait in
 * m_retired until their Completed arrives. RunHere and RunHereBeside run jobs synchronously
 * without the worker.
 */
#include "app/JobRunner.hpp"

#include "machining/mcProgress.hpp"

#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

struct JobRunner::Ticket {
    Ticket(std::uint64_t ticketId, Job& ticketJob, Display ticketDisplay)
        : id(ticketId)
        , job(ticketJob)
        , display(ticketDisplay)
    {
    }

    // Unique per runner, so a late queued call for an older run can be told apart from the current
    // one.
    const std::uint64_t id;
    // Not owned: m_currentJob or an m_retired entry keeps the job alive until Completed for this
    // id has run.
    Job& job;
    const Display display;
    // Atomic because the owner's thread sets it while the worker's progress reads it.
    std::atomic<bool> cancelled{false};
    // Set by the worker when Run threw: the job is then not applied.
    std::optional<LumoraResult> failure;
};

// The progress of a job on the worker: every change goes to the owner's thread as a queued call.
class JobRunner::WorkerProgress final : public mcProgress {
public:
    WorkerProgress(JobRunner& runner, std::shared_ptr<Ticket> ticket, QString text)
        : m_runner(runner)
        , m_ticket(std::move(ticket))
    {
        // Captures the runner, not this, because the progress object may be destroyed before the
        // queued call runs; a stale ticket's opening is never shown.
        m_runner.PostFor(m_ticket->id, [&runner = m_runner, text = std::move(text)] {
            runner.m_progressOpen = true;
            Q_EMIT runner.ProgressOpened(text);
        });
    }
    ~WorkerProgress() override
    {
        // Closing is posted like the opening; for a replaced ticket it is dropped, as Start has
        // already closed the display.
        m_runner.PostFor(m_ticket->id, [&runner = m_runner] { runner.CloseProgress(); });
    }
    WorkerProgress(const WorkerProgress&) = delete;
    WorkerProgress& operator=(const WorkerProgress&) = delete;

    void ReportPercent(int percent) override
    {
        percent = std::clamp(percent, 0, 100);
        // Unchanged percentages post nothing; m_shown starts at -1 so the first report, even 0,
        // goes through.
        if (percent == m_shown)
            return;
        m_shown = percent;
        m_runner.PostFor(m_ticket->id, [&runner = m_runner, percent] { Q_EMIT runner.ProgressMoved(percent); });
    }
    bool IsCancelled() const override { return m_ticket->cancelled.load(); }

private:
    JobRunner& m_runner;
    std::shared_ptr<Ticket> m_ticket;
    int m_shown = -1;
};

// The progress of a quiet job: nothing is shown, only Cancel is answered.
class JobRunner::QuietProgress final : public mcProgress {
public:
    explicit QuietProgress(std::shared_ptr<Ticket> ticket) : m_ticket(std::move(ticket)) {}

    void ReportPercent(int) override {}
    bool IsCancelled() const override { return m_ticket->cancelled.load(); }

private:
    std::shared_ptr<Ticket> m_ticket;
};

class JobRunner::WorkerContext final : public JobContext {
public:
    WorkerContext(JobRunner& runner, std::shared_ptr<Ticket> ticket)
        : m_runner(runner)
        , m_ticket(std::move(ticket))
    {
    }

    std::unique_ptr<mcProgress> OpenProgress(std::string_view text) override
    {
        // A quiet job posts nothing to the owner's thread; only its cancel flag is read.
        if (m_ticket->display == Display::Quiet)
            return std::make_unique<QuietProgress>(m_ticket);
        return std::make_unique<WorkerProgress>(m_runner, m_ticket,
                                                QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    void PostToOwner(std::function<void()> update) override { m_runner.PostFor(m_ticket->id, std::move(update)); }

private:
    JobRunner& m_runner;
    std::shared_ptr<Ticket> m_ticket;
};

// What a job run beside other work sees: its progress and updates are kept, for the owner's thread to
// show and to run once that work is done.
class JobRunner::BesideContext final : public JobContext {
public:
    std::unique_ptr<mcProgress> OpenProgress(std::string_view text) override
    {
        const std::lock_guard lock(m_mutex);
        m_text = text;
        // Every opening bumps the count, so Follow opens a new display even when the text repeats.
        ++m_opened;
        m_percent = 0;
        return std::make_unique<Progress>(*this);
    }
    void PostToOwner(std::function<void()> update) override
    {
        const std::lock_guard lock(m_mutex);
        // Kept rather than run: RunPosted runs them on the caller's thread after the work is done.
        m_posted.push_back(std::move(update));
    }

    void Cancel() { m_cancelled = true; }
    // Until the work is done: its progress shown through owner, whose Cancel is passed on.
    void Follow(JobContext& owner, const std::future<void>& done)
    {
        std::unique_ptr<mcProgress> shown;
        int shownOpening = 0;
        // Polls every 40 ms; the caller's context opens displays only here, on the caller's
        // thread.
        while (done.wait_for(std::chrono::milliseconds(40)) != std::future_status::ready) {
            std::string text;
            int opened = 0;
            {
                const std::lock_guard lock(m_mutex);
                text = m_text;
                opened = m_opened;
            }
            if (opened != shownOpening) {
                // The old display goes before the new one opens.
                shown.reset();
                shown = owner.OpenProgress(text);
                shownOpening = opened;
            }
            if (shown) {
                // m_percent is atomic, read outside the lock.
                shown->ReportPercent(m_percent);
                if (shown->IsCancelled())
                    Cancel();
            }
        }
        // One last report after the work ends, so the final percentage is shown.
        if (shown)
            shown->ReportPercent(m_percent);
    }
    void RunPosted()
    {
        // Called only after the work's future is done, so nothing pushes to m_posted meanwhile and
        // no lock is taken.
        for (const std::function<void()>& update : m_posted)
            update();
        m_posted.clear();
    }

private:
    class Progress final : public mcProgress {
    public:
        explicit Progress(BesideContext& context) : m_context(context) {}
        void ReportPercent(int percent) override { m_context.m_percent = std::clamp(percent, 0, 100); }
        bool IsCancelled() const override { return m_context.m_cancelled; }

    private:
        BesideContext& m_context;
    };

    std::mutex m_mutex;
    std::string m_text;
    int m_opened = 0;
    std::vector<std::function<void()>> m_posted;
    std::atomic<int> m_percent{0};
    std::atomic<bool> m_cancelled{false};
};

// m_worker is declared last, so the mutex, condition variables and flags it uses exist before the
// thread starts.
JobRunner::JobRunner()
    : m_worker([this] { WorkerLoop(); })
{
}

JobRunner::~JobRunner()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        // A pending job is dropped; one already running is cancelled and finishes its Run before
        // the worker sees m_stopping.
        m_pending.reset();
        if (m_current)
            m_current->cancelled = true;
    }
    m_wake.notify_all();
    m_worker.join();
    // Jobs are destroyed only after join, when the worker can no longer touch them.
    m_currentJob.reset();
    m_current.reset();
    m_retired.clear();
}

LumoraResult JobRunner::RunHere(std::unique_ptr<Job> job, JobContext& context)
{
    LumoraResult result;
    // Each job is applied before its continuation is taken, whatever its result; a null job
    // answers a default result.
    while (job) {
        job->Run(context);
        result = job->Apply();
        job = job->TakeNext();
    }
    return result;
}

LumoraResult JobRunner::RunHereBeside(std::unique_ptr<Job> job, JobContext& context,
                                      const std::function<bool()>& beside)
{
    job->Run(context);
    const LumoraResult applied = job->Apply();
    std::unique_ptr<Job> next = job->TakeNext();
    // The first job is gone before beside runs.
    job.reset();
    if (!applied)
        return applied;
    if (!next) {
        beside();
        return applied;
    }

    BesideContext besideContext;
    std::optional<LumoraResult> failure;
    // The continuation runs on a thread of its own; std exceptions become its failure instead of
    // leaving the thread.
    std::future<void> done = std::async(std::launch::async, [&] {
        try {
            next->Run(besideContext);
        } catch (const std::bad_alloc&) {
            failure = LumoraResult::Failed(kOutOfMemoryText);
        } catch (const std::exception& error) {
            failure = LumoraResult::Failed(error.what());
        }
    });
    bool goOn = false;
    try {
        goOn = beside();
    } catch (...) {
        // The thread's lambda refers to this frame's locals, so it must end before the exception
        // leaves.
        besideContext.Cancel();
        done.wait();
        throw;
    }
    if (!goOn)
        besideContext.Cancel();
    besideContext.Follow(context, done);
    done.get();
    // Posted updates run before the result is used, even when the work failed.
    besideContext.RunPosted();
    if (failure)
        return *failure;
    const LumoraResult result = next->Apply();
    std::unique_ptr<Job> after = next->TakeNext();
    next.reset();
    // Any later jobs run on this thread with the caller's context.
    return after ? RunHere(std::move(after), context) : result;
}

void JobRunner::Start(std::unique_ptr<Job> job, Display display)
{
    DropCurrent();
    CloseProgress();
    // Counts Start calls only; continuations enqueued by Completed keep the same run number.
    ++m_run;
    Enqueue(std::move(job), display);
    SetState(State::Running);
}

void JobRunner::Cancel()
{
    // Only sets the flag; the job keeps running until it checks IsCancelled, and Completed still
    // applies it.
    if (!IsActive() || !m_current)
        return;
    m_current->cancelled = true;
    SetState(State::Cancelling);
}

void JobRunner::CancelAndWait()
{
    DropCurrent();
    {
        std::unique_lock lock(m_mutex);
        // Waits until the worker has released every ticket, so the retired jobs can be destroyed
        // now; their queued Completed later matches neither m_retired nor the current ticket and
        // does nothing.
        m_idle.wait(lock, [this] { return !m_workerBusy && !m_pending; });
    }
    m_retired.clear();
    CloseProgress();
    if (IsActive())
        SetState(State::Idle);
}

void JobRunner::Enqueue(std::unique_ptr<Job> job, Display display)
{
    auto ticket = std::make_shared<Ticket>(m_nextId++, *job, display);
    // m_current is set on the owner's thread before the worker can see the ticket, so PostFor
    // finds it current.
    m_current = ticket;
    m_currentJob = std::move(job);
    {
        const std::lock_guard lock(m_mutex);
        m_pending = std::move(ticket);
    }
    m_wake.notify_one();
}

void JobRunner::DropCurrent()
{
    if (!m_current)
        return;
    // Makes the worker skip Run if it takes the ticket later, or stop at its next check.
    m_current->cancelled = true;
    bool stillWaiting = false;
    {
        const std::lock_guard lock(m_mutex);
        if (m_pending == m_current) {
            m_pending.reset();
            stillWaiting = true;
        }
    }
    // A job the worker never took can go at once; one it took goes when the worker lets it go.
    if (stillWaiting)
        m_currentJob.reset();
    else
        m_retired.emplace_back(m_current, std::move(m_currentJob));
    m_current.reset();
}

void JobRunner::WorkerLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_pending; });
        if (m_stopping)
            return;
        // Moving clears m_pending, which CancelAndWait waits on.
        std::shared_ptr<Ticket> ticket = std::move(m_pending);
        m_workerBusy = true;
        lock.unlock();
        // A ticket cancelled before the worker took it is not run but still gets a Completed,
        // which frees its retired entry.
        if (!ticket->cancelled) {
            WorkerContext context(*this, ticket);
            try {
                ticket->job.Run(context);
            } catch (const std::bad_alloc&) {
                ticket->failure = LumoraResult::Failed(kOutOfMemoryText);
            } catch (const std::exception& error) {
                ticket->failure = LumoraResult::Failed(error.what());
            }
        }
        const std::uint64_t id = ticket->id;
        // The worker lets go of the ticket before Completed can run on the owner's thread.
        ticket.reset();
        lock.lock();
        m_workerBusy = false;
        // Wakes CancelAndWait.
        m_idle.notify_all();
        QMetaObject::invokeMethod(this, [this, id] { Completed(id); }, Qt::QueuedConnection);
    }
}

void JobRunner::PostFor(std::uint64_t id, std::function<void()> call)
{
    QMetaObject::invokeMethod(
        this,
        [this, id, call = std::move(call)] {
            // The check happens when the call runs on the owner's thread, not when it was posted.
            if (IsCurrent(id))
                call();
        },
        Qt::QueuedConnection);
}

bool JobRunner::IsCurrent(std::uint64_t id) const
{
    return m_current && m_current->id == id;
}

void JobRunner::Completed(std::uint64_t id)
{
    const auto retired = std::find_if(m_retired.begin(), m_retired.end(),
                                      [id](const auto& entry) { return entry.first->id == id; });
    if (retired != m_retired.end()) {
        // The worker is done with it, so erasing destroys the job here.
        m_retired.erase(retired);
        return;
    }
    if (!IsCurrent(id))
        return;
    const std::shared_ptr<Ticket> ticket = std::move(m_current);
    std::unique_ptr<Job> job = std::move(m_currentJob);
    CloseProgress();
    // A job whose Run threw is never applied and has no continuation.
    const LumoraResult result = ticket->failure ? *ticket->failure : job->Apply();
    std::unique_ptr<Job> next = ticket->failure ? nullptr : job->TakeNext();
    // Gone before anyone hears of the end: the document it kept busy takes requests again.
    job.reset();
    // Applying may have started a newer job (a message box lets the user act): that one goes on.
    if (m_current)
        return;
    // The continuation keeps the same display and run number; a cancelled ticket ends the chain.
    if (next && !ticket->cancelled) {
        Enqueue(std::move(next), ticket->display);
        SetState(State::Running);
        return;
    }
    m_lastResult = result;
    // Cancelled counts as Done; any other status but Done is a failure.
    const bool failed = result.status != LumoraStatus::Done && result.status != LumoraStatus::Cancelled;
    SetState(failed ? State::Failed : State::Done);
    Q_EMIT Finished();
}

void JobRunner::SetState(State state)
{
    // StateChanged is emitted only on a real change.
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT StateChanged(state);
}

void JobRunner::CloseProgress()
{
    // Returns at once when nothing is open, so Start, CancelAndWait and Completed may all call it
    // freely.
    if (!m_progressOpen)
        return;
    m_progressOpen = false;
    Q_EMIT ProgressClosed();
}
