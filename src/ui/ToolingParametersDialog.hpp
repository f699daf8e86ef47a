#pragma once

#include "ui/uiJobEnd.hpp"
#include "ui/uiPanelDialog.hpp"

#include <QString>

class LumoraApp;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;
class TaskPanelHost;

// The form of the step "Set Cutting Parameters": the carving tool with its rates, the carving depth,
// the line spacing as a share of the tool's width, the line angle, cross hatching, inversion, contrast
// and the rapid clearance gap, with the number of lines, their distance and the passes in Z that follow
// from them. It reads the application's carving parameters when it opens and writes them back on
// Calculate (the contrast at once); every change drops the document's toolpath. With the live preview
// on, every change also writes them back and cuts the preview again (typing after a short pause),
// showing how far that is, the machining time it comes to, or why the values cannot be carved.
class ToolingParametersDialog : public uiPanelDialog {
    Q_OBJECT

public:
    static constexpr int kTypingPause = 100; // milliseconds after the last key
    static constexpr const char* kUpdatingText = "Updating preview\u2026";
    static constexpr const char* kUpToDateText = "Preview up to date";

    ToolingParametersDialog(LumoraApp& app, TaskPanelHost& host, QWidget* parent = nullptr);
    ~ToolingParametersDialog() override;

    // The live preview was switched on or off: on, the preview is cut for the values shown.
    void FollowLivePreviewSwitch();

private:
    void BuildControls();
    void FillControls();
    void ConnectControls();

    bool JobInMM() const;
    // Shows the tool and enables the controls that need one; Calculate also needs a depth, stepover and
    // gap above 0.
    void UpdateToolState();
    void UpdateDerivedDisplays();
    void UpdateToolRates();
    // The slider shows the typed stepover, rounded and kept within its range.
    void SyncStepoverSlider();
    void DiscardToolpath();
    // The values of the edits and boxes into the application's carving parameters.
    void StoreParameters();
    // A parameter changed: the live preview follows, after the typing pause when typed.
    void LiveParameterChanged(bool typed);
    void StartLivePreview();
    // The status and the machining time as the live preview stands.
    void ShowLivePreviewState();

    void OnDepthChanged();
    void OnStepoverChanged();
    void OnLinesChanged();
    void OnStepoverSliderMoved(int position);
    void OnStepoverSliderDone();
    void OnContrastMoved(int position);
    void OnContrastDone();
    // Select (no tool given) or Edit: the tool database dialog; a tool it hands back becomes the carving tool.
    void ChooseTool(bool editCurrent);
    // Starts the calculation on the job runner; a calculation that runs is replaced by the new one.
    void OnCalculate();
    void ShowCalculated(const LumoraResult& result);

    LumoraApp& m_app;
    TaskPanelHost& m_host;
    uiJobEnd m_calculated;
    // Set while the slider writes the stepover edit, whose own change handling then stays away.
    bool m_sliderWritesStepover = false;
    QTimer* m_typingPause = nullptr;
    // Why the values shown cannot be carved, from the live preview's checks; empty when they can.
    QString m_liveRefusal;

    QLabel* m_toolPicture = nullptr;
    QLabel* m_toolName = nullptr;
    QLabel* m_toolGeometry = nullptr;
    QLabel* m_feedPlungeCaption = nullptr;
    QLabel* m_feedPlunge = nullptr;
    QLabel* m_spindleCaption = nullptr;
    QLabel* m_spindle = nullptr;
    QPushButton* m_select = nullptr;
    QPushButton* m_edit = nullptr;
    QLineEdit* m_depth = nullptr;
    QLabel* m_depthUnit = nullptr;
    QSlider* m_stepoverSlider = nullptr;
    QLineEdit* m_stepover = nullptr;
    QLabel* m_lineCount = nullptr;
    QLabel* m_lineDistance = nullptr;
    QLabel* m_zPasses = nullptr;
    QLabel* m_machiningTime = nullptr;
    QLabel* m_liveStatus = nullptr;
    QLineEdit* m_angle = nullptr;
    QCheckBox* m_crossHatch = nullptr;
    QCheckBox* m_invert = nullptr;
    QSlider* m_contrastSlider = nullptr;
    QLabel* m_contrast = nullptr;
    QLineEdit* m_gap = nullptr;
    QLabel* m_gapUnit = nullptr;
    QPushButton* m_calculate = nullptr;
};
