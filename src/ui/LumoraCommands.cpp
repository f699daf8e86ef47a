/*
 * A fixed table of command texts keyed by command id. Each entry holds the id, a menu label and a
 * longer description. LumoraCommandTexts hands out the whole table in its written order.
 * FindLumoraCommand looks up one entry by id. In the labels, a single & marks the mnemonic letter,
 * && stands for a literal ampersand, and any text after a tab is the shortcut shown.
 */
#include "ui/LumoraCommands.hpp"

#include <algorithm>
#include <array>

namespace {

using namespace LumoraCommand;

// Ids should be unique. FindLumoraCommand returns the first entry whose id matches, so a later
// entry with the same id would never be found. The two Close commands share a label but have
// different ids.
constexpr std::array kCommands = {
    LumoraCommandText{kNewJob, "&New Job...", "Close the project and set up the material for a new job"},
    LumoraCommandText{kOpen, "&Open...\tCtrl+O", "Open a picture or a Lumora project"},
    LumoraCommandText{kCloseWithoutDocument, "&Close", "Close the project"},
    LumoraCommandText{kCloseProject, "&Close", "Close the project"},
    LumoraCommandText{kSave, "&Save\tCtrl+S", "Save the project"},
    LumoraCommandText{kSaveAs, "Save &As...", "Save the project under a new name"},
    LumoraCommandText{kSetMaterialSize, "Set Material Size", "Set Material Size"},
    LumoraCommandText{kRecentFile, "Recent File", "Open this project or picture again"},
    LumoraCommandText{kExit, "E&xit", "Quit Lumora"},
    LumoraCommandText{kToolbar, "&Toolbar", "Show or hide the toolbar"},
    LumoraCommandText{kTogglePreviewToolpath, "Toggle Preview / Toolpath",
                      "Show the toolpath in place of the carved preview, or the preview again"},
    LumoraCommandText{kHighResolutionPreview, "Create High Resolution Preview",
                      "Toggle creation of high resolution preview (slower)"},
    LumoraCommandText{kLivePreview, "Live Preview",
                      "Cut the preview again at every change of the cutting parameters"},
    LumoraCommandText{kSimulationTime, "Show Simulation Time\tCtrl+Shift+T",
                      "Tell how long the preview simulation took"},
    LumoraCommandText{kPreviewToolpaths, "Preview Toolpaths", "Preview Toolpaths"},
    LumoraCommandText{kUpdateEveryRetract, "Update Simulation Every Retract",
                      "Bring the animated preview up to date at every retract"},
    LumoraCommandText{kStandardQualityPreview, "Standard Quality Preview",
                      "Preview toolpath with using standard quality (fastest)"},
    LumoraCommandText{kHighQualityPreview, "High Quality Preview", "Preview toolpath with using high quality "},
    LumoraCommandText{kBestQualityPreview, "Best Quality Preview", "Preview toolpath using best quality (slowest)"},
    LumoraCommandText{kStepOpenImage, "Open Image", "Open Image"},
    LumoraCommandText{kStepMaterialSize, "Set Material Size", "Set Material Size"},
    LumoraCommandText{kStepCuttingParameters, "Set Cutting Parameters", "Set Cutting Parameters"},
    LumoraCommandText{kStepPreviewSave, "Preview && Save Toolpath", "Preview & Save Toolpath"},
    LumoraCommandText{kSaveToolpath, "Save Toolpath", "Save the toolpath through a post-processor"},
    LumoraCommandText{kToolpathTiming, "Toolpath Timing", "Show the estimated machining time of the toolpaths"},
    LumoraCommandText{kToolpathPosition, "Home and Safe Z...", "Setup material thickness and origin"},
    LumoraCommandText{kToolDatabase, "Tool Database", "Edit the tools, their feeds and speeds"},
    LumoraCommandText{kHelpContents, "Help Contents", "Open the Lumora help pages"},
    LumoraCommandText{kWhatsNew, "What's New", "Open the list of what is new in this version"},
    LumoraCommandText{kHomePage, "Visit the Quillon Home Page", "Open the Quillon home page in the web browser"},
    LumoraCommandText{kUserForum, "Visit the Lumora User Forum ...", "Open the Lumora user forum in the web browser"},
    LumoraCommandText{kAbout, "&About Lumora...", "Version and libraries of this program"},
};

} // namespace

// The span views static storage, so it stays valid for the whole run of the program.
std::span<const LumoraCommandText> LumoraCommandTexts()
{
    return kCommands;
}

// A linear scan of the 32 entries. An id not in the table gives null.
const LumoraCommandText* FindLumoraCommand(int id)
{
    const auto found = std::find_if(kCommands.begin(), kCommands.end(), [id](const auto& c) { return c.id == id; });
    return found == kCommands.end() ? nullptr : &*found;
}
