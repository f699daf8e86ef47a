#pragma once

#include <span>

// The program's commands by their numbers, which menus, toolbars, tests and settings use to name them.
// The numbers look arbitrary (57600 up for the standard file and help commands, 32800 up for the
// program's own) because they are the ids the commands have always had; they stay so that every
// place that names a command by its number keeps naming the same one.
namespace LumoraCommand {
inline constexpr int kNewJob = 57600;
inline constexpr int kOpen = 57601;
inline constexpr int kCloseWithoutDocument = 57602;
inline constexpr int kSave = 57603;
inline constexpr int kSaveAs = 57604;
inline constexpr int kRecentFile = 57616;
inline constexpr int kHelpContents = 57670;
inline constexpr int kWhatsNew = 33080;
inline constexpr int kAbout = 57664;
inline constexpr int kExit = 57665;
inline constexpr int kToolbar = 59392;
inline constexpr int kCloseProject = 33053;
inline constexpr int kTogglePreviewToolpath = 33056;
inline constexpr int kHighResolutionPreview = 33057;
inline constexpr int kHomePage = 33058;
inline constexpr int kLivePreview = 33090;
inline constexpr int kUserForum = 33023;
inline constexpr int kToolDatabase = 33070;
inline constexpr int kSimulationTime = 32890;
inline constexpr int kSetMaterialSize = 32937;
inline constexpr int kStepOpenImage = 33049;
inline constexpr int kStepMaterialSize = 33050;
inline constexpr int kStepCuttingParameters = 33051;
inline constexpr int kStepPreviewSave = 33052;
inline constexpr int kSaveToolpath = 32902;
inline constexpr int kToolpathPosition = 32904;
inline constexpr int kToolpathTiming = 32957;
inline constexpr int kPreviewToolpaths = 32913;
inline constexpr int kUpdateEveryRetract = 32892;
inline constexpr int kStandardQualityPreview = 32999;
inline constexpr int kHighQualityPreview = 33000;
inline constexpr int kBestQualityPreview = 33001;
} // namespace LumoraCommand

// A command's menu text (with its accelerator after a tab) and its status-bar prompt.
struct LumoraCommandText {
    int id;
    const char* text;
    const char* prompt;
};

// Every command of the main window but the 3-D view's own, in menu order.
std::span<const LumoraCommandText> LumoraCommandTexts();
const LumoraCommandText* FindLumoraCommand(int id);
