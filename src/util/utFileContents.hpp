#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

class utOutputSet;

// The whole content of a small data file, read or written at once.
struct utFileContents {
    enum class Status {
        Read,
        // Missing, or not readable by this user.
        CannotOpen,
        // Not a regular file, larger than allowed, or not read in full.
        Failed,
    };

    Status status = Status::CannotOpen;
    std::vector<std::uint8_t> bytes;

    // A file larger than maxBytes is refused before anything is allocated for it.
    static utFileContents Read(const std::filesystem::path& path, std::uint64_t maxBytes);

    // Writes the bytes to a temporary file in the target's folder and puts it in the target's place only
    // when all of it was written, so that a failed save leaves the previous file as it was. The folder must exist.
    // A character device or named pipe is written directly; any other target that is not a regular file is
    // refused (see utReplacingFile).
    // A read-only target is refused unless replaceReadOnly is given. With a set, the file replaces its target
    // when the set is committed.
    static bool Write(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                      bool replaceReadOnly = false, utOutputSet* together = nullptr);
};
