#pragma once

#include <memory>
#include <string>
#include <vector>

class CliTerminal;
class LumoraApp;
class mcTool;
class utSettingsStore;
struct CliOptions;

// The job of a carve run: the options laid over what the user's settings and defaults hold, the way
// the desktop program's panels would set them. What it had to assume is kept for the user to check.
class CliJobDefaults {
public:
    CliJobDefaults(const CliOptions& options, LumoraApp& app, const CliTerminal& terminal);

    // Whether the user's settings hold a material block of their own, thickness included: a fresh
    // install's block is a placeholder the desktop program has the user confirm.
    static bool StoresThickness(const utSettingsStore& settings);

    // The picture adjustments asked for; false (reported) when they do not fit the picture.
    bool ApplyAdjustments();
    // The material block sized from the open picture as adjusted; false (reported) when it cannot be used.
    bool ApplyMaterial(bool jobInMM);
    // The colours asked to stay uncarved, the first replacing any the picture had.
    void ApplyTransparency();
    // The tool named by --vbit, else the database tool, else the last tool, with the options' values;
    // null (reported) without one or when its values cannot be sent to a machine.
    std::unique_ptr<mcTool> ChooseTool(bool jobInMM, std::unique_ptr<mcTool> databaseTool);
    // The carving parameters with the tool and the options given.
    void ApplyCarving(std::unique_ptr<mcTool> tool);
    // The preview material named, if one was (it was checked before any work).
    void ApplyPreviewMaterial();

    const std::vector<std::string>& Assumed() const { return m_assumed; }

private:
    void ApplyToolValues(mcTool& tool) const;

    const CliOptions& m_options;
    LumoraApp& m_app;
    const CliTerminal& m_terminal;
    // What was taken for options left out where the settings had nothing.
    std::vector<std::string> m_assumed;
};
