#pragma once

#include "app/LumoraApp.hpp"

#include <QJsonObject>

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTemporaryDir;
class utOutputSet;
class utQSettingsStore;
class ReadOnlySettingsStore;
class v3dGraphicsView;

// What the command line asked for; unset options take the values the desktop program would use.
struct CliOptions {
    // The output name that sends the G-code to standard output.
    static constexpr const char* kStandardOutput = "-";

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
    std::optional<double> feed;
    std::optional<double> plunge;
    std::string rateUnits;
    std::optional<int> spindle;
    std::optional<int> toolNumber;
    std::optional<double> depth;
    std::optional<double> spacing;
    std::optional<double> angle;
    std::optional<bool> crossHatch;
    std::optional<bool> invert;
    std::optional<int> contrast;
    std::optional<double> clearance;
    std::vector<std::string> transparent;
    std::optional<bool> highResPreview;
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
    bool ListMaterials();

    std::unique_ptr<mcProgress> OpenProgress(std::string_view text) override;
    v3dGraphicsView* View() override;
    mcSimulationDisplay* SimulationDisplay() override { return nullptr; }
    bool Interrupted() const override;

private:
    struct ChosenPost {
        std::filesystem::path path;
        std::string name;
    };

    // The job's units: those asked for, else the stored material's.
    bool JobInMM() const;
    // Numbers of the options outside their sane ranges.
    std::optional<std::string> CheckNumbers() const;
    bool Fail(const std::string& message) const;
    bool Fail(const LumoraResult& result, const std::string& otherwise) const;
    // Where the texts for the user go: standard output, unless the G-code goes there.
    std::ostream& Out() const;
    void Say(const std::string& text) const;
    // The names and output folders of the command line, looked up before any work; a post-processor
    // or database tool named is kept for the run.
    bool CheckNamesAndFolders();
    bool OpenProject(bool previewToolpath);
    bool ApplyJobSetup(bool jobInMM);
    void ApplyTransparency();
    std::unique_ptr<mcTool> ChooseTool(bool jobInMM);
    void ApplyToolValues(mcTool& tool) const;
    // The definition to write with: a .pp file, a name of the list, or the default of the list.
    std::optional<ChosenPost> ChoosePostProcessor();
    // Writes the G-code into the run's outputs; for standard output, into a file sent when they are committed.
    bool WriteToolpath(const std::string& output, utOutputSet& outputs);
    std::filesystem::path StandardOutputFile() const;
    // The material checked by CheckNamesAndFolders, if one was named.
    void ApplyPreviewMaterial();
    bool SavePreview(const std::filesystem::path& path, utOutputSet& outputs);
    // After the last check for an interruption: standard output gets its G-code, then every file of the
    // run replaces its target at once. A failed or cancelled run leaves each target as it was.
    bool CommitOutputs(utOutputSet& outputs);
    QJsonObject JobSummary();
    void PrintSummary(const QJsonObject& summary) const;

    CliOptions m_options;
    bool m_settingsFileGiven;
    std::unique_ptr<utQSettingsStore> m_userSettings;
    std::unique_ptr<ReadOnlySettingsStore> m_settings;
    LumoraApp m_app;
    std::unique_ptr<v3dGraphicsView> m_view;
    std::optional<ChosenPost> m_post;
    std::unique_ptr<mcTool> m_databaseTool;
    // Holds the G-code bound for standard output until the run's outputs are committed.
    std::unique_ptr<QTemporaryDir> m_standardOutputFolder;
    // What was taken for options left out where the settings had nothing, for the user to check.
    std::vector<std::string> m_assumed;
};
