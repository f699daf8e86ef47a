#pragma once

#include "ui/uiPanelDialog.hpp"

class LumoraApp;
class QLabel;
class QLineEdit;
class TaskPanelHost;
class uiZZeroChoice;

// The home and safe-Z panel: where Z zero lies, the material thickness, the rapid clearance gap and the
// home position, in the job's units. OK hands them to the application, shows what it says, and closes
// the panel; values it refuses keep the panel open as typed. Enter is OK, Escape is Cancel.
class ToolpathPosForm final : public uiPanelDialog {
    Q_OBJECT

public:
    // Reads the material block and the position data remembered in the settings.
    ToolpathPosForm(LumoraApp& app, TaskPanelHost& host, QWidget* parent = nullptr);

signals:
    // The panel is done, by OK or Cancel: the main window removes it.
    void Closed();

protected:
    void OnOK() override;
    void OnCancel() override;

private:
    void BuildControls();
    void FillFields(double thickness, double gap, double homeX, double homeY, double homeZ);

    LumoraApp& m_app;
    TaskPanelHost& m_host;
    bool m_inMM;

    uiZZeroChoice* m_zZero = nullptr;
    QLineEdit* m_thickness = nullptr;
    QLineEdit* m_gap = nullptr;
    QLineEdit* m_homeX = nullptr;
    QLineEdit* m_homeY = nullptr;
    QLineEdit* m_homeZ = nullptr;
};
