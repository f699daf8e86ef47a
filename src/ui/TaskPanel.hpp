#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>

class QAction;
class QLabel;
class QToolButton;
class QVBoxLayout;

// The task panel of the "Start Up" pane: the group "Startup Tasks" with the four step buttons, the
// current step's form in a group of its own between the buttons up to that step and the ones after
// it, and in the last step the "View Control" group. One button is marked as the current step.
class TaskPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStepCount = 4;
    static constexpr const char* kStepsCaption = "Startup Tasks";
    static constexpr const char* kViewControlCaption = "            View Control";

    // The step actions carry the buttons' pictures, texts and enabled states.
    TaskPanel(const std::array<QAction*, kStepCount>& stepActions, QWidget* parent = nullptr);

    // The step group alone, with no form and no marked button.
    void Clear();
    // Shows the form (taking it) under the caption after the buttons up to step, the remaining buttons
    // after it, and the view controls when there are any. A previous form is destroyed.
    void ShowStep(int step, QWidget* form, const QString& caption, const QList<QAction*>& viewControls);
    void MarkStep(int step);
    // 0 when none is marked.
    int MarkedStep() const { return m_markedStep; }
    QWidget* Form() const { return m_form; }
    QToolButton* StepButton(int step) const { return m_buttons[static_cast<std::size_t>(step - 1)]; }
    // The colour the forms are painted in.
    static QColor GroupColour();

private:
    // A new, empty content in place of the old one, which is destroyed; the step buttons and the form
    // are taken out of it first (the form is destroyed once its handlers have returned).
    QVBoxLayout* NewContent();
    QWidget* MakeGroup(const QString& caption, QWidget* body);
    QWidget* MakeButtonColumn(int firstStep, int lastStep);

    std::array<QToolButton*, kStepCount> m_buttons{};
    QWidget* m_content = nullptr;
    QPointer<QWidget> m_form;
    int m_markedStep = 0;
};
