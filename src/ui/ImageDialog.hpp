#pragma once

#include "ui/uiPanelDialog.hpp"

#include <QPointer>

#include <functional>

class GraphicsViewWidget;
class LumoraApp;
class QCheckBox;
class QLabel;
class QPushButton;
class TaskPanelHost;

// The picture form of the first step: the size of the picture as read, "Load Image ...", and making
// colours of the picture transparent by clicking them in the 3-D view. Each arming of the pick takes
// one click: Shift adds to the transparent colours, Ctrl takes colours within a tolerance of 20.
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

private:
    void Refresh();
    void TransparencyToggled(bool on);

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
};
