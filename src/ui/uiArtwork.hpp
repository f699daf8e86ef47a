#pragma once

#include <QCursor>
#include <QSize>

// The program's own pictures, compiled in as resources. Each is an SVG drawn for the size given.
namespace uiArtwork {

// Registers the pictures with the resource system; the program calls it once before it uses them.
void LoadResources();

inline constexpr char kAppIcon[] = ":/lumora/lumora.svg";             // any size, square
inline constexpr char kLogo[] = ":/lumora/logo.svg";                  // 404 x 150, for a dark work area
inline constexpr QSize kLogoSize{404, 150};

// The four step buttons of the task panel, 40 x 40.
inline constexpr char kStepOpenImage[] = ":/lumora/steps/open-image.svg";
inline constexpr char kStepMaterialSize[] = ":/lumora/steps/set-material-size.svg";
inline constexpr char kStepCuttingParameters[] = ":/lumora/steps/set-cutting-parameters.svg";
inline constexpr char kStepPreviewSave[] = ":/lumora/steps/preview-save-toolpath.svg";
inline constexpr QSize kStepIconSize{40, 40};

// The view buttons, 24 x 24.
inline constexpr char kViewDownZ[] = ":/lumora/view/view-down-z.svg";
inline constexpr char kViewIsometric[] = ":/lumora/view/view-isometric.svg";
inline constexpr char kZoomToFit[] = ":/lumora/view/zoom-to-fit.svg";
inline constexpr QSize kViewIconSize{24, 24};

// The material block with Z zero on its top surface or at its bottom, 112 x 84.
inline constexpr char kZZeroTop[] = ":/lumora/material/z-zero-top.svg";
inline constexpr char kZZeroBottom[] = ":/lumora/material/z-zero-bottom.svg";
inline constexpr QSize kMaterialDiagramSize{112, 84};

// The cutting tools side on, 48 x 96, one per tool kind.
inline constexpr char kToolVBit[] = ":/lumora/tools/v-bit.svg";
inline constexpr char kToolEngraving[] = ":/lumora/tools/engraving.svg";
inline constexpr char kToolBallNose[] = ":/lumora/tools/ball-nose.svg";
inline constexpr char kToolEndMill[] = ":/lumora/tools/end-mill.svg";
inline constexpr QSize kToolPictureSize{48, 96};
// The picture of a tool kind (an mcToolKind code); null for any other code.
const char* ToolPicture(int kind);

// The preview's icons, 20 x 20: the fill and animation switches on and off, the plain material of the
// material list, and the preview operations.
inline constexpr char kFillOn[] = ":/lumora/preview/fill-on.svg";
inline constexpr char kFillOff[] = ":/lumora/preview/fill-off.svg";
inline constexpr char kAnimateOn[] = ":/lumora/preview/animate-on.svg";
inline constexpr char kAnimateOff[] = ":/lumora/preview/animate-off.svg";
inline constexpr char kPlainMaterial[] = ":/lumora/preview/plain-material.svg";
inline constexpr char kPreviewToolpath[] = ":/lumora/preview/preview-toolpath.svg";
inline constexpr char kPreviewAll[] = ":/lumora/preview/preview-all.svg";
inline constexpr char kDeleteWaste[] = ":/lumora/preview/delete-waste.svg";
inline constexpr char kResetPreview[] = ":/lumora/preview/reset-preview.svg";
inline constexpr char kSaveImage[] = ":/lumora/preview/save-image.svg";
inline constexpr QSize kPreviewIconSize{20, 20};

inline constexpr char kColourPickCursor[] = ":/lumora/cursors/colour-pick.svg"; // 32 x 32

// The eyedropper cursor for picking a colour from the picture; its hot spot is the tip.
QCursor ColourPickCursor();

} // namespace uiArtwork
