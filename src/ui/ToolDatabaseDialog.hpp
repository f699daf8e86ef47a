#pragma once

#include "app/ToolDatabase.hpp"

#include <QDialog>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class UserDataFiles;
class utSettingsStore;

// The modal "Tool Database": the user's list of cutting tools with the fields of the one shown, to
// add, copy, delete, reorder and edit tools. OK stores the shown tool, saves the list to the user's
// tool database file and closes; the caller then takes the chosen tool with ResultTool.
//
// Given a tool, the dialog edits that tool alone ("Edit Tool"): no list, and the file is neither
// read nor written.
class ToolDatabaseDialog : public QDialog {
    Q_OBJECT

public:
    // allowedKinds: the kinds OK accepts (all when empty); a tool of another kind is refused with
    // notAllowedText. New tools start in the job's units.
    ToolDatabaseDialog(const UserDataFiles& files, const utSettingsStore& settings, bool jobInMM,
                       const mcTool* toolToEdit, std::vector<mcToolKind> allowedKinds, QWidget* parent = nullptr,
                       std::string notAllowedText = std::string(ToolDatabase::kNotAllowedText));
    ~ToolDatabaseDialog() override;

    // After OK: a copy of the edited tool, or of the list's chosen one; null when there is none.
    std::unique_ptr<mcTool> ResultTool() const;

public slots:
    // OK: stores the tool (refusing kinds that are not allowed) and, for the list, saves the file.
    void accept() override;

private:
    enum Row {
        kNameRow,
        kTypeRow,
        kGeometryRow,
        kDiameterRow,
        kAngleRow,
        kFlatDiameterRow,
        kCuttingRow,
        kPassDepthRow,
        kFeedsRow,
        kSpindleRow,
        kFeedRateRow,
        kPlungeRateRow,
        kToolNumberRow,
        kRowCount,
    };

    void BuildControls();
    void AddRow(Row row, const char* caption, QWidget* field, QWidget* after = nullptr);
    QLineEdit* AddEditRow(Row row, const char* caption, const char* objectName, QWidget* after = nullptr);
    void AddHeading(Row row, const char* caption);
    void ConnectControls();
    bool EditMode() const { return m_editTool != nullptr; }

    void FillList();
    void SelectListRow(std::optional<std::size_t> index);
    std::optional<std::size_t> SelectedIndex() const;
    void UpdateListButtons();
    // The rows of a kind; kNoType: name and type only; none: no rows at all.
    void ShowRowsFor(std::optional<int> type);
    void UpdateUnitLabels();
    void UpdateApplyState();

    void LoadTool(const mcTool& tool);
    void WriteFields();
    void ReadFields();
    void UpdateGeneratedName();
    void MarkModified();

    // Whether the shown entry may be left for `next`; asks to save unsaved changes.
    bool MayLeaveCurrent(std::optional<std::size_t> next);
    // Stores the fields as a tool; false, with the reasons shown, when they do not make one.
    bool Commit(bool withTypeTest);

    void OnSelectionChanged();
    void OnNew();
    void OnCopy();
    void OnDelete();
    void OnMove(bool up);
    void OnTypeChosen(int position);
    void OnUnitChosen();
    void OnSizeChanged();
    void OnAngleStep(bool up);
    void OnToolNumberStep(bool up);

    const UserDataFiles& m_files;
    const utSettingsStore& m_settings;
    bool m_jobInMM;
    std::vector<mcToolKind> m_allowedKinds;
    std::string m_notAllowedText;

    ToolDatabase m_database;
    std::unique_ptr<mcTool> m_editTool;
    ToolDatabase::ToolFields m_fields;
    // The last name the dialog made itself: a name field holding it (or nothing) follows the size.
    std::string m_autoName;
    bool m_modified = false;
    bool m_typeChosenBefore = false;
    std::optional<std::size_t> m_current;

    QTreeWidget* m_list = nullptr;
    QPushButton* m_new = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_delete = nullptr;
    QToolButton* m_moveUp = nullptr;
    QToolButton* m_moveDown = nullptr;
    QWidget* m_listPane = nullptr;
    QGroupBox* m_info = nullptr;
    std::vector<QWidget*> m_rows[kRowCount];
    QLineEdit* m_name = nullptr;
    QComboBox* m_type = nullptr;
    QLineEdit* m_diameter = nullptr;
    QComboBox* m_unit = nullptr;
    QLabel* m_angleCaption = nullptr;
    QLineEdit* m_angle = nullptr;
    QLineEdit* m_flatDiameter = nullptr;
    QLabel* m_flatDiameterUnit = nullptr;
    QLineEdit* m_passDepth = nullptr;
    QLabel* m_passDepthUnit = nullptr;
    QLineEdit* m_spindleSpeed = nullptr;
    QLineEdit* m_feedRate = nullptr;
    QLineEdit* m_plungeRate = nullptr;
    QComboBox* m_rateUnit = nullptr;
    QLineEdit* m_toolNumber = nullptr;
    QLabel* m_picture = nullptr;
    QPushButton* m_apply = nullptr;
};
