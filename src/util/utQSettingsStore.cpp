#include "util/utQSettingsStore.hpp"

#include <QtGlobal>

#include <system_error>

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

QString Key(std::string_view section, std::string_view entry)
{
    return QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())) + QLatin1Char('/')
        + QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size()));
}

bool IsFolder(std::string_view path)
{
    std::error_code error;
    return !path.empty() && path.front() == '/' && std::filesystem::is_directory(std::filesystem::path(path), error);
}

// Why a settings file cannot be used, or none: a missing file is made when the settings are saved.
std::optional<std::string> ProblemWithFile(const std::filesystem::path& file)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return std::nullopt;
    const std::string subject = "The settings file \"" + file.string() + "\" ";
    if (status.type() != std::filesystem::file_type::regular)
        return subject + "is not a regular file.";
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error)
        return subject + "cannot be read.";
    if (size > utQSettingsStore::kLargestFile)
        return subject + "is larger than any settings file can be (" + std::to_string(size >> 20) + " MB).";
    return std::nullopt;
}

} // namespace

utQSettingsStore::utQSettingsStore()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    m_settings = std::make_unique<QSettings>(QSettings::UserScope, QStringLiteral("Quillon"), QStringLiteral("Lumora"));
#else
    const std::filesystem::path folder = UserConfigFolder();
    if (folder.empty())
        m_refusal = "There is no home folder to keep your settings in: HOME names no folder, and neither does your "
                    "account.";
    else
        Open(folder / "Quillon" / "Lumora.conf", QSettings::NativeFormat);
#endif
}

utQSettingsStore::utQSettingsStore(const QString& iniFilePath)
{
    Open(std::filesystem::path(iniFilePath.toStdU16String()), QSettings::IniFormat);
}

void utQSettingsStore::Open(const std::filesystem::path& file, QSettings::Format format)
{
    m_refusal = ProblemWithFile(file);
    if (!m_refusal)
        m_settings = std::make_unique<QSettings>(QString::fromStdU16String(file.u16string()), format);
}

std::filesystem::path utQSettingsStore::UserConfigFolder()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return {};
#else
    const passwd* account = getpwuid(getuid());
    return ConfigFolder(qgetenv("XDG_CONFIG_HOME").toStdString(), qgetenv("HOME").toStdString(),
                        account != nullptr && account->pw_dir != nullptr ? account->pw_dir : "");
#endif
}

std::filesystem::path utQSettingsStore::ConfigFolder(std::string_view xdgConfigHome, std::string_view home,
                                                     std::string_view accountHome)
{
    if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/')
        return std::filesystem::path(xdgConfigHome);
    for (const std::string_view candidate : {home, accountHome})
        if (IsFolder(candidate))
            return std::filesystem::path(candidate) / ".config";
    return {};
}

int utQSettingsStore::ReadInt(std::string_view section, std::string_view entry, int defaultValue) const
{
    if (!m_settings)
        return m_unsaved.ReadInt(section, entry, defaultValue);
    bool ok = false;
    const int value = m_settings->value(Key(section, entry)).toInt(&ok);
    return ok ? value : defaultValue;
}

void utQSettingsStore::WriteInt(std::string_view section, std::string_view entry, int value)
{
    if (!m_settings)
        return m_unsaved.WriteInt(section, entry, value);
    m_settings->setValue(Key(section, entry), value);
}

std::string utQSettingsStore::ReadText(std::string_view section, std::string_view entry, std::string_view defaultValue) const
{
    if (!m_settings)
        return m_unsaved.ReadText(section, entry, defaultValue);
    const QVariant value = m_settings->value(Key(section, entry));
    if (!value.isValid())
        return std::string(defaultValue);
    return value.toString().toStdString();
}

void utQSettingsStore::WriteText(std::string_view section, std::string_view entry, std::string_view value)
{
    if (!m_settings)
        return m_unsaved.WriteText(section, entry, value);
    m_settings->setValue(Key(section, entry), QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
}

void utQSettingsStore::Sync()
{
    if (m_settings)
        m_settings->sync();
}
