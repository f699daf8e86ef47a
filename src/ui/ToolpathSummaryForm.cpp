/*
 * Builds the machining-time summary panel and keeps it current. The constructor shows the
 * application's estimate settings and the times. Each edit of the estimate fields is written back
 * into the application, and then ShowTimes rereads the total and the per-toolpath list. ShowTimes
 * also decides whether Close is enabled. OnOK checks that state before it saves the settings to
 * the store and emits Closed.
 */
#include "ui/ToolpathSummaryForm.hpp"

#include "app/LumoraApp.hpp"
#include "ui/uiEstimateFields.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

void AddHeading(QWidget& panel, QGridLayout& grid, int row, const QString& text)
{
    auto* heading = new QLabel(text, &panel);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    grid.addWidget(heading, row, 0, 1, 3);
}

// A text read by what it shows, described by what it is.
QLabel* AddText(QWidget& panel, QGridLayout& grid, int row, const QString& description)
{
    auto* text = new QLabel(QStringLiteral(" "), &panel);
    text->setAccessibleDescription(description);
    text->setWordWrap(true);
    // Selectable, so the times can be copied, but not editable.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid.addWidget(text, row, 0, 1, 3);
    return text;
}

} // namespace

ToolpathSummaryForm::ToolpathSummaryForm(LumoraApp& app, QWidget* parent)
    : uiPanelDialog(parent)
    , m_app(app)
{
    BuildControls();
    // Show changes the edits' text, which emits Changed; the connection comes after it, so
    // building the panel does not run OnEstimateChanged.
    m_estimate->Show(app.Estimate());
    ShowTimes();
    connect(m_estimate, &uiEstimateFields::Changed, this, &ToolpathSummaryForm::OnEstimateChanged);
    // Close goes through the same OnOK as the panel's OK.
    connect(m_close, &QPushButton::clicked, this, &ToolpathSummaryForm::OnOK);
}

void ToolpathSummaryForm::BuildControls()
{
    auto* grid = new QGridLayout(this);
    grid->setColumnStretch(1, 1);
    int row = 0;
    AddHeading(*this, *grid, row++, QStringLiteral("Total machining time"));
    m_total = AddText(*this, *grid, row++, QStringLiteral("Total machining time"));
    grid->setRowMinimumHeight(row++, 6);
    AddHeading(*this, *grid, row++, QStringLiteral("Individual  machining times"));
    m_list = AddText(*this, *grid, row++, QStringLiteral("Individual machining times"));
    grid->setRowMinimumHeight(row++, 6);
    grid->addWidget(new QLabel(QStringLiteral("Time estimates based on ...."), this), row++, 0, 1, 3);
    m_estimate = new uiEstimateFields(*this, *grid, row);

    m_close = new QPushButton(QStringLiteral("Close"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close);
    // The button row takes the row that uiEstimateFields left free.
    grid->addLayout(buttons, row++, 0, 1, 3);
    grid->setRowStretch(row, 1);
}

void ToolpathSummaryForm::ShowTimes()
{
    const LumoraApp::TimeSummary summary = m_app.MachiningTimeSummary();
    // The list's lines end as the core writes them; a label breaks lines at "\n" alone.
    QString list = QString::fromStdString(summary.list).remove(QLatin1Char('\r'));
    // Drops only the one final newline, so "A 1:00\nB 2:00\n" shows as two lines with no empty
    // third.
    if (list.endsWith(QLatin1Char('\n')))
        list.chop(1);
    m_list->setText(list);
    m_total->setText(QString::fromStdString(summary.total));
    const mcTimeEstimateSettings& estimate = m_app.Estimate();
    // A rate of 0 or a scale factor of 0.5 disables Close; 1.0 and any positive rate enable it.
    m_close->setEnabled(estimate.rapidRate > 0.0 && estimate.scaleFactor >= 1.0);
}

void ToolpathSummaryForm::OnEstimateChanged()
{
    m_estimate->Read(m_app.Estimate());
    ShowTimes();
}

void ToolpathSummaryForm::OnOK()
{
    // The Close state is checked again here because OnOK is an override and may run without the
    // button being pressed; disabled values are never saved.
    if (!m_close->isEnabled())
        return;
    m_estimate->Read(m_app.Estimate());
    m_app.Estimate().Save(m_app.Settings());
    emit Closed();
}
