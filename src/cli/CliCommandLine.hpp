#pragma once

#include "cli/CliOptions.hpp"

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

// The words of the command line: the subcommands and their options, read into CliOptions.
class CliCommandLine {
public:
    enum class Command { Carve, Info, Post, Render, ListPosts, ListTools, ListMaterials };
    // The exit code of a command line that cannot be read.
    static constexpr int kExitBadCommandLine = 2;

    CliCommandLine();
    CliCommandLine(const CliCommandLine&) = delete;
    CliCommandLine& operator=(const CliCommandLine&) = delete;

    // Reads the arguments. Gives the exit code when the run ends here: after the help or the version,
    // or a mistake reported on standard error.
    std::optional<int> Parse(int argc, char** argv);

    Command Chosen() const;
    const CliOptions& Options() const { return m_options; }
    // The settings file named by --settings; empty for the user's own settings.
    const std::string& SettingsFile() const { return m_settingsFile; }

private:
    CLI::App m_app;
    CliOptions m_options;
    std::string m_settingsFile;
    CLI::App* m_carve = nullptr;
    CLI::App* m_info = nullptr;
    CLI::App* m_post = nullptr;
    CLI::App* m_render = nullptr;
    CLI::App* m_posts = nullptr;
    CLI::App* m_tools = nullptr;
};
