/*
 * Adds the estimate rows to a caller's grid and converts between them and mcTimeEstimateSettings.
 * Show writes the values as text with one decimal and selects the unit by its code. Read parses
 * the texts with DoubleFromEditText and takes the unit code from the list index. Changed is
 * forwarded from each edit's text changes, so Show itself emits it.
 */
#include "ui/uiEstimateFields.hpp"

#include "machining/mcMachiningTime.hpp"
#include "util/utFormat.hpp"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <array>

namespace {

// The rate units by their codes, as the lists name them.
constexpr std::array kRateUnitTexts{"mm/sec", "mm/min", "m/min", "inches/sec", "inches/min", "ft/min"};

QLineEdit* AddEditRow(QWidget& panel, QGridLayout& grid, int row, const QString& caption)
{
    auto* label = new QLabel(caption, &panel);
    auto* edit = new QLineEdit(&panel);
    edit->setAccessibleName(caption);
    label->setBuddy(edit);
    grid.addWidget(label, row, 0);
    grid.addWidget(edit, row, 1);
    return edit;
}

QString OneDecimal(double value)
{
    return QString::fromStdString(EditTextFromDouble(value, true, 1));
}

} // namespace

// The scale-factor row is placed at row + 1, read before the body advances row.
uiEstimateFields::uiEstimateFields(QWidget& panel, QGridLayout& grid, int& row)
    : QObject(&panel)
    , m_rapidRate(AddEditRow(panel, grid, row, QStringLiteral("Rapid Rate")))
    , m_rapidUnits(new QComboBox(&panel))
    , m_scaleFactor(AddEditRow(panel, grid, row + 1, QStringLiteral("Scale Factor")))
{
    for (const char* unit : kRateUnitTexts)
        m_rapidUnits->addItem(QString::fromUtf8(unit));
    m_rapidUnits->setAccessibleName(QStringLiteral("Rapid rate units"));
    // The unit list goes in column 2 of the rapid-rate row.
    grid.addWidget(m_rapidUnits, row, 2);
    // The caller's row is left just after the two rows.
    row += 2;

    // Every change of the text, also one made by assistive tools, which do not type.
    connect(m_rapidRate, &QLineEdit::textChanged, this, &uiEstimateFields::Changed);
    connect(m_scaleFactor, &QLineEdit::textChanged, this, &uiEstimateFields::Changed);
    // activated fires only on a user's choice, so Show's setCurrentIndex emits Changed only
    // through the text edits.
    connect(m_rapidUnits, &QComboBox::activated, this, &uiEstimateFields::Changed);
}

void uiEstimateFields::Show(const mcTimeEstimateSettings& settings)
{
    m_rapidRate->setText(OneDecimal(settings.rapidRate));
    // The unit code is used directly as the list index.
    m_rapidUnits->setCurrentIndex(settings.rapidUnits);
    m_scaleFactor->setText(OneDecimal(settings.scaleFactor));
}

void uiEstimateFields::Read(mcTimeEstimateSettings& settings) const
{
    settings.rapidRate = DoubleFromEditText(m_rapidRate->text().toStdString());
    // An empty selection, index -1, is read as code 0.
    settings.rapidUnits = std::max(0, m_rapidUnits->currentIndex());
    settings.scaleFactor = DoubleFromEditText(m_scaleFactor->text().toStdString());
}
