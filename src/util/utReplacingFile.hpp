#pragma once

#include <filesystem>

// Where an output that is written piece by piece goes, so that it replaces its target only when
// complete: a temporary file in the target's folder, renamed over the target by Commit. A failed or
// interrupted write leaves the previous file as it was, and two writers never mix their outputs.
//
// A target that is a character device or a named pipe (a terminal, /dev/stdout piped to another
// program) cannot be replaced: it is written directly. Any other target that is not a regular file
// (a folder, a block device, a socket) is refused. A symbolic link keeps pointing where it did: the
// file it names is replaced.
//
// A target that is a read-only file is refused, as editors do, unless replaceReadOnly is given; it is
// then replaced by a file that is read-only too.
class utReplacingFile {
public:
    explicit utReplacingFile(const std::filesystem::path& target, bool replaceReadOnly = false);
    // Removes the temporary file unless it was committed.
    ~utReplacingFile();
    utReplacingFile(const utReplacingFile&) = delete;
    utReplacingFile& operator=(const utReplacingFile&) = delete;

    // The path to write; empty when the target cannot be written.
    const std::filesystem::path& WritePath() const { return m_writePath; }
    // Puts the written file in the target's place, with the target's permissions when it had some. False,
    // leaving the target as it was, when that cannot be done.
    bool Commit();

private:
    std::filesystem::path m_target;
    std::filesystem::path m_writePath;
    bool m_direct = false;
    bool m_committed = false;
};

// Whether writing to the path must go to it directly: an existing character device or named pipe,
// after following symbolic links.
bool utIsStreamTarget(const std::filesystem::path& path);
// Whether the path is an existing regular file that this user may not write, or whose permissions give
// nobody the right to write it (which the superuser would otherwise ignore).
bool utIsReadOnlyFile(const std::filesystem::path& path);
// Whether the path can be replaced by a new regular file: it is missing or is a regular file, after
// following symbolic links.
bool utIsReplaceableTarget(const std::filesystem::path& path);
