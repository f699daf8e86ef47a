#pragma once

#include "app/LumoraResult.hpp"

#include <QMetaObject>

#include <cstdint>
#include <functional>

class JobRunner;
class QObject;

// What a window or panel does once the job it started on the job runner has ended: show the outcome,
// go to the next step. A newer request replaces one still waiting; nothing runs once the owner is gone,
// nor for a job that another one replaced on the runner.
class uiJobEnd {
public:
    using Action = std::function<void(const LumoraResult&)>;

    uiJobEnd(JobRunner& runner, QObject& owner);
    ~uiJobEnd();
    uiJobEnd(const uiJobEnd&) = delete;
    uiJobEnd& operator=(const uiJobEnd&) = delete;

    // Runs then with the job's outcome when the runner finishes it; at once with started when that is
    // a refusal or no job was started.
    void Then(const LumoraResult& started, Action then);

private:
    JobRunner& m_runner;
    QObject& m_owner;
    QMetaObject::Connection m_waiting;
    std::uint64_t m_run = 0;
};
