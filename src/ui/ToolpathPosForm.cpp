/*
 * A panel form for the material's Z zero and thickness, the rapid clearance gap and the home
 * position, filled once at construction with lengths in the job's units. OK parses the edits and
 * hands them all to the application's ApplyHomeAndSafeZ in one call. On success it shows the
 * result's message and any toolpath warning, emits Closed and refreshes the views. Cancel only
 * emits Closed.
 */
#include "ui/ToolpathPosForm.hpp"

#include "app/LumoraApp.hpp"
#include "ui/TaskPanelHost.hpp"
#include "ui/uiMessageBox.hpp"
#include "ui/uiZZeroChoice.hpp"
#include "util/utFormat.hpp"
#include "util/utUnits.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

double ValueOf(const QLineEdit* edit)
{
    return DoubleFromEditText(edit->text().toStdString());
}

} // namespace

ToolpathPosForm::ToolpathPosForm(LumoraApp& app, TaskPanelHost& host, QWidget* parent)
    : uiPanelDialog(parent)
    , m_app(app)
    , m_host(host)
    , m_inMM(app.Material().InMM())
{
    BuildControls();

    // What the next calculation will use: the carving's clearance gap and home point, in the job's units.
    const mcMaterialBlock& material = app.Material();
    const utVector3D home = app.HomePoint();
    m_zZero->SetOnSurface(material.ZOriginOnSurface());
    FillFields(material.Thickness(), app.Carving().safeZ, home.x, home.y, home.z);
}

void ToolpathPosForm::BuildControls()
{
    auto* grid = new QGridLayout(this);
    grid->setColumnStretch(1, 1);
    const QString unitName = QString::fromStdString(UnitName(m_inMM));
    int row = 0;
    // Edits as wide as a length needs leave their captions room for one line in a narrow task panel.
    const int editWidth = fontMetrics().horizontalAdvance(QStringLiteral("00000.0000")) + 12;
    // Each call puts a caption, an edit and an optional unit label on the current row and moves to
    // the next one. The caption becomes the edit's buddy and accessible name.
    const auto addEditRow = [&](const QString& text, bool withUnit) {
        auto* label = new QLabel(text, this);
        auto* edit = new QLineEdit(this);
        edit->setAccessibleName(text);
        edit->setMaximumWidth(editWidth);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1, Qt::AlignRight);
        if (withUnit)
            grid->addWidget(new QLabel(unitName, this), row, 2);
        ++row;
        return edit;
    };

    m_zZero = new uiZZeroChoice(*this);
    grid->addWidget(new QLabel(QStringLiteral("Z Zero"), this), row, 0, Qt::AlignTop);
    grid->addWidget(m_zZero, row++, 1, 1, 2, Qt::AlignLeft);
    m_thickness = addEditRow(QStringLiteral("Thickness"), true);
    m_gap = addEditRow(QStringLiteral("Rapid clearance gap"), true);

    // A 4-pixel gap row between groups.
    grid->setRowMinimumHeight(row++, 4);
    auto* heading = new QLabel(QStringLiteral("Home Position"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    grid->addWidget(heading, row++, 0, 1, 3);
    m_homeX = addEditRow(QStringLiteral("X:"), false);
    m_homeY = addEditRow(QStringLiteral("Y:"), false);
    m_homeZ = addEditRow(QStringLiteral("Z:"), false);

    grid->setRowMinimumHeight(row++, 4);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, row++, 0, 1, 3);
    // The empty last row takes all spare height, keeping the fields at the top.
    grid->setRowStretch(row, 1);

    connect(ok, &QPushButton::clicked, this, &ToolpathPosForm::OnOK);
    connect(cancel, &QPushButton::clicked, this, &ToolpathPosForm::OnCancel);
}

void ToolpathPosForm::FillFields(double thickness, double gap, double homeX, double homeY, double homeZ)
{
    const auto text = [this](double value) { return QString::fromStdString(EditTextFromDouble(value, m_inMM)); };
    m_thickness->setText(text(thickness));
    m_gap->setText(text(gap));
    m_homeX->setText(text(homeX));
    m_homeY->setText(text(homeY));
    m_homeZ->setText(text(homeZ));
}

void ToolpathPosForm::OnOK()
{
    const utVector3D home(ValueOf(m_homeX), ValueOf(m_homeY), ValueOf(m_homeZ));
    const LumoraApp::PositionSetupResult outcome =
        m_app.ApplyHomeAndSafeZ(m_zZero->OnSurface(), ValueOf(m_thickness), ValueOf(m_gap), home);
    // A busy application leaves the form open with no message.
    if (outcome.result.status == LumoraStatus::Busy)
        return;
    // Shown for both success and failure; failure keeps the form open for correction.
    uiShowMessage(this, outcome.result.message);
    if (!outcome.result)
        return;
    // The warning follows the result message and comes only after a success.
    uiShowMessage(this, outcome.toolpathWarning);
    emit Closed();
    m_host.RefreshViews();
}

void ToolpathPosForm::OnCancel()
{
    emit Closed();
}
