#include "cli/TerminalProgress.hpp"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

std::atomic<bool> interrupted{false};
std::atomic<int> polledWork{0};

extern "C" void OnInterrupt(int)
{
    if (polledWork.load() > 0 && !interrupted.exchange(true))
        return;
    static constexpr char kCancelled[] = "\nlumora-cli: cancelled\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kCancelled, sizeof kCancelled - 1);
    _exit(1);
}

// The width of the terminal on standard error, read anew at each drawing so that a resized window
// is followed; 80 when it cannot be told.
int TerminalColumns()
{
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

} // namespace

void TerminalProgress::InstallInterruptHandler()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: a waiting system call returns instead of waiting on
    sigaction(SIGINT, &action, nullptr);
}

TerminalProgress::PolledWork::PolledWork()
{
    ++polledWork;
}

TerminalProgress::PolledWork::~PolledWork()
{
    --polledWork;
}

bool TerminalProgress::WasInterrupted()
{
    return interrupted.load();
}

std::string TerminalProgress::Line(std::string_view label, int position, int columns)
{
    constexpr int kLongestBar = 40;
    constexpr int kShortestBar = 10;
    char percent[8];
    std::snprintf(percent, sizeof percent, " %3d%%", std::clamp(position, 0, 100));
    const int room = std::max(columns - 1, 0);
    const int labelWidth = static_cast<int>(label.size());
    // The label, " [", the bar, "]" and the percentage.
    const int barRoom = room - labelWidth - 3 - 5;
    if (barRoom >= kShortestBar) {
        const int width = std::min(barRoom, kLongestBar);
        const int filled = std::clamp(position, 0, 100) * width / 100;
        return std::string(label) + " [" + std::string(static_cast<std::size_t>(filled), '#')
               + std::string(static_cast<std::size_t>(width - filled), ' ') + "]" + percent;
    }
    const int kept = std::clamp(room - 5, 0, labelWidth);
    const std::string line = std::string(label.substr(0, static_cast<std::size_t>(kept))) + percent;
    return line.substr(line.size() - std::min(line.size(), static_cast<std::size_t>(room)));
}

TerminalProgress::TerminalProgress(std::string label, bool quiet)
    : m_label(std::move(label))
    , m_show(!quiet && isatty(STDERR_FILENO) != 0)
{
}

TerminalProgress::~TerminalProgress()
{
    if (m_show && m_position >= 0)
        std::fputc('\n', stderr);
}

void TerminalProgress::ReportPercent(int percent)
{
    percent = std::clamp(percent, 0, 100);
    if (percent != m_position) {
        m_position = percent;
        Draw();
    }
}

void TerminalProgress::Draw() const
{
    if (!m_show)
        return;
    // Clearing to the end of the line removes what a wider line left after a resize.
    std::fprintf(stderr, "\r%s\x1b[K", Line(m_label, m_position, TerminalColumns()).c_str());
    std::fflush(stderr);
}
