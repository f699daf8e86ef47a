#pragma once

#include "machining/mcProgress.hpp"

#include <string>
#include <string_view>

// Progress of a long calculation on the command line: a bar on standard error when that is a
// terminal, nothing otherwise. Ctrl-C presses Cancel.
class TerminalProgress final : public mcProgress {
public:
    // Installs the Ctrl-C handler once for the whole run. Ctrl-C also breaks off a system call that waits
    // (opening a pipe, writing to one).
    static void InstallInterruptHandler();
    // True once Ctrl-C was pressed.
    static bool WasInterrupted();

    // While one lives, the work asks WasInterrupted and stops by itself, so that what it writes is left
    // whole; a second Ctrl-C still ends the program at once. Outside such work (reading the inputs, when
    // nothing is being written) Ctrl-C ends the program at once with "cancelled".
    class PolledWork {
    public:
        PolledWork();
        ~PolledWork();
        PolledWork(const PolledWork&) = delete;
        PolledWork& operator=(const PolledWork&) = delete;
    };

    // The line drawn for a position, at most columns - 1 characters so that the terminal never wraps
    // it: the label, a bar as wide as the rest allows (up to 40) and the percentage. A narrow
    // terminal first loses the bar, then the end of the label.
    static std::string Line(std::string_view label, int position, int columns);

    TerminalProgress(std::string label, bool quiet);
    ~TerminalProgress() override;

    void ReportPercent(int percent) override;
    bool IsCancelled() const override { return WasInterrupted(); }

private:
    void Draw() const;

    std::string m_label;
    bool m_show;
    int m_position = -1;
};
