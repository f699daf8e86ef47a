#pragma once

#include "ui/uiJobEnd.hpp"
#include "ui/uiPanelDialog.hpp"

#include <functional>

class LumoraApp;
class QCheckBox;
class QPushButton;
class TaskPanelHost;
class uiPreviewMaterialFields;

// The preview panel: the preview's material and fill colour, whether the simulation is animated and
// draws the tool, and the preview operations on the document's preview block: cut it again by the
// toolpath, reset it to the uncut block, remove the material outside the carving, save the view's
// picture. "Close" hands the task panel back to the current step.
class CSimulationForm final : public uiPanelDialog {
    Q_OBJECT

public:
    // saveImage saves the 3-D view's shaded picture, asking for the file.
    CSimulationForm(LumoraApp& app, TaskPanelHost& host, std::function<void()> saveImage, QWidget* parent = nullptr);

    const uiPreviewMaterialFields& PreviewFields() const { return *m_preview; }
    QCheckBox& AnimateBox() const { return *m_animate; }
    QCheckBox& DrawToolBox() const { return *m_drawTool; }
    QPushButton& PreviewButton() const { return *m_previewToolpath; }
    QPushButton& PreviewAllButton() const { return *m_previewAll; }
    QPushButton& DeleteWasteButton() const { return *m_deleteWaste; }
    QPushButton& ResetButton() const { return *m_reset; }
    QPushButton& SaveImageButton() const { return *m_saveImage; }
    QPushButton& CloseButton() const { return *m_close; }

signals:
    void Closed();

private:
    void BuildControls();
    void OnAnimateToggled(bool on);
    void ShowAnimateIcon();
    void PreviewToolpath();
    void ShowPreviewButtons();

    LumoraApp& m_app;
    TaskPanelHost& m_host;
    uiJobEnd m_previewed;
    std::function<void()> m_saveViewImage;

    uiPreviewMaterialFields* m_preview = nullptr;
    QCheckBox* m_animate = nullptr;
    QCheckBox* m_drawTool = nullptr;
    QPushButton* m_previewToolpath = nullptr;
    QPushButton* m_previewAll = nullptr;
    QPushButton* m_deleteWaste = nullptr;
    QPushButton* m_reset = nullptr;
    QPushButton* m_saveImage = nullptr;
    QPushButton* m_close = nullptr;
};
