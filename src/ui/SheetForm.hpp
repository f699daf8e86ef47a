#pragma once

#include "app/MaterialSetup.hpp"
#include "ui/uiPanelDialog.hpp"

#include <map>
#include <utility>
#include <vector>

class LumoraApp;
class LumoraDoc;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TaskPanelHost;
class uiOriginFrame;
class uiZZeroChoice;

// The material setup panel of the second step: the job's width and height (locked to the aspect the
// job had when the panel opened), the XY origin and its coordinates, the thickness and where Z zero
// lies, and the job units. It edits a copy of the application's material block; Apply hands the copy
// to the application and moves the task panel on to the cutting parameters. Every change drops the
// document's results and marks the second step as the current one.
class SheetForm final : public uiPanelDialog {
    Q_OBJECT

public:
    // Without a document the panel edits the block for the next job. With convertOnUnits a switch of
    // units converts the numbers, otherwise it only relabels them; firstRun marks the panel of a new job.
    SheetForm(LumoraApp& app, LumoraDoc* document, TaskPanelHost& host, bool firstRun, bool convertOnUnits,
              QWidget* parent = nullptr);

    // The panel belongs to the new-job flow.
    bool IsFirstRun() const { return m_firstRun; }

private:
    void BuildControls();
    // A length written by the panel keeps its exact value while the field shows the text written, so that
    // switching units back and forth does not round the job to the decimals shown.
    void WriteLength(QLineEdit* edit, double value);
    double LengthOf(const QLineEdit* edit) const;
    void FillFields();
    MaterialSetup::Fields FieldValues() const;
    void ReadFields();
    void ShowUnitLabels();

    void OnWidthChanged();
    void OnHeightChanged();
    void OnSizeChanged();
    void OnDetailChanged();
    void OnZZeroClicked(bool onSurface);
    void OnUnitsClicked(bool inMM);
    void StepReaction();
    void ApplyReaction();
    void DiscardResults();
    void Apply();

    LumoraApp& m_app;
    LumoraDoc* m_document;
    TaskPanelHost& m_host;
    bool m_firstRun;
    MaterialSetup m_setup;
    bool m_sizeSync = false;
    bool m_changed = false;

    QLineEdit* m_width = nullptr;
    QLineEdit* m_height = nullptr;
    uiOriginFrame* m_origin = nullptr;
    QLineEdit* m_originX = nullptr;
    QLineEdit* m_originY = nullptr;
    uiZZeroChoice* m_zZero = nullptr;
    QLineEdit* m_thickness = nullptr;
    QRadioButton* m_inches = nullptr;
    QRadioButton* m_mm = nullptr;
    QPushButton* m_apply = nullptr;
    std::vector<QLabel*> m_unitLabels;
    std::map<const QLineEdit*, std::pair<QString, double>> m_written;
};
