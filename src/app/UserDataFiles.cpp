/*
 * Resolves where each user-editable data file is read from and written to, from an installed data
 * folder and a per-user folder. Reading prefers the user's copy and, when it is missing, seeds it
 * once by copying the installed one through utFileContents. Writing always targets the user's
 * copy, after creating its folder. An empty user folder makes every user path empty, so reads go
 * to the installed copy and writes get an empty path.
 */
#include "app/UserDataFiles.hpp"

#include "util/utFileContents.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <system_error>
#include <utility>

namespace {
// Seeding copies data files only; anything larger than this is not one.
constexpr std::uint64_t kLargestSeedFile = 64u << 20;
} // namespace

UserDataFiles::UserDataFiles(std::filesystem::path dataFolder, std::filesystem::path userFolder)
    : m_dataFolder(std::move(dataFolder))
    , m_userFolder(std::move(userFolder))
{
}

std::filesystem::path UserDataFiles::StandardUserFolder()
{
    // The location is named after the application's identity; the GUI and the command-line program must
    // share one folder, so the identity is set for the query and then restored.
#ifndef Q_OS_WIN
    if (qEnvironmentVariableIsEmpty("HOME") && !QDir::isAbsolutePath(qEnvironmentVariable("XDG_DATA_HOME")))
        return {};
#endif
    const QString organisation = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    QCoreApplication::setOrganizationName(QStringLiteral("Quillon"));
    QCoreApplication::setApplicationName(QStringLiteral("Lumora"));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QCoreApplication::setOrganizationName(organisation);
    QCoreApplication::setApplicationName(application);
    // filesystem::path converts from UTF-16, so folder names outside ASCII keep their characters.
    return std::filesystem::path(folder.toStdU16String());
}

std::filesystem::path UserDataFiles::InstalledPath(std::string_view file) const
{
    return m_dataFolder / std::filesystem::path(file);
}

std::filesystem::path UserDataFiles::UserPath(std::string_view file) const
{
    // An empty user folder gives an empty path, never a path relative to the working directory.
    return m_userFolder.empty() ? std::filesystem::path() : m_userFolder / std::filesystem::path(file);
}

std::filesystem::path UserDataFiles::PathForReading(std::string_view file) const
{
    const std::filesystem::path user = UserPath(file);
    std::error_code error;
    if (user.empty())
        return InstalledPath(file);
    // An existing user copy wins even when the installed copy differs; a failed existence check
    // counts as absent.
    if (std::filesystem::exists(user, error))
        return user;
    const std::filesystem::path installed = InstalledPath(file);
    // With neither copy present, the user's path is returned, so the reader sees a missing file at
    // the place a later save will create it.
    if (!std::filesystem::exists(installed, error))
        return user;
    // Reads at most kLargestSeedFile; when the read does not report Read, no copy is made and the
    // installed path is returned instead.
    const utFileContents seed = utFileContents::Read(installed, kLargestSeedFile);
    // A failure to create the folder is not checked here; the Write below then fails and the
    // installed copy is used.
    std::filesystem::create_directories(user.parent_path(), error);
    if (seed.status == utFileContents::Status::Read && utFileContents::Write(user, seed.bytes))
        return user;
    return installed;
}

std::filesystem::path UserDataFiles::PathForWriting(std::string_view file) const
{
    const std::filesystem::path user = UserPath(file);
    if (user.empty())
        return user;
    std::error_code error;
    std::filesystem::create_directories(user.parent_path(), error);
    return user;
}
