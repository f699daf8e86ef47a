/*
 * Runs an action when the job that a caller started on the JobRunner has ended. Then either runs
 * the action at once or makes a one-shot connection to the runner's Finished signal. The handler
 * checks that the run number matches the one taken at the start before it acts. The connection
 * uses the owner as its context, and the destructor removes it.
 */
#include "ui/uiJobEnd.hpp"

#include "app/JobRunner.hpp"

#include <QObject>

uiJobEnd::uiJobEnd(JobRunner& runner, QObject& owner)
    : m_runner(runner)
    , m_owner(owner)
{
}

uiJobEnd::~uiJobEnd()
{
    // Without this, a Finished signal arriving after destruction would call a lambda that holds a
    // dangling this.
    QObject::disconnect(m_waiting);
}

void uiJobEnd::Then(const LumoraResult& started, Action then)
{
    // Only one request waits at a time; a newer call drops the older one.
    QObject::disconnect(m_waiting);
    if (!started || !m_runner.IsActive()) {
        then(started);
        return;
    }
    // A note of the start (the defaults file that could not be written) goes with a quiet outcome.
    m_run = m_runner.CurrentRun();
    m_waiting = QObject::connect(&m_runner, &JobRunner::Finished, &m_owner,
                                 [this, note = started.message, then = std::move(then)] {
                                     // The connection is one-shot: it removes itself before doing
                                     // anything else.
                                     QObject::disconnect(m_waiting);
                                     // A Finished signal for a later run means this job was
                                     // replaced, so nothing runs.
                                     if (m_runner.CurrentRun() != m_run)
                                         return;
                                     LumoraResult outcome = m_runner.LastResult();
                                     if (outcome && outcome.message.empty())
                                         outcome.message = note;
                                     then(outcome);
                                 });
}
