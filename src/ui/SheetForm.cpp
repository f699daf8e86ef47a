/*
 * Builds and runs the material setup panel: a grid of length fields, the origin frame, the Z zero
 * choice and the unit buttons, all editing the MaterialSetup copy m_setup. Lengths reach the
 * fields through WriteLength, which remembers each exact value so LengthOf can return it while the
 * text is untouched. Each text change or click goes to a handler that marks the panel changed,
 * drops the document's results and has the host mark step two. A width or height edit also lets
 * the setup recompute the other side and checks again whether Apply may be pressed. Apply reads
 * every field into the setup and hands its block to the application.
 */
#include "ui/SheetForm.hpp"

#include "app/LumoraApp.hpp"
#include "ui/TaskPanelHost.hpp"
#include "ui/uiMessageBox.hpp"
#include "ui/uiOriginFrame.hpp"
#include "ui/uiZZeroChoice.hpp"
#include "util/utFormat.hpp"
#include "util/utUnits.hpp"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace {

// A bold label used for the section titles; the caller places it across all three grid columns.
QLabel* Heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// An edit beside its label, named after it for assistive tools.
QLineEdit* LabelledEdit(QLabel* label)
{
    auto* edit = new QLineEdit(label->parentWidget());
    edit->setAccessibleName(label->text());
    label->setBuddy(edit);
    return edit;
}

// Parses the text as typed, without the exact value WriteLength kept.
double ValueOf(const QLineEdit* edit)
{
    return DoubleFromEditText(edit->text().toStdString());
}

} // namespace

SheetForm::SheetForm(LumoraApp& app, LumoraDoc* document, TaskPanelHost& host, bool firstRun, bool convertOnUnits,
                     QWidget* parent)
    : uiPanelDialog(parent)
    , m_app(app)
    , m_document(document)
    , m_host(host)
    , m_firstRun(firstRun)
    , m_setup(app.Material(), convertOnUnits)
{
    BuildControls();

    const mcMaterialBlock& block = m_setup.Block();
    {
        // Only m_mm is blocked, so checking either button here does not run OnUnitsClicked and
        // convert the fields before they are filled.
        const QSignalBlocker quiet(m_mm);
        (block.InMM() ? m_mm : m_inches)->setChecked(true);
    }
    m_zZero->SetOnSurface(block.ZOriginOnSurface());
    // A job with an empty box starts at the lower-left origin instead of the block's stored one.
    m_origin->SetOrigin(block.Box().IsEmpty() ? mcXYOrigin::LowerLeft : block.XYOrigin());
    ShowUnitLabels();
    // Writing the fields runs their change reactions: the document's results are dropped and the
    // second step is marked as the current one.
    FillFields();
}

void SheetForm::BuildControls()
{
    auto* grid = new QGridLayout(this);
    grid->setColumnStretch(1, 1);
    // The unit column stays wide enough for the longer unit name, so the fields do not shift when
    // the units change.
    grid->setColumnMinimumWidth(2, fontMetrics().horizontalAdvance(QStringLiteral("inches")));
    int row = 0;
    // Each length row is label, edit and unit label. The unit label is kept in m_unitLabels so
    // ShowUnitLabels can relabel every row at once.
    const auto addLengthRow = [&](const QString& text) {
        auto* label = new QLabel(text, this);
        label->setWordWrap(true); // in a narrow task panel
        QLineEdit* edit = LabelledEdit(label);
        auto* unit = new QLabel(this);
        m_unitLabels.push_back(unit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(unit, row, 2);
        ++row;
        return edit;
    };
    const auto addHeading = [&](const QString& text) {
        // A 4-pixel spacer row sits before each heading except the first.
        if (row > 0)
            grid->setRowMinimumHeight(row++, 4);
        grid->addWidget(Heading(text, this), row++, 0, 1, 3);
    };

    addHeading(QStringLiteral("Image Size"));
    m_width = addLengthRow(QStringLiteral("Width (x):"));
    m_height = addLengthRow(QStringLiteral("Height (y):"));

    addHeading(QStringLiteral("XY Origin Position"));
    m_origin = new uiOriginFrame(this);
    auto* originRow = new QHBoxLayout;
    originRow->addWidget(m_origin);
    originRow->addSpacing(12);
    auto* coordinates = new QGridLayout;
    auto* xLabel = new QLabel(QStringLiteral("X:"), this);
    auto* yLabel = new QLabel(QStringLiteral("Y:"), this);
    m_originX = LabelledEdit(xLabel);
    m_originY = LabelledEdit(yLabel);
    coordinates->addWidget(xLabel, 0, 0);
    coordinates->addWidget(m_originX, 0, 1);
    coordinates->addWidget(yLabel, 1, 0);
    coordinates->addWidget(m_originY, 1, 1);
    originRow->addLayout(coordinates, 1);
    grid->addLayout(originRow, row++, 0, 1, 3);

    addHeading(QStringLiteral("Material Thickness and Z Origin"));
    m_zZero = new uiZZeroChoice(*this);
    grid->addWidget(new QLabel(QStringLiteral("Z Zero"), this), row, 0, Qt::AlignTop);
    grid->addWidget(m_zZero, row++, 1, 1, 2, Qt::AlignLeft);
    m_thickness = addLengthRow(QStringLiteral("Thickness (z):"));

    grid->setRowMinimumHeight(row++, 4);
    m_inches = new QRadioButton(QStringLiteral("inches"), this);
    m_mm = new QRadioButton(QStringLiteral("mm"), this);
    auto* units = new QButtonGroup(this);
    units->addButton(m_inches);
    units->addButton(m_mm);
    auto* unitRow = new QHBoxLayout;
    unitRow->addWidget(m_inches);
    unitRow->addWidget(m_mm);
    unitRow->addStretch();
    grid->addWidget(new QLabel(QStringLiteral("Units"), this), row, 0);
    grid->addLayout(unitRow, row++, 1, 1, 2);

    grid->setRowMinimumHeight(row++, 4);
    m_apply = new QPushButton(QStringLiteral("Apply"), this);
    grid->addWidget(m_apply, row++, 1, 1, 2, Qt::AlignRight);
    // The stretch below the last row keeps the controls at the top of a tall panel.
    grid->setRowStretch(row, 1);

    connect(m_width, &QLineEdit::textChanged, this, &SheetForm::OnWidthChanged);
    connect(m_height, &QLineEdit::textChanged, this, &SheetForm::OnHeightChanged);
    for (QLineEdit* edit : {m_thickness, m_originX, m_originY})
        connect(edit, &QLineEdit::textChanged, this, &SheetForm::OnDetailChanged);
    connect(m_origin, &uiOriginFrame::OriginClicked, this, &SheetForm::OnDetailChanged);
    connect(m_zZero, &uiZZeroChoice::Clicked, this, &SheetForm::OnZZeroClicked);
    // Toggled, not clicked: an assistive tool's toggle action switches the units as a click does.
    connect(m_mm, &QRadioButton::toggled, this, &SheetForm::OnUnitsClicked);
    connect(m_apply, &QPushButton::clicked, this, &SheetForm::Apply);
}

void SheetForm::WriteLength(QLineEdit* edit, double value)
{
    // The text uses the block's current units, so this must run after any unit switch has reached
    // m_setup.
    const QString text = QString::fromStdString(EditTextFromDouble(value, m_setup.Block().InMM()));
    m_written[edit] = {text, value};
    // setText runs the field's textChanged reaction at once, with the exact value already recorded
    // for LengthOf to find.
    edit->setText(text);
}

double SheetForm::LengthOf(const QLineEdit* edit) const
{
    const auto written = m_written.find(edit);
    // The stored value is used only while the text is exactly what was written. For example, if 1
    // inch is written as "25.4" mm and switched back, the exact value returns 1 with no rounding;
    // once the user edits the text, it is parsed again.
    if (written != m_written.end() && written->second.first == edit->text())
        return written->second.second;
    return ValueOf(edit);
}

// Writing the width runs OnWidthChanged, which can write the height from the setup. The height is
// then written again here from the same setup.
void SheetForm::FillFields()
{
    const utPoint2D origin = m_setup.Origin();
    WriteLength(m_thickness, m_setup.Block().Thickness());
    WriteLength(m_width, m_setup.Width());
    WriteLength(m_height, m_setup.Height());
    WriteLength(m_originX, origin.x);
    WriteLength(m_originY, origin.y);
}

MaterialSetup::Fields SheetForm::FieldValues() const
{
    MaterialSetup::Fields fields;
    // The unit buttons, the origin frame and the Z zero choice are read straight from their
    // controls; only the lengths go through LengthOf.
    fields.inMM = m_mm->isChecked();
    fields.thickness = LengthOf(m_thickness);
    fields.xyOrigin = m_origin->Origin();
    fields.origin = utPoint2D(LengthOf(m_originX), LengthOf(m_originY));
    fields.zOriginOnSurface = m_zZero->OnSurface();
    return fields;
}

void SheetForm::ReadFields()
{
    m_setup.Read(FieldValues());
}

void SheetForm::ShowUnitLabels()
{
    const QString name = QString::fromStdString(UnitName(m_setup.Block().InMM()));
    for (QLabel* label : m_unitLabels)
        label->setText(name);
}

void SheetForm::OnWidthChanged()
{
    // m_sizeSync stops the height write below from calling SetHeight in turn. For example, with a
    // 2:1 aspect, typing 100 for the width writes 50 into the height, and the height's handler
    // then only runs OnSizeChanged.
    if (!m_sizeSync && m_setup.SetWidth(LengthOf(m_width))) {
        m_sizeSync = true;
        WriteLength(m_height, m_setup.Height());
        m_sizeSync = false;
    }
    OnSizeChanged();
}

void SheetForm::OnHeightChanged()
{
    if (!m_sizeSync && m_setup.SetHeight(LengthOf(m_height))) {
        m_sizeSync = true;
        WriteLength(m_width, m_setup.Width());
        m_sizeSync = false;
    }
    OnSizeChanged();
}

void SheetForm::OnSizeChanged()
{
    // Set before StepReaction so the step is marked; this is also why the constructor's FillFields
    // marks step two.
    m_changed = true;
    StepReaction();
    DiscardResults();
    // Only size changes recheck whether Apply is enabled; the other fields leave the button as it
    // is.
    ApplyReaction();
}

void SheetForm::OnDetailChanged()
{
    m_changed = true;
    StepReaction();
    DiscardResults();
}

void SheetForm::OnZZeroClicked(bool onSurface)
{
    // The new Z zero choice goes into the setup at once, before anything else reacts.
    ReadFields();
    m_changed = true;
    DiscardResults();
    if (!onSurface)
        StepReaction();
}

void SheetForm::OnUnitsClicked(bool inMM)
{
    // The fields as typed, tagged with the new unit, so the setup can convert or relabel from what
    // is on screen.
    MaterialSetup::Fields typed = FieldValues();
    typed.inMM = inMM;
    // A refused switch changes nothing further: the fields, labels and pending state stay as they
    // were.
    if (!m_setup.SwitchUnits(typed))
        return;
    m_changed = true;
    ShowUnitLabels();
    // The labels come first, then the fields are written again in the block's new units. These
    // writes run the size and detail handlers too.
    FillFields();
    DiscardResults();
    StepReaction();
}

void SheetForm::StepReaction()
{
    // Nothing is marked while no change is pending since the last successful Apply.
    if (!m_changed)
        return;
    m_host.MarkStep(2);
    m_host.RefreshViews();
}

void SheetForm::ApplyReaction()
{
    // The test uses the typed text, so a field that is empty or does not parse as a positive
    // number keeps Apply disabled.
    m_apply->setEnabled(ValueOf(m_width) > 0.0 && ValueOf(m_height) > 0.0);
    StepReaction();
}

void SheetForm::DiscardResults()
{
    if (m_document)
        m_document->DiscardResults();
}

void SheetForm::Apply()
{
    ReadFields();
    const LumoraResult applied = m_app.ApplyMaterialSetup(m_setup.Block(), m_setup.UnitsToggled());
    // While the application is busy, Apply returns quietly and the changes stay pending for
    // another try.
    if (applied.status == LumoraStatus::Busy)
        return;
    if (!applied) {
        uiShowMessage(this, applied.message);
        return;
    }
    // Only after success does the setup record the block as applied and the panel drop its pending
    // flag.
    m_setup.Applied();
    m_changed = false;
    m_app.StartLivePreviewAhead();
    // Without a document there is no view to turn down Z and fit; the job size and step three
    // still follow.
    if (m_document)
        m_host.ViewDownZAndFit();
    m_host.ShowJobSize();
    m_host.SelectStep(3);
    m_host.RefreshViews();
}
