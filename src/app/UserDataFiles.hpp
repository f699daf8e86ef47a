#pragma once

#include <filesystem>
#include <string_view>

// Where the data files that the user changes are read and written.
//
// The program's data folder (the parent of the executable's folder) holds the copies installed with
// the program. An installed program folder is not writable, so the user's own copies live in the
// per-user data folder: the first time a file is wanted there, it is seeded from the installed copy,
// and every save goes to the user's copy.
class UserDataFiles {
public:
    // Paths of the files below either folder.
    static constexpr std::string_view kToolDatabase = "ToolDatabase/tools.tool_db";
    static constexpr std::string_view kDefaults = "Defaults/Lumora.default";

    UserDataFiles(std::filesystem::path dataFolder, std::filesystem::path userFolder);

    // The per-user data folder of the application (organisation "Quillon", application "Lumora"), whatever
    // names the running program gives itself. Empty when the user has no home folder to hold it (HOME
    // unset and no XDG_DATA_HOME): the folder would otherwise be made at the root of the file system.
    static std::filesystem::path StandardUserFolder();
    static constexpr const char* kNoUserFolderText =
        "There is no home folder (HOME is not set), so your own copy of this file cannot be kept:";

    const std::filesystem::path& DataFolder() const { return m_dataFolder; }
    const std::filesystem::path& UserFolder() const { return m_userFolder; }
    std::filesystem::path InstalledPath(std::string_view file) const;
    std::filesystem::path UserPath(std::string_view file) const;

    // The file to read: the user's copy, seeded from the installed copy when the user has none yet. When
    // the user's copy cannot be made, or there is no user folder, the installed copy itself; when neither
    // exists, the user's path.
    std::filesystem::path PathForReading(std::string_view file) const;
    // The user's copy, its folder created when missing. Writers replace the file whole. Without a user
    // folder, empty: the caller says why with kNoUserFolderText.
    std::filesystem::path PathForWriting(std::string_view file) const;

private:
    std::filesystem::path m_dataFolder;
    std::filesystem::path m_userFolder;
};
