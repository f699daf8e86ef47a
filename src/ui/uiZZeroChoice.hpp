#pragma once

#include <QWidget>

class QRadioButton;
class uiPanelDialog;

// Where Z zero lies: two radio buttons beside the picture of the material block, the upper one level
// with the block's top surface, the lower one with its bottom. The picture is one of the panel's
// pictures (kOnSurfacePicture or kAtBedPicture, in the same place), drawn by the panel under this
// widget; the one that matches the checked radio button is shown. The widget must be a child of the
// panel itself, so that the pictures can follow it when the layout moves it.
class uiZZeroChoice final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kOnSurfacePicture = 208;
    static constexpr int kAtBedPicture = 209;

    explicit uiZZeroChoice(uiPanelDialog& panel);

    bool OnSurface() const;
    // Checks the radio button and shows its picture.
    void SetOnSurface(bool onSurface);

signals:
    // The user clicked a radio button; its picture is shown already.
    void Clicked(bool onSurface);

protected:
    void moveEvent(QMoveEvent* event) override;

private:
    void ShowPicture(bool onSurface);

    uiPanelDialog& m_panel;
    QRadioButton* m_surface;
    QRadioButton* m_bed;
    QPoint m_picturesAt{0, 0};
};
