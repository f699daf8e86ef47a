#pragma once

#include "app/LumoraApp.hpp"

#include <QJsonObject>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class utQSettingsStore;
class ReadOnlySettingsStore;
class v3dGraphicsView;

// What the command line asked for; unset options take the values the desktop program would use.
struct CliOptions {
    std::string input;
    std::string output;
    std::string post;
    std::string project;
    std::string preview;
    std::string previewSize = "1280x800";
    std::string view = "iso";
    std::string material;
    std::string units;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> dpi;
    std::optional<double> thickness;
    std::string zZero;
    std::string origin;
    std::string tool;
    std::string vbit;
    std::optional<double> passDepth;
    std::optional<double> depth;
    std::optional<double> spacing;
    std::optional<double> angle;
    bool crossHatch = false;
    bool invert = false;
    std::optional<int> contrast;
    std::optional<double> clearance;
    std::vector<std::string> transparent;
    bool noHighResPreview = false;
    bool force = false;
    bool json = false;
    bool quiet = false;
};

// One run of the command-line program: its options, its terminal output and progress, over the
// application core that reads the user's settings but never writes them.
class CliSession final : public LumoraDocHost {
public:
    CliSession(const std::string& settingsFile, CliOptions options, const char* programPath);
    ~CliSession() override;

    // A problem with the options that parsing could not see; none when they are usable.
    std::optional<std::string> CheckOptions() const;

    bool Carve();
    bool Info();
    bool Post();
    bool Render();
    bool ListPosts();
    bool ListTools();

    std::unique_ptr<uiProgress> OpenProgress(std::string_view text) override;
    v3dGraphicsView* View() override;
    mcSimulationDisplay* SimulationDisplay() override { return nullptr; }
    bool Interrupted() const override;

private:
    // Numbers of the options outside their sane ranges.
    std::optional<std::string> CheckNumbers() const;
    bool Fail(const std::string& message) const;
    bool Fail(const LumoraResult& result, const std::string& otherwise) const;
    void Say(const std::string& text) const;
    bool OpenProject(bool previewToolpath);
    bool ApplyJobSetup(bool jobInMM);
    void ApplyTransparency();
    std::unique_ptr<mcTool> ChooseTool(bool jobInMM);
    // The definition's path: a .pp file, a name of the list, or the list's default.
    std::optional<std::filesystem::path> PostProcessorPath();
    bool WriteToolpath(const std::filesystem::path& output);
    bool SavePreview(const std::filesystem::path& path);
    QJsonObject JobSummary();

    CliOptions m_options;
    std::unique_ptr<utQSettingsStore> m_userSettings;
    std::unique_ptr<ReadOnlySettingsStore> m_settings;
    LumoraApp m_app;
    std::unique_ptr<v3dGraphicsView> m_view;
};
