/*
 * Lets the user either edit one tool or browse and change the whole tool database, with the list
 * beside the selected tool's fields. The fields are mirrored in m_fields. WriteFields copies them
 * into the widgets, ReadFields reads them back, and ToolDatabase checks, names and builds tools
 * from them. m_current holds the database index of the shown entry, and m_modified tells whether
 * its fields were edited since loading. MayLeaveCurrent asks before such edits are lost, and
 * Commit stores them. In edit mode the list is hidden, and Commit replaces m_editTool instead of
 * writing to the database.
 */
#include "ui/ToolDatabaseDialog.hpp"

#include "app/UserDataFiles.hpp"
#include "ui/uiArtwork.hpp"
#include "ui/uiMessageBox.hpp"
#include "util/utFormat.hpp"
#include "util/utUnits.hpp"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QSvgRenderer>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Fixed width of each edit field. kListWidth is the list's smallest width, and twice that value is
// the widest FillList will make it.
constexpr int kFieldWidth = 90;
constexpr int kListWidth = 300;

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

double Number(const QLineEdit* edit)
{
    return DoubleFromEditText(edit->text().toStdString());
}

int Integer(const QLineEdit* edit)
{
    return IntFromEditText(edit->text().toStdString());
}

// Compares a kind stored as an int, in combo data or m_fields.type, with an enum value.
bool IsKind(int type, mcToolKind kind)
{
    return type == static_cast<int>(kind);
}

// The list's icon of a tool kind: its picture, upright in a square.
QIcon KindIcon(int type)
{
    const char* file = uiArtwork::ToolPicture(type);
    if (!file)
        return {};
    // The picture is 16 pixels wide and is drawn at x 8, so it sits centred in the 32-pixel
    // square: (32 - 16) / 2 = 8.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QSvgRenderer(QString::fromLatin1(file)).render(&painter, QRectF(8, 0, 16, 32));
    return QIcon(pixmap);
}

QToolButton* ArrowButton(Qt::ArrowType arrow, const QString& name)
{
    auto* button = new QToolButton;
    button->setArrowType(arrow);
    button->setAccessibleName(name);
    button->setToolTip(name);
    // Holding the button repeats its clicks. The list's move buttons turn this off.
    button->setAutoRepeat(true);
    return button;
}

// Up and down buttons beside a field, with an optional text after them.
QWidget* SpinButtons(QToolButton* up, QToolButton* down, const QString& text = {})
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    // ConnectControls finds these buttons with findChildren on the row's last widget and takes the
    // first as up and the second as down, so the order they are added in matters.
    for (QToolButton* button : {up, down}) {
        button->setFixedSize(20, 20);
        layout->addWidget(button);
    }
    if (!text.isEmpty()) {
        layout->addSpacing(4);
        layout->addWidget(new QLabel(text));
    }
    layout->addStretch();
    return box;
}

} // namespace

ToolDatabaseDialog::ToolDatabaseDialog(const UserDataFiles& files, const utSettingsStore& settings, bool jobInMM,
                                       const mcTool* toolToEdit, std::vector<mcToolKind> allowedKinds,
                                       QWidget* parent, std::string notAllowedText)
    : QDialog(parent)
    , m_files(files)
    , m_settings(settings)
    , m_jobInMM(jobInMM)
    , m_allowedKinds(std::move(allowedKinds))
    , m_notAllowedText(std::move(notAllowedText))
{
    // The fields start from new-tool values in the job's unit until a tool is loaded.
    m_fields.data = ToolDatabase::NewToolData(jobInMM);
    ToolDatabase::DeriveStepoverPercentages(m_fields);
    // The dialog works on its own copy of the tool, kept in that tool's unit, so the caller's tool
    // is not changed.
    if (toolToEdit)
        m_editTool = toolToEdit->CopyInUnits(toolToEdit->InMM());

    BuildControls();
    ConnectControls();
    // The size hint is taken after the fields are filled and before ShowRowsFor hides any row.
    WriteFields();
    // The fields keep the room of their longest rows: showing fewer rows (New, another kind) moves nothing.
    m_info->setMinimumSize(m_info->sizeHint());
    // No rows show until a tool is loaded or New is chosen.
    ShowRowsFor(std::nullopt);
    if (EditMode()) {
        setWindowTitle(QStringLiteral("Edit Tool"));
        m_listPane->hide();
        m_type->setEnabled(false);
        LoadTool(*m_editTool);
        return;
    }

    setWindowTitle(QStringLiteral("Tool Database"));
    // A load problem is reported, but the dialog carries on with whatever the database holds.
    if (std::optional<std::string> problem = m_database.Load(m_files))
        uiShowMessage(parent, *problem);
    FillList();
    // Signals are connected by now, so selecting row 0 goes through OnSelectionChanged, which
    // loads that tool into the fields.
    if (!m_database.Tools().empty())
        SelectListRow(0);
    UpdateListButtons();
}

ToolDatabaseDialog::~ToolDatabaseDialog() = default;

void ToolDatabaseDialog::BuildControls()
{
    m_list = new QTreeWidget;
    m_list->setObjectName(QStringLiteral("toolList"));
    m_list->setAccessibleName(QStringLiteral("Tool List"));
    m_list->setColumnCount(1);
    m_list->setHeaderLabels({QStringLiteral("Description")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setMinimumWidth(kListWidth);
    m_list->header()->setStretchLastSection(true);
    auto* listLabel = new QLabel(QStringLiteral("Tool List"));
    listLabel->setBuddy(m_list);
    m_new = new QPushButton(QStringLiteral("New ..."));
    m_new->setObjectName(QStringLiteral("newTool"));
    m_copy = new QPushButton(QStringLiteral("Copy ..."));
    m_copy->setObjectName(QStringLiteral("copyTool"));
    m_delete = new QPushButton(QStringLiteral("Delete"));
    m_delete->setObjectName(QStringLiteral("deleteTool"));
    m_moveUp = ArrowButton(Qt::UpArrow, QStringLiteral("Move tool up"));
    m_moveDown = ArrowButton(Qt::DownArrow, QStringLiteral("Move tool down"));
    m_moveUp->setAutoRepeat(false);
    m_moveDown->setAutoRepeat(false);
    auto* listButtons = new QHBoxLayout;
    for (QPushButton* button : {m_new, m_copy, m_delete})
        listButtons->addWidget(button);
    listButtons->addStretch();
    listButtons->addWidget(SpinButtons(m_moveUp, m_moveDown));
    m_listPane = new QWidget;
    auto* listLayout = new QVBoxLayout(m_listPane);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(listLabel);
    listLayout->addWidget(m_list, 1);
    listLayout->addLayout(listButtons);

    m_info = new QGroupBox(QStringLiteral("Tool Info"));
    auto* grid = new QGridLayout(m_info);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(2, 1);

    m_name = AddEditRow(kNameRow, "Name", "name");
    m_name->setMinimumWidth(240);
    // The name field is added again over columns 1 to 3, so it reaches wider than the other
    // fields.
    grid->addWidget(m_name, kNameRow, 1, 1, 3);
    m_type = new QComboBox;
    m_type->setObjectName(QStringLiteral("toolType"));
    // Item data holds the kind as an int, which WriteFields and ShowRowsFor look up with findData.
    m_type->addItem(KindIcon(static_cast<int>(mcToolKind::VBit)), QStringLiteral("V-Bit"),
                    static_cast<int>(mcToolKind::VBit));
    m_type->addItem(KindIcon(static_cast<int>(mcToolKind::Engraving)), QStringLiteral("Engraving"),
                    static_cast<int>(mcToolKind::Engraving));
    m_type->addItem(KindIcon(static_cast<int>(mcToolKind::BallNose)), QStringLiteral("Ball Nose"),
                    static_cast<int>(mcToolKind::BallNose));
    AddRow(kTypeRow, "Tool Type", m_type);

    AddHeading(kGeometryRow, "Geometry");
    m_unit = new QComboBox;
    m_unit->setObjectName(QStringLiteral("toolUnits"));
    m_unit->setAccessibleName(QStringLiteral("Tool units"));
    // Item data true means mm, matching mcToolData::inMM.
    m_unit->addItem(QStringLiteral("mm"), true);
    m_unit->addItem(QStringLiteral("inches"), false);
    m_diameter = AddEditRow(kDiameterRow, "Diameter (D)", "diameter", m_unit);
    m_angle = AddEditRow(kAngleRow, "Included Angle (A)", "angle",
                         SpinButtons(ArrowButton(Qt::UpArrow, QStringLiteral("Angle up")),
                                     ArrowButton(Qt::DownArrow, QStringLiteral("Angle down")),
                                     QStringLiteral("degrees")));
    // AddRow stores the label first in each row, so this is the angle caption that ShowRowsFor
    // retitles for each kind.
    m_angleCaption = qobject_cast<QLabel*>(m_rows[kAngleRow].front());
    m_flatDiameterUnit = new QLabel;
    m_flatDiameter = AddEditRow(kFlatDiameterRow, "Flat Diameter (F)", "flatDiameter", m_flatDiameterUnit);

    AddHeading(kCuttingRow, "Cutting Parameters");
    m_passDepthUnit = new QLabel;
    m_passDepth = AddEditRow(kPassDepthRow, "Pass Depth", "passDepth", m_passDepthUnit);

    AddHeading(kFeedsRow, "Feeds and Speeds");
    m_spindleSpeed = AddEditRow(kSpindleRow, "Spindle Speed", "spindleSpeed", new QLabel(QStringLiteral("r.p.m")));
    m_feedRate = AddEditRow(kFeedRateRow, "Feed Rate", "feedRate");
    m_rateUnit = new QComboBox;
    m_rateUnit->setObjectName(QStringLiteral("rateUnits"));
    m_rateUnit->setAccessibleName(QStringLiteral("Rate units"));
    for (int code = 0; code < kRateUnitCount; ++code)
        m_rateUnit->addItem(Text(RateUnitName(code)), code);
    m_plungeRate = AddEditRow(kPlungeRateRow, "Plunge Rate", "plungeRate", m_rateUnit);
    m_toolNumber = AddEditRow(kToolNumberRow, "Tool Number", "toolNumber",
                              SpinButtons(ArrowButton(Qt::UpArrow, QStringLiteral("Tool number up")),
                                          ArrowButton(Qt::DownArrow, QStringLiteral("Tool number down"))));

    m_picture = new QLabel;
    m_picture->setObjectName(QStringLiteral("toolPicture"));
    m_picture->setFixedSize(uiArtwork::kToolPictureSize);
    // The picture takes column 3 for six rows, starting at the diameter row.
    grid->addWidget(m_picture, kDiameterRow, 3, 6, 1, Qt::AlignTop | Qt::AlignRight);

    m_apply = new QPushButton(QStringLiteral("Apply"));
    m_apply->setObjectName(QStringLiteral("apply"));
    // Apply is not auto-default, so pressing Enter in a field goes to OK rather than Apply.
    m_apply->setAutoDefault(false);
    // The stretch row below the last field keeps Apply at the bottom of the group box.
    grid->setRowStretch(kRowCount, 1);
    grid->addWidget(m_apply, kRowCount + 1, 3, Qt::AlignRight);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &ToolDatabaseDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ToolDatabaseDialog::reject);

    auto* panes = new QHBoxLayout;
    panes->addWidget(m_listPane, 1);
    panes->addWidget(m_info);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(panes, 1);
    layout->addWidget(buttons);
}

void ToolDatabaseDialog::AddRow(Row row, const char* caption, QWidget* field, QWidget* after)
{
    auto* grid = static_cast<QGridLayout*>(m_info->layout());
    auto* label = new QLabel(QString::fromLatin1(caption));
    label->setBuddy(field);
    field->setAccessibleName(label->text());
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    // Every widget of a row is kept so ShowRowsFor can show or hide the row as a whole. The
    // optional trailing widget goes last, where ConnectControls looks for it.
    m_rows[row] = {label, field};
    if (after) {
        grid->addWidget(after, row, 2);
        m_rows[row].push_back(after);
    }
}

QLineEdit* ToolDatabaseDialog::AddEditRow(Row row, const char* caption, const char* objectName, QWidget* after)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setFixedWidth(kFieldWidth);
    AddRow(row, caption, edit, after);
    return edit;
}

void ToolDatabaseDialog::AddHeading(Row row, const char* caption)
{
    auto* heading = new QLabel(QString::fromLatin1(caption));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    static_cast<QGridLayout*>(m_info->layout())->addWidget(heading, row, 0, 1, 3, Qt::AlignBottom);
    // A heading is its row's only widget, so ShowRowsFor shows it exactly when a kind is chosen.
    m_rows[row] = {heading};
}

void ToolDatabaseDialog::ConnectControls()
{
    connect(m_list, &QTreeWidget::currentItemChanged, this, &ToolDatabaseDialog::OnSelectionChanged);
    // Double-clicking accepts only when an entry is current.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (SelectedIndex())
            accept();
    });
    connect(m_new, &QPushButton::clicked, this, &ToolDatabaseDialog::OnNew);
    connect(m_copy, &QPushButton::clicked, this, &ToolDatabaseDialog::OnCopy);
    connect(m_delete, &QPushButton::clicked, this, &ToolDatabaseDialog::OnDelete);
    connect(m_moveUp, &QToolButton::clicked, this, [this] { OnMove(true); });
    connect(m_moveDown, &QToolButton::clicked, this, [this] { OnMove(false); });
    connect(m_apply, &QPushButton::clicked, this, [this] { Commit(false); });

    // activated and textEdited fire only on user input, so the setCurrentIndex and setText calls
    // in WriteFields do not mark the fields modified.
    connect(m_type, &QComboBox::activated, this, &ToolDatabaseDialog::OnTypeChosen);
    connect(m_unit, &QComboBox::activated, this, &ToolDatabaseDialog::OnUnitChosen);
    connect(m_rateUnit, &QComboBox::activated, this, &ToolDatabaseDialog::MarkModified);
    for (QLineEdit* edit : {m_name, m_passDepth, m_spindleSpeed, m_feedRate, m_plungeRate, m_toolNumber})
        connect(edit, &QLineEdit::textEdited, this, &ToolDatabaseDialog::MarkModified);
    // Edits to the size fields also update the stepovers and the generated name.
    for (QLineEdit* edit : {m_diameter, m_flatDiameter, m_angle})
        connect(edit, &QLineEdit::textEdited, this, &ToolDatabaseDialog::OnSizeChanged);

    const auto spinButtons = [this](Row row) { return m_rows[row].back()->findChildren<QToolButton*>(); };
    const QList<QToolButton*> angleButtons = spinButtons(kAngleRow);
    connect(angleButtons[0], &QToolButton::clicked, this, [this] { OnAngleStep(true); });
    connect(angleButtons[1], &QToolButton::clicked, this, [this] { OnAngleStep(false); });
    const QList<QToolButton*> numberButtons = spinButtons(kToolNumberRow);
    connect(numberButtons[0], &QToolButton::clicked, this, [this] { OnToolNumberStep(true); });
    connect(numberButtons[1], &QToolButton::clicked, this, [this] { OnToolNumberStep(false); });
}

std::unique_ptr<mcTool> ToolDatabaseDialog::ResultTool() const
{
    // Edit mode returns its edited copy, and database mode returns the shown entry. With neither,
    // the result is null. The caller gets its own copy in the tool's unit.
    const mcTool* tool = EditMode() ? m_editTool.get()
                         : m_current  ? m_database.Tools()[*m_current].get()
                                      : nullptr;
    return tool ? tool->CopyInUnits(tool->InMM()) : nullptr;
}

void ToolDatabaseDialog::accept()
{
    // A failed check keeps the dialog open. Only this commit applies the allowed-kind test.
    if (!Commit(true))
        return;
    if (!EditMode()) {
        // A save problem is reported, but the dialog still closes as accepted.
        if (std::optional<std::string> problem = m_database.Save(m_files))
            uiShowMessage(this, *problem);
    }
    QDialog::accept();
}

// The list ------------------------------------------------------------------------------------------

void ToolDatabaseDialog::FillList()
{
    // Blocking signals stops the clearing and refilling from reaching OnSelectionChanged.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    for (const std::unique_ptr<mcTool>& tool : m_database.Tools()) {
        auto* item = new QTreeWidgetItem(m_list, {Text(tool->Name())});
        item->setIcon(0, KindIcon(static_cast<int>(tool->Kind())));
        item->setToolTip(0, item->text(0));
    }
    // Wide enough for the longest name, within reason: a longer one shows whole in its tip.
    int widest = 0;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        widest = std::max(widest, m_list->fontMetrics().horizontalAdvance(m_list->topLevelItem(i)->text(0)));
    const int padding = m_list->iconSize().width() + 4 * m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) +
                        2 * m_list->frameWidth() + m_list->verticalScrollBar()->sizeHint().width() + 12;
    // A widest name of 400 pixels with 60 pixels of padding asks for 460, which lies between 300
    // and 600. A 700-pixel name is held at 600.
    m_list->setMinimumWidth(std::clamp(widest + padding, kListWidth, 2 * kListWidth));
    // The shown entry is reselected while signals are still blocked.
    if (m_current)
        m_list->setCurrentItem(m_list->topLevelItem(static_cast<int>(*m_current)));
}

void ToolDatabaseDialog::SelectListRow(std::optional<std::size_t> index)
{
    m_list->setCurrentItem(index ? m_list->topLevelItem(static_cast<int>(*index)) : nullptr);
}

std::optional<std::size_t> ToolDatabaseDialog::SelectedIndex() const
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item)
        return std::nullopt;
    return static_cast<std::size_t>(m_list->indexOfTopLevelItem(item));
}

void ToolDatabaseDialog::UpdateListButtons()
{
    const std::optional<std::size_t> selected = SelectedIndex();
    m_copy->setEnabled(selected.has_value());
    m_delete->setEnabled(selected.has_value());
    // With three tools and the last one selected (index 2), Down is disabled because 2 + 1 is not
    // below 3.
    m_moveUp->setEnabled(selected && *selected > 0);
    m_moveDown->setEnabled(selected && *selected + 1 < m_database.Tools().size());
}

void ToolDatabaseDialog::OnSelectionChanged()
{
    const std::optional<std::size_t> wanted = SelectedIndex();
    // Nothing needs loading when the selection is still on the shown entry.
    if (wanted == m_current) {
        UpdateListButtons();
        return;
    }
    // The move is refused on Cancel, or when storing the edits fails.
    if (!MayLeaveCurrent(wanted)) {
        // A click selects its entry after telling of it: the shown entry is selected again afterwards.
        QTimer::singleShot(0, this, [this] {
            const QSignalBlocker quiet(m_list);
            SelectListRow(m_current);
        });
        return;
    }
    // Storing the changes refills the list, selecting the stored entry.
    {
        const QSignalBlocker quiet(m_list);
        // Selecting wanted again, without signals, puts the user's choice back in place.
        SelectListRow(wanted);
    }
    m_current = wanted;
    if (m_current)
        LoadTool(*m_database.Tools()[*m_current]);
    else
        ShowRowsFor(std::nullopt);
    UpdateListButtons();
}

bool ToolDatabaseDialog::MayLeaveCurrent(std::optional<std::size_t> next)
{
    // No question is asked when nothing is shown, nothing was edited, or the selection stays on
    // the shown entry.
    if (!m_current || !m_modified || next == m_current)
        return true;
    const QMessageBox::StandardButton answer =
        QMessageBox::question(this, QStringLiteral("Lumora"), Text(std::string(ToolDatabase::kSaveChangesQuestion)),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::No) {
        // No discards the edits, and the caller then replaces the fields.
        m_modified = false;
        return true;
    }
    // Yes stores the edits without the allowed-kind test. A failed check keeps the user on the
    // current entry.
    return Commit(false);
}

void ToolDatabaseDialog::OnNew()
{
    if (!MayLeaveCurrent(std::nullopt))
        return;
    m_current.reset();
    {
        const QSignalBlocker quiet(m_list);
        m_list->setCurrentItem(nullptr);
        m_list->clearSelection();
    }
    m_name->clear();
    // Index -1 leaves the type combo blank, and kNoType shows only the name and type rows until a
    // kind is chosen.
    m_type->setCurrentIndex(-1);
    m_fields.type = ToolDatabase::kNoType;
    ShowRowsFor(ToolDatabase::kNoType);
    m_unit->setCurrentIndex(m_unit->findData(m_jobInMM));
    // This marks the fields modified, but Apply stays disabled until a kind is chosen.
    OnUnitChosen();
    UpdateListButtons();
    m_name->setFocus();
}

void ToolDatabaseDialog::OnCopy()
{
    const std::optional<std::size_t> selected = SelectedIndex();
    // Nothing is copied without a selection.
    if (!selected || !MayLeaveCurrent(*selected + 1))
        return;
    // InsertCopy returns the copy's index, which becomes the shown entry, and FillList then
    // selects it without signals.
    m_current = m_database.InsertCopy(*selected);
    FillList();
    LoadTool(*m_database.Tools()[*m_current]);
    UpdateListButtons();
}

void ToolDatabaseDialog::OnDelete()
{
    const std::optional<std::size_t> selected = SelectedIndex();
    if (!selected)
        return;
    // No question is asked, so edits to the shown entry are dropped. Remove gives the index to
    // show next, or none.
    m_current = m_database.Remove(*selected);
    m_modified = false;
    FillList();
    if (m_current)
        LoadTool(*m_database.Tools()[*m_current]);
    else
        ShowRowsFor(std::nullopt);
    UpdateListButtons();
}

void ToolDatabaseDialog::OnMove(bool up)
{
    const std::optional<std::size_t> selected = SelectedIndex();
    if (!selected)
        return;
    // Only the order changes. The fields and their modified state stay as they are.
    m_current = m_database.Move(*selected, up);
    FillList();
    UpdateListButtons();
}

// The fields -----------------------------------------------------------------------------------------

void ToolDatabaseDialog::ShowRowsFor(std::optional<int> type)
{
    // With no value, every row hides, and kNoType shows only the name and type rows. A V-bit shows
    // every row except flat diameter. An engraving tool shows all rows, with the angle titled as a
    // side angle. A ball nose shows neither the angle nor the flat diameter.
    const bool kindChosen = type && *type != ToolDatabase::kNoType;
    const bool pointed = type && (IsKind(*type, mcToolKind::VBit) || IsKind(*type, mcToolKind::Engraving));
    for (int row = 0; row < kRowCount; ++row) {
        bool visible = kindChosen;
        if (row == kNameRow || row == kTypeRow)
            visible = type.has_value();
        if (row == kAngleRow)
            visible = pointed;
        if (row == kFlatDiameterRow)
            visible = type && IsKind(*type, mcToolKind::Engraving);
        for (QWidget* widget : m_rows[row])
            widget->setVisible(visible);
    }
    if (type && IsKind(*type, mcToolKind::Engraving))
        m_angleCaption->setText(QStringLiteral("Side Angle (A)"));
    else
        m_angleCaption->setText(QStringLiteral("Included Angle (A)"));
    m_angle->setAccessibleName(m_angleCaption->text());
    const char* picture = kindChosen ? uiArtwork::ToolPicture(*type) : nullptr;
    m_picture->setVisible(picture != nullptr);
    if (picture) {
        m_picture->setPixmap(QIcon(QString::fromLatin1(picture)).pixmap(uiArtwork::kToolPictureSize));
        // A kind missing from the type combo is named End Mill.
        const int position = m_type->findData(*type);
        m_picture->setAccessibleName(QStringLiteral("Tool picture: ") +
                                     (position >= 0 ? m_type->itemText(position) : QStringLiteral("End Mill")));
    }
    // Apply is offered only in database mode. Edit mode commits through OK.
    m_apply->setVisible(kindChosen && !EditMode());
}

void ToolDatabaseDialog::UpdateUnitLabels()
{
    const QString unit = Text(UnitName(m_unit->currentData().toBool()));
    m_flatDiameterUnit->setText(unit);
    m_passDepthUnit->setText(unit);
}

void ToolDatabaseDialog::UpdateApplyState()
{
    // Apply needs both edits and a chosen kind.
    m_apply->setEnabled(m_modified && m_fields.type != ToolDatabase::kNoType);
}

void ToolDatabaseDialog::LoadTool(const mcTool& tool)
{
    m_fields = ToolDatabase::FieldsOf(tool);
    WriteFields();
    // The name counts as generated only when it equals what GeneratedName gives for these fields.
    // In that case later size changes keep renaming it, while a name the user chose is kept.
    m_autoName = m_fields.name == ToolDatabase::GeneratedName(m_fields) ? m_fields.name : std::string();
    ShowRowsFor(m_fields.type);
    // Writing the fields fires no edit signals, yet the flag is reset here because loading
    // replaces any earlier edits.
    m_modified = false;
    UpdateApplyState();
}

void ToolDatabaseDialog::WriteFields()
{
    const mcToolData& data = m_fields.data;
    m_name->setText(Text(m_fields.name));
    // A value missing from a combo's data gives index -1 and leaves the combo blank.
    m_type->setCurrentIndex(m_type->findData(m_fields.type));
    m_unit->setCurrentIndex(m_unit->findData(data.inMM));
    UpdateUnitLabels();
    m_diameter->setText(Text(EditTextFromDouble(data.diameter, data.inMM)));
    m_angle->setText(Text(EditTextFromDouble(m_fields.angle, data.inMM, 3)));
    m_flatDiameter->setText(Text(EditTextFromDouble(m_fields.flatDiameter, data.inMM)));
    m_passDepth->setText(Text(EditTextFromDouble(data.passDepth, data.inMM)));
    m_spindleSpeed->setText(Text(EditTextFromInt(data.spindleSpeed)));
    m_feedRate->setText(Text(EditTextFromDouble(data.feedRate, data.inMM)));
    m_plungeRate->setText(Text(EditTextFromDouble(data.plungeRate, data.inMM)));
    m_rateUnit->setCurrentIndex(m_rateUnit->findData(data.rateUnits));
    m_toolNumber->setText(Text(EditTextFromInt(data.toolNumber)));
}

void ToolDatabaseDialog::ReadFields()
{
    mcToolData& data = m_fields.data;
    // The type and stepovers are not read here. m_fields keeps them as set by LoadTool,
    // OnTypeChosen or ToolDatabase.
    m_fields.name = m_name->text().toStdString();
    data.inMM = m_unit->currentData().toBool();
    data.diameter = Number(m_diameter);
    data.passDepth = Number(m_passDepth);
    data.spindleSpeed = Integer(m_spindleSpeed);
    data.feedRate = Number(m_feedRate);
    data.plungeRate = Number(m_plungeRate);
    data.rateUnits = m_rateUnit->currentData().toInt();
    data.toolNumber = Integer(m_toolNumber);
    m_fields.angle = Number(m_angle);
    m_fields.flatDiameter = Number(m_flatDiameter);
}

void ToolDatabaseDialog::UpdateGeneratedName()
{
    const QString typed = m_name->text().trimmed();
    // A name the user typed is left alone. An empty name, or one still equal to the last generated
    // name, is replaced.
    if (!typed.isEmpty() && typed.toStdString() != m_autoName)
        return;
    ReadFields();
    const std::string generated = ToolDatabase::GeneratedName(m_fields);
    // When no name can be generated, the field keeps its text.
    if (generated.empty())
        return;
    m_autoName = generated;
    m_fields.name = generated;
    m_name->setText(Text(generated));
}

void ToolDatabaseDialog::MarkModified()
{
    m_modified = true;
    UpdateApplyState();
}

void ToolDatabaseDialog::OnTypeChosen(int position)
{
    const int type = m_type->itemData(position).toInt();
    ShowRowsFor(type);
    // Starting values are loaded only for the first kind chosen for the first tool of an empty
    // database. Later type changes keep the fields as they are.
    if (m_database.Tools().empty() && !m_typeChosenBefore && !EditMode()) {
        // The first tool of an empty database starts from the values last used for its kind.
        ReadFields();
        m_fields.type = type;
        ToolDatabase::LoadStartingValues(m_fields, m_settings);
        WriteFields();
    }
    m_typeChosenBefore = true;
    m_fields.type = type;
    UpdateGeneratedName();
    MarkModified();
}

void ToolDatabaseDialog::OnUnitChosen()
{
    UpdateUnitLabels();
    MarkModified();
}

void ToolDatabaseDialog::OnSizeChanged()
{
    ReadFields();
    // StepoversFollowBase works on the sizes just read, before the name is regenerated from them.
    ToolDatabase::StepoversFollowBase(m_fields);
    UpdateGeneratedName();
    MarkModified();
}

void ToolDatabaseDialog::OnAngleStep(bool up)
{
    const mcToolKind kind = static_cast<mcToolKind>(m_fields.type);
    // The stepped angle is formatted as for mm whatever the tool's unit, and is then handled like
    // a typed size change.
    m_angle->setText(Text(EditTextFromDouble(ToolDatabase::StepAngle(Number(m_angle), kind, up), true, 3)));
    OnSizeChanged();
}

void ToolDatabaseDialog::OnToolNumberStep(bool up)
{
    const int number = Integer(m_toolNumber) + (up ? 1 : -1);
    // Stepping down from 0 would give -1, so the step is ignored and the number stays 0.
    if (number < 0)
        return;
    m_toolNumber->setText(Text(EditTextFromInt(number)));
    MarkModified();
}

bool ToolDatabaseDialog::Commit(bool withTypeTest)
{
    ReadFields();
    // The clearance stepover is raised so it is never below the stepover.
    if (m_fields.data.clearanceStepover < m_fields.data.stepover)
        m_fields.data.clearanceStepover = m_fields.data.stepover;
    // The allowed-kind test applies only with withTypeTest. accept passes it, but Apply and
    // MayLeaveCurrent do not.
    std::optional<utMessage> problem =
        ToolDatabase::CheckFields(m_fields, withTypeTest ? &m_allowedKinds : nullptr, m_notAllowedText);
    // Name and type checks run only when the field checks pass. Their last argument is false in
    // edit mode.
    if (!problem)
        problem = m_database.CheckNameAndType(m_fields, m_current, !EditMode());
    if (problem) {
        uiShowMessage(this, *problem);
        return false;
    }
    ToolDatabase::BuiltTool built = ToolDatabase::BuildTool(m_fields);
    if (!built.tool) {
        uiShowMessage(this, built.message);
        return false;
    }
    if (EditMode()) {
        m_editTool = std::move(built.tool);
    } else {
        // Store returns the index the entry now has, and the list is refilled to show its name
        // with that entry selected.
        m_current = m_database.Store(std::move(built.tool), m_current);
        FillList();
        UpdateListButtons();
    }
    m_modified = false;
    UpdateApplyState();
    return true;
}
