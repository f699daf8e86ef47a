#pragma once

#include "app/LumoraApp.hpp"
#include "cli/CliCommandLine.hpp"
#include "cli/CliHost.hpp"
#include "cli/CliJobDefaults.hpp"
#include "cli/CliOptions.hpp"
#include "cli/CliReport.hpp"
#include "cli/CliTerminal.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QTemporaryDir;
class utOutputSet;
class utQSettingsStore;
class ReadOnlySettingsStore;

// One run of the command-line program: the subcommand asked for, over the application core that
// reads the user's settings but never writes them.
class CliSession final {
public:
    CliSession(const std::string& settingsFile, CliOptions options, const char* programPath);
    ~CliSession();

    // A problem with the settings file or the options that parsing could not see; none when they are usable.
    std::optional<std::string> CheckOptions() const;

    bool Run(CliCommandLine::Command command);

private:
    struct ChosenPost {
        std::filesystem::path path;
        std::string name;
    };

    bool Carve();
    bool Info();
    bool Post();
    bool Render();
    bool ListPosts();
    bool ListTools();
    bool ListMaterials();

    // The names and output folders of the command line, looked up before any work; a post-processor
    // or database tool named is kept for the run.
    bool CheckNamesAndFolders();
    bool OpenProject(bool previewToolpath);
    // The definition to write with: a .pp file, a name of the list, or the default of the list.
    std::optional<ChosenPost> ChoosePostProcessor();
    // The name of the definition chosen, if one was.
    std::optional<std::string> PostName() const;
    // Writes the G-code into the run's outputs; for standard output, into a file sent when they are committed.
    bool WriteToolpath(const std::string& output, utOutputSet& outputs);
    std::filesystem::path StandardOutputFile() const;
    // The G-code, and the project when one is asked for, into the set of outputs.
    bool WriteToolpathAndProject(utOutputSet& outputs);
    // Starts reading the preview material's picture, when it has one, while the job's work goes on.
    void ReadPreviewTextureAhead();
    bool SavePreview(const std::filesystem::path& path, utOutputSet& outputs);
    // After the last check for an interruption: standard output gets its G-code, then every file of the
    // run replaces its target at once. A failed or cancelled run leaves each target as it was.
    bool CommitOutputs(utOutputSet& outputs);

    CliOptions m_options;
    CliTerminal m_terminal;
    CliReport m_report;
    bool m_settingsFileGiven;
    std::unique_ptr<utQSettingsStore> m_userSettings;
    std::unique_ptr<ReadOnlySettingsStore> m_settings;
    CliHost m_host;
    LumoraApp m_app;
    CliJobDefaults m_job;
    std::optional<ChosenPost> m_post;
    std::unique_ptr<mcTool> m_databaseTool;
    // Holds the G-code bound for standard output until the run's outputs are committed.
    std::unique_ptr<QTemporaryDir> m_standardOutputFolder;
};
