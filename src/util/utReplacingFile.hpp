#pragma once

#include <filesystem>
#include <memory>
#include <vector>

class utOutputSet;

// Where an output that is written piece by piece goes, so that it replaces its target only when
// complete: a new file in the target's folder, put in the target's place by Commit. A failed or
// interrupted write leaves the previous file as it was, and two writers never mix their outputs.
//
// The new file has no name while it is written where the system offers anonymous files (Linux's
// O_TMPFILE); WritePath then names it through /proc/self/fd. Elsewhere it has a short hidden name of
// the program's own, ".lumora-PID-XXXXXX", which a save into the same folder removes once the
// process that made it is gone. Either way a save killed halfway leaves nothing lasting behind, and
// the target's name may be as long as the system allows.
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
    // Discards the new file unless it was committed.
    ~utReplacingFile();
    utReplacingFile(const utReplacingFile&) = delete;
    utReplacingFile& operator=(const utReplacingFile&) = delete;

    // The path to write; empty when the target cannot be written.
    const std::filesystem::path& WritePath() const { return m_writePath; }
    // Puts the written file in the target's place, with the target's permissions when it had some. False,
    // leaving the target as it was, when that cannot be done. With a set, the written file is only handed
    // to it: the set puts it in place together with the set's other files.
    bool Commit(utOutputSet* together = nullptr);

    struct NewFile;

private:
    // What the output ends up in: the file the target names (links followed), or the stream itself.
    std::filesystem::path m_target;
    std::filesystem::path m_writePath;
    // The file being written; none for a stream, a refused target, or once committed.
    std::unique_ptr<NewFile> m_newFile;
    bool m_direct = false;
};

// The outputs of one run, which replace their targets together or not at all. Each utReplacingFile
// committed into the set waits in it; Commit puts every one in its place while holding a lock on
// their folders, so that two runs writing the same outputs never leave a mix of both. When a file
// cannot be put in place, the ones already placed are put back as they were where the file system can
// swap two names at once (Linux's renameat2). A set destroyed without Commit leaves every target as it
// was.
class utOutputSet {
public:
    utOutputSet();
    ~utOutputSet();
    utOutputSet(const utOutputSet&) = delete;
    utOutputSet& operator=(const utOutputSet&) = delete;

    bool Commit();

private:
    friend class utReplacingFile;
    std::vector<std::unique_ptr<utReplacingFile::NewFile>> m_files;
};

// An exclusive advisory lock (flock) on a folder, held until destruction; it waits for other holders, in
// this process or another. A folder that cannot be opened is not locked, and the work goes on without.
class utFolderLock {
public:
    explicit utFolderLock(const std::filesystem::path& folder);
    ~utFolderLock();
    utFolderLock(const utFolderLock&) = delete;
    utFolderLock& operator=(const utFolderLock&) = delete;

private:
    int m_descriptor = -1;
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
