#pragma once

#include <QColor>
#include <QObject>

#include <array>

class LumoraApp;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QPushButton;
class QWidget;

// The preview's material, fill colour and "Use fill " switch as the preview and save panels show them:
// rows added to the panel's grid. A folder heading chosen in the material list gives way to the
// material below it; the plain fill colour switches "Use fill " on; the colour button works only
// while the fill is used. Every change goes into the application's preview settings and the settings
// store at once.
class uiPreviewMaterialFields : public QObject {
    Q_OBJECT

public:
    // Adds "Material", "Fill Color" and "Use fill " to the grid from `row` on, which is left after
    // them; the grid has three columns.
    uiPreviewMaterialFields(LumoraApp& app, QWidget& panel, QGridLayout& grid, int& row);

    // The three extra colours offered beside the standard ones: dark red, green and blue.
    static const std::array<QColor, 3>& ExtraInlayColours();

    QComboBox& MaterialList() const { return *m_material; }
    QPushButton& InlayColourButton() const { return *m_inlayColour; }
    QCheckBox& UseFillBox() const { return *m_useFill; }

signals:
    // The preview looks different: the view is to be drawn again.
    void Changed();

private:
    void ShowInlayColour();
    void OnMaterialChosen(int index);
    void OnUseFillToggled(bool on);
    void OnChooseInlayColour();

    LumoraApp& m_app;
    QComboBox* m_material;
    QPushButton* m_inlayColour;
    QCheckBox* m_useFill;
};
