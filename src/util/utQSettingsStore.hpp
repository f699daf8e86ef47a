#pragma once

#include "util/utMemorySettingsStore.hpp"
#include "util/utSettingsStore.hpp"

#include <QSettings>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The user's settings through QSettings (organisation "Quillon", application "Lumora"):
// the registry on Windows, an INI file elsewhere. Each section is a settings group.
//
// A settings file that is not a regular file (a pipe would hold the program in its opening) or that is
// larger than any settings file can be, or a user without a home folder to hold one, is refused before
// it is opened: the settings then live in memory for this run only, the file is left as it was, and
// Refusal says why.
class utQSettingsStore final : public utSettingsStore {
public:
    // No settings file of this program comes near this size.
    static constexpr std::uintmax_t kLargestFile = std::uintmax_t{4} << 20;

    utQSettingsStore();
    // A store over an INI file of the caller's choosing.
    explicit utQSettingsStore(const QString& iniFilePath);

    int ReadInt(std::string_view section, std::string_view entry, int defaultValue) const override;
    void WriteInt(std::string_view section, std::string_view entry, int value) override;
    std::string ReadText(std::string_view section, std::string_view entry, std::string_view defaultValue) const override;
    void WriteText(std::string_view section, std::string_view entry, std::string_view value) override;

    void Sync();
    // The file that holds the settings; empty when it is refused.
    QString FileName() const { return m_settings ? m_settings->fileName() : QString(); }
    // Why the settings are neither read from nor saved to a file (a sentence); none when the file is used.
    const std::optional<std::string>& Refusal() const { return m_refusal; }

    // The folder that holds the user's configuration files on a system of XDG folders: XDG_CONFIG_HOME when
    // it is an absolute path; else ".config" in the home folder, which is HOME when that names an existing
    // folder, else the account's home folder (accountHome) when that exists. Empty when there is none: the
    // folder would otherwise be made at the root of the file system or in a home that does not exist.
    static std::filesystem::path ConfigFolder(std::string_view xdgConfigHome, std::string_view home,
                                              std::string_view accountHome);
    // ConfigFolder of this process's environment and account; empty on systems without XDG folders.
    static std::filesystem::path UserConfigFolder();

private:
    void Open(const std::filesystem::path& file, QSettings::Format format);

    std::unique_ptr<QSettings> m_settings; // null when the file is refused
    utMemorySettingsStore m_unsaved;
    std::optional<std::string> m_refusal;
};
