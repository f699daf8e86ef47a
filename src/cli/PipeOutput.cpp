/*
 * Holds a named pipe open for writing while an output is written to it. The constructor tries a
 * non-blocking open every 20 ms while it fails with ENXIO, meaning no reader yet, until it
 * succeeds, about 5000 ms have passed or Ctrl-C is pressed; the descriptor is closed on
 * destruction. Problem then reports only a pipe that was not opened.
 */
#include "cli/PipeOutput.hpp"

#include "cli/TerminalProgress.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// How long an output that is a named pipe waits for a program to read it.
constexpr int kPipeReaderWaitMilliseconds = 5000;

} // namespace

PipeOutput::PipeOutput(const std::filesystem::path& path)
{
    std::error_code error;
    // Anything but a pipe, including a path whose status cannot be read, is left alone and never
    // gives a problem.
    if (std::filesystem::status(path, error).type() != std::filesystem::file_type::fifo)
        return;
    m_isPipe = true;
    // waited counts the sleeps, not the clock: 5000 ms of 20 ms steps is at most 251 attempts.
    for (int waited = 0;; waited += 20) {
        m_held = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_held >= 0 || errno != ENXIO || waited >= kPipeReaderWaitMilliseconds || TerminalProgress::WasInterrupted())
            return;
        usleep(20000);
    }
}

PipeOutput::~PipeOutput()
{
    if (m_held >= 0)
        close(m_held);
}

std::optional<std::string> PipeOutput::Problem(const std::string& what, const std::string& path) const
{
    if (!m_isPipe || m_held >= 0)
        return std::nullopt;
    if (TerminalProgress::WasInterrupted())
        return "cancelled";
    // 5000 / 1000 gives "5 seconds".
    return "cannot write " + what + " to the pipe " + path + ": no program read it within "
           + std::to_string(kPipeReaderWaitMilliseconds / 1000) + " seconds; start the reader first";
}
