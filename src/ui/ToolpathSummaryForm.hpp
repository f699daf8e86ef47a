#pragma once

#include "ui/uiPanelDialog.hpp"

class LumoraApp;
class QLabel;
class QPushButton;
class uiEstimateFields;

// The estimated machining time of every toolpath of the job and their total, with the rapid rate and
// scale factor they are based on; the texts follow every change of those. "Close" is enabled only
// while the rapid rate is above 0 and the scale factor at least 1; it remembers them and closes.
class ToolpathSummaryForm final : public uiPanelDialog {
    Q_OBJECT

public:
    explicit ToolpathSummaryForm(LumoraApp& app, QWidget* parent = nullptr);

    QLabel& TotalLabel() const { return *m_total; }
    QLabel& ListLabel() const { return *m_list; }
    const uiEstimateFields& EstimateFields() const { return *m_estimate; }
    QPushButton& CloseButton() const { return *m_close; }

signals:
    // "Close" was pressed: the main window removes the panel.
    void Closed();

protected:
    void OnOK() override;

private:
    void BuildControls();
    void ShowTimes();
    void OnEstimateChanged();

    LumoraApp& m_app;
    QLabel* m_total = nullptr;
    QLabel* m_list = nullptr;
    uiEstimateFields* m_estimate = nullptr;
    QPushButton* m_close = nullptr;
};
