#pragma once

#include "ui/uiPanelDialog.hpp"

#include <QPointer>

#include <functional>

class GraphicsViewWidget;
class LumoraApp;
class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;
class TaskPanelHost;
class uiGreyHistogram;
struct PictureAdjustments;

// The picture form of the first step: the size of the picture as read, "Load Image ...", making
// colours of the picture transparent by clicking them in the 3-D view, and the picture's adjustments.
// Each arming of the pick takes one click: Shift adds to the transparent colours, Ctrl takes colours
// within a tolerance of 20. The adjustments are a crop (typed, or dragged over the picture in the view),
// turns, flips, brightness, gamma and auto levels, with a histogram of the grey levels before and after
// them; each change is made at once, and the relief follows.
class ImageDialog : public uiPanelDialog {
    Q_OBJECT
public:
    ImageDialog(LumoraApp& app, TaskPanelHost& host, GraphicsViewWidget* view, std::function<void()> loadImage,
                QWidget* parent = nullptr);
    ~ImageDialog() override;

    // Arms the view's click hook (cancelling one armed before) with the pick cursor; false without a view.
    bool StartColourPick();
    void CancelColourPick();
    bool IsPickArmed() const;
    // Arms the view to take the next rectangle dragged over the picture as the crop; false without a view.
    bool StartCropDrag();

private:
    void BuildAdjustments();
    void Refresh();
    void TransparencyToggled(bool on);
    // The document's adjustments changed by change; the controls then show what the document has.
    void Adjust(const std::function<void(PictureAdjustments&)>& change);
    // The crop typed in the four boxes.
    void ApplyTypedCrop();
    // The controls show the document's adjustments and histogram.
    void ShowAdjustments();
    void ShowSliderValues();
    void AfterPictureChange();

    LumoraApp& m_app;
    TaskPanelHost& m_host;
    QPointer<GraphicsViewWidget> m_view;
    std::function<void()> m_loadImage;
    QLabel* m_widthCaption;
    QLabel* m_heightCaption;
    QLabel* m_widthText;
    QLabel* m_heightText;
    QLabel* m_noImage;
    QCheckBox* m_transparent;
    QPushButton* m_select;
    QLabel* m_hint;
    QLabel* m_adjustedSize;
    QSpinBox* m_cropX;
    QSpinBox* m_cropY;
    QSpinBox* m_cropWidth;
    QSpinBox* m_cropHeight;
    // Typing is taken once it pauses, so that each digit does not crop the picture.
    QTimer* m_cropTyping;
    QPushButton* m_dragCrop;
    QSlider* m_brightness;
    QLabel* m_brightnessText;
    QSlider* m_gamma;
    QLabel* m_gammaText;
    QCheckBox* m_autoLevels;
    uiGreyHistogram* m_histogram;
    QWidget* m_adjustments;
};
