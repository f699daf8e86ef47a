#pragma once

#include <QObject>

class QComboBox;
class QGridLayout;
class QLineEdit;
class QWidget;
struct mcTimeEstimateSettings;

// The rapid rate, its units and the scale factor of the machining-time estimate as both time panels
// show them: two rows added to the panel's grid ("Rapid Rate" with its edit and unit list, "Scale
// Factor" with its edit). Values show with one decimal; what the user types is read as typed.
class uiEstimateFields : public QObject {
    Q_OBJECT

public:
    // Adds the rows to the grid from `row` on, which is left after them; the grid has three columns.
    uiEstimateFields(QWidget& panel, QGridLayout& grid, int& row);

    void Show(const mcTimeEstimateSettings& settings);
    void Read(mcTimeEstimateSettings& settings) const;

    QLineEdit& RapidRateEdit() const { return *m_rapidRate; }
    QComboBox& RapidUnitsList() const { return *m_rapidUnits; }
    QLineEdit& ScaleFactorEdit() const { return *m_scaleFactor; }

signals:
    // One of the values changed: by typing, through assistive tools, or by Show.
    void Changed();

private:
    QLineEdit* m_rapidRate;
    QComboBox* m_rapidUnits;
    QLineEdit* m_scaleFactor;
};
