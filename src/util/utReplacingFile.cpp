#include "util/utReplacingFile.hpp"

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::filesystem::file_status StatusOf(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::status(path, error);
}

} // namespace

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
    m_target = resolved;
    const std::filesystem::path folder = resolved.has_parent_path() ? resolved.parent_path() : ".";
    // Made from the name's own bytes, whatever their encoding.
    std::string name = ".";
    name += resolved.filename().string();
    name += ".XXXXXX";
    std::string pattern = (folder / name).string();
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0)
        return;
    ::close(descriptor);
    m_writePath = pattern;
}

utReplacingFile::~utReplacingFile()
{
    if (!m_direct && !m_committed && !m_writePath.empty()) {
        std::error_code error;
        std::filesystem::remove(m_writePath, error);
    }
}

bool utReplacingFile::Commit()
{
    if (m_writePath.empty())
        return false;
    if (m_direct)
        return true;
    struct stat existing {};
    mode_t mode = 0;
    if (stat(m_target.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    std::error_code error;
    std::filesystem::permissions(m_writePath, static_cast<std::filesystem::perms>(mode), error);
    if (error)
        return false;
    std::filesystem::rename(m_writePath, m_target, error);
    m_committed = !error;
    return m_committed;
}
