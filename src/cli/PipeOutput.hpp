#pragma once

#include <filesystem>
#include <optional>
#include <string>

// An output that is a named pipe, held open for writing from the moment a program reads it until the
// output is written, so that the writer's own opening does not wait. Opening a pipe that nobody reads
// would wait for ever: this waits a few seconds, or until Ctrl-C. Any other output is left alone.
class PipeOutput {
public:
    explicit PipeOutput(const std::filesystem::path& path);
    ~PipeOutput();
    PipeOutput(const PipeOutput&) = delete;
    PipeOutput& operator=(const PipeOutput&) = delete;

    // Why the output cannot be written, or none.
    std::optional<std::string> Problem(const std::string& what, const std::string& path) const;

private:
    bool m_isPipe = false;
    int m_held = -1;
};
