#pragma once

// What a long calculation sees of its progress display and Cancel: it reports the percentage done
// after each unit of work and gives up (discarding what it made) once it is cancelled. Both calls
// may come from a worker thread; an implementation hands the figure on to whatever shows it.
class mcProgress {
public:
    virtual ~mcProgress() = default;

    // The position from 0 to 100 reached so far.
    virtual void ReportPercent(int percent) = 0;
    // True once the work was cancelled; nothing resets it.
    virtual bool IsCancelled() const = 0;

protected:
    mcProgress() = default;
    mcProgress(const mcProgress&) = default;
    mcProgress& operator=(const mcProgress&) = default;
};
