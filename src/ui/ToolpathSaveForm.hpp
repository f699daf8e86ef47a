#pragma once

#include "ui/uiJobEnd.hpp"
#include "ui/uiPanelDialog.hpp"

#include <QString>

#include <functional>

class LumoraApp;
class QComboBox;
class QLabel;
class QPushButton;
class TaskPanelHost;
class uiEstimateFields;
class uiPreviewMaterialFields;

// The page of the last step: the preview's material and fill colour, the estimated machining time
// with the rapid rate and scale factor it is based on, and saving the toolpath through one of the
// post-processor definitions, on the job runner with the progress display. "Save Toolpath" is enabled
// only while the toolpath can be saved; otherwise the time text's place says why. Every preview change redraws the view and is remembered.
class ToolpathSaveForm final : public uiPanelDialog {
    Q_OBJECT

public:
    // Asks for the file to write: parent, caption, suggested name, filter; empty when cancelled.
    using FileChooser = std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;

    ToolpathSaveForm(LumoraApp& app, TaskPanelHost& host, QWidget* parent = nullptr);

    // Where "Save Toolpath" asks for the file; the platform's save dialog unless replaced.
    void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    const uiPreviewMaterialFields& PreviewFields() const { return *m_preview; }
    QLabel& TimeLabel() const { return *m_timeText; }
    const uiEstimateFields& EstimateFields() const { return *m_estimate; }
    QComboBox& PostProcessorList() const { return *m_posts; }
    QPushButton& SaveButton() const { return *m_save; }

private:
    void BuildControls();
    void ShowTimeText();
    void Validate();

    void OnEstimateChanged();
    void OnPostProcessorChosen(int index);
    void OnSave();

    LumoraApp& m_app;
    TaskPanelHost& m_host;
    FileChooser m_chooseFile;
    // The toolpath is written on the job runner: its outcome is shown when the job ends.
    uiJobEnd m_saveEnd;

    uiPreviewMaterialFields* m_preview = nullptr;
    QLabel* m_timeText = nullptr;
    uiEstimateFields* m_estimate = nullptr;
    QComboBox* m_posts = nullptr;
    QPushButton* m_save = nullptr;
};
