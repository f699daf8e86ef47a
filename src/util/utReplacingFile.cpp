#include "util/utReplacingFile.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kNamePrefix = ".lumora-";
// Names tried before giving up on finding a free one.
constexpr int kNameTries = 100;

std::filesystem::file_status StatusOf(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::status(path, error);
}

// ".lumora-PID-" of this process: the start of every name the program gives a new file.
std::string OwnPrefix()
{
    return std::string(kNamePrefix) + std::to_string(::getpid()) + "-";
}

std::string RandomSuffix()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string suffix(6, 'x');
    for (char& letter : suffix)
        letter = kLetters[pick(generator)];
    return suffix;
}

// Removes the new files of processes that are gone: a save killed before its file was put in place.
void RemoveStaleFiles(const std::filesystem::path& folder)
{
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), last; !error && entry != last; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.size() <= kNamePrefix.size() || name.compare(0, kNamePrefix.size(), kNamePrefix) != 0)
            continue;
        const char* digits = name.data() + kNamePrefix.size();
        const char* end = name.data() + name.size();
        pid_t pid = 0;
        const auto parsed = std::from_chars(digits, end, pid);
        if (parsed.ec != std::errc{} || parsed.ptr == end || *parsed.ptr != '-' || pid <= 0)
            continue;
        if (::kill(pid, 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            std::filesystem::remove(entry->path(), ignored);
        }
    }
}

// The permissions a new file takes: the target's, or those of a file the user creates.
mode_t ModeFor(const std::filesystem::path& target)
{
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0)
        return existing.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::filesystem::path DescriptorPath(int descriptor)
{
    return "/proc/self/fd/" + std::to_string(descriptor);
}

} // namespace

struct utReplacingFile::NewFile {
    std::filesystem::path target;
    std::filesystem::path folder;
    // The anonymous file, while there is one.
    int descriptor = -1;
    // The file's name in the folder: the fallback's from the start, the anonymous file's once it is linked in.
    std::filesystem::path named;

    ~NewFile()
    {
        if (descriptor >= 0)
            ::close(descriptor);
        if (!named.empty())
            ::unlink(named.c_str());
    }

    // Everything on the disk, the target's permissions, and a name in the folder to be moved from.
    bool Prepare()
    {
        RemoveStaleFiles(folder);
        if (descriptor >= 0) {
            if (::fsync(descriptor) != 0 || ::fchmod(descriptor, ModeFor(target)) != 0)
                return false;
            const std::string prefix = OwnPrefix();
            for (int tries = 0; tries < kNameTries && named.empty(); ++tries) {
                const std::filesystem::path name = folder / (prefix + RandomSuffix());
                if (::linkat(AT_FDCWD, DescriptorPath(descriptor).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                    named = name;
                else if (errno != EEXIST)
                    return false;
            }
            ::close(descriptor);
            descriptor = -1;
            return !named.empty();
        }
        const int file = ::open(named.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0)
            return false;
        const bool synced = ::fsync(file) == 0;
        ::close(file);
        return synced && ::chmod(named.c_str(), ModeFor(target)) == 0;
    }
};

bool utIsStreamTarget(const std::filesystem::path& path)
{
    const std::filesystem::file_type type = StatusOf(path).type();
    return type == std::filesystem::file_type::character || type == std::filesystem::file_type::fifo;
}

bool utIsReplaceableTarget(const std::filesystem::path& path)
{
    const std::filesystem::file_type type = StatusOf(path).type();
    return type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::regular;
}

bool utIsReadOnlyFile(const std::filesystem::path& path)
{
    struct stat existing {};
    if (stat(path.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode))
        return false;
    return (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0;
}

utReplacingFile::utReplacingFile(const std::filesystem::path& target, bool replaceReadOnly)
{
    if (!replaceReadOnly && utIsReadOnlyFile(target))
        return;
    if (utIsStreamTarget(target)) {
        m_target = target;
        m_writePath = target;
        m_direct = true;
        return;
    }
    if (!utIsReplaceableTarget(target))
        return;
    std::error_code error;
    std::filesystem::path resolved = target;
    if (std::filesystem::symlink_status(target, error).type() == std::filesystem::file_type::symlink) {
        resolved = std::filesystem::weakly_canonical(target, error);
        if (error)
            return;
    }
    auto file = std::make_unique<NewFile>();
    file->target = resolved;
    file->folder = resolved.has_parent_path() ? resolved.parent_path() : ".";
#ifdef O_TMPFILE
    file->descriptor = ::open(file->folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    // The file is written and linked in through its /proc name, which must work too.
    if (file->descriptor >= 0 && ::access(DescriptorPath(file->descriptor).c_str(), W_OK) != 0) {
        ::close(file->descriptor);
        file->descriptor = -1;
    }
#endif
    if (file->descriptor >= 0) {
        m_writePath = DescriptorPath(file->descriptor);
    } else {
        std::string pattern = (file->folder / (OwnPrefix() + "XXXXXX")).string();
        const int descriptor = ::mkstemp(pattern.data());
        if (descriptor < 0)
            return;
        ::close(descriptor);
        file->named = pattern;
        m_writePath = file->named;
    }
    m_target = resolved;
    m_newFile = std::move(file);
}

utReplacingFile::~utReplacingFile() = default;

bool utReplacingFile::Commit(utOutputSet* together)
{
    if (m_writePath.empty())
        return false;
    if (m_direct)
        return true;
    if (!m_newFile)
        return false;
    if (together) {
        together->m_files.push_back(std::move(m_newFile));
        return true;
    }
    if (!m_newFile->Prepare() || ::rename(m_newFile->named.c_str(), m_target.c_str()) != 0)
        return false;
    m_newFile->named.clear();
    m_newFile.reset();
    return true;
}

utOutputSet::utOutputSet() = default;
utOutputSet::~utOutputSet() = default;

bool utOutputSet::Commit()
{
    for (const std::unique_ptr<utReplacingFile::NewFile>& file : m_files) {
        if (!file->Prepare()) {
            m_files.clear();
            return false;
        }
    }

    // One lock per folder, taken in one order by every run, so that no two runs each hold a lock the other
    // waits for.
    std::vector<std::filesystem::path> folders;
    for (const std::unique_ptr<utReplacingFile::NewFile>& file : m_files) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::weakly_canonical(file->folder, error);
        folders.push_back(error ? file->folder : folder);
    }
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    std::vector<std::unique_ptr<utFolderLock>> locks;
    for (const std::filesystem::path& folder : folders)
        locks.push_back(std::make_unique<utFolderLock>(folder));

    enum class Placed { Swapped, Created, Replaced };
    std::vector<Placed> placed;
    for (const std::unique_ptr<utReplacingFile::NewFile>& file : m_files) {
        const char* from = file->named.c_str();
        const char* to = file->target.c_str();
        struct stat existing {};
        const bool exists = ::stat(to, &existing) == 0;
        // Whatever took the target's place since the file was made (a folder) is not replaced.
        const bool replaceable = !exists || S_ISREG(existing.st_mode);
#ifdef RENAME_EXCHANGE
        // The previous file takes the new one's name, to be put back should a later file fail.
        if (replaceable && exists && ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0) {
            placed.push_back(Placed::Swapped);
            continue;
        }
#endif
        if (replaceable && ::rename(from, to) == 0) {
            file->named.clear();
            placed.push_back(exists ? Placed::Replaced : Placed::Created);
            continue;
        }
        for (std::size_t i = placed.size(); i-- > 0;) {
            const utReplacingFile::NewFile& done = *m_files[i];
#ifdef RENAME_EXCHANGE
            if (placed[i] == Placed::Swapped)
                ::renameat2(AT_FDCWD, done.named.c_str(), AT_FDCWD, done.target.c_str(), RENAME_EXCHANGE);
#endif
            if (placed[i] == Placed::Created)
                ::unlink(done.target.c_str());
        }
        m_files.clear();
        return false;
    }
    // The names of swapped files now hold the previous files, which go with them.
    m_files.clear();
    return true;
}

utFolderLock::utFolderLock(const std::filesystem::path& folder)
    : m_descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (m_descriptor < 0)
        return;
    while (::flock(m_descriptor, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(m_descriptor);
            m_descriptor = -1;
            return;
        }
    }
}

utFolderLock::~utFolderLock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}
