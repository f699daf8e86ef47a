/*
 * Builds a vertical panel of step buttons, each driven by a caller's action, and rebuilds what
 * surrounds them on demand. Clear shows all buttons in one captioned group. ShowStep splits the
 * buttons around a captioned form and can add a group of view-control buttons. Every rebuild goes
 * through NewContent, which lifts the long-lived buttons and the current form out of the old
 * content widget before deleting it. MarkStep highlights one button through a dynamic property
 * that the panel's style sheet reads.
 */
#include "ui/TaskPanel.hpp"

#include "ui/uiArtwork.hpp"

#include <QAction>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Creates a button that follows its action's icon, text and enabled state. It expands sideways, so
// all step buttons share the panel's width.
QToolButton* MakeStepButton(QAction* action, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(uiArtwork::kStepIconSize);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

} // namespace

TaskPanel::TaskPanel(const std::array<QAction*, kStepCount>& stepActions, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TaskPanel"));
    setAccessibleName(QStringLiteral("Task panel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The button for step n sits at index n - 1, the same mapping StepButton uses.
    for (int step = 1; step <= kStepCount; ++step)
        m_buttons[static_cast<std::size_t>(step - 1)] = MakeStepButton(stepActions[static_cast<std::size_t>(step - 1)], this);
    // The marked rule matches the dynamic property set in MarkStep, and the body background is the
    // colour GroupColour returns.
    setStyleSheet(QStringLiteral("#TaskPanel { background: #e9edf2; }"
                                 "QLabel#TaskGroupCaption { background: #3b5670; color: white; font-weight: bold;"
                                 " padding: 4px 6px; border-top-left-radius: 4px; border-top-right-radius: 4px; }"
                                 "QWidget#TaskGroupBody { background: #f7f9fb; border: 1px solid #c4ccd6; }"
                                 "QToolButton[marked=\"true\"] { font-weight: bold; background: #dbe6f1;"
                                 " border: 1px solid #8fa9c4; }"));
    // Gives the panel its first content, with all buttons shown and none marked.
    Clear();
}

QColor TaskPanel::GroupColour()
{
    return QColor(0xf7, 0xf9, 0xfb);
}

QVBoxLayout* TaskPanel::NewContent()
{
    // Buttons are reparented to the panel itself before the old content is deleted, because
    // deleting the content would otherwise delete them too.
    for (QToolButton* button : m_buttons) {
        button->hide();
        button->setParent(this);
    }
    if (m_form) {
        m_form->hide();
        m_form->setParent(this);
        // Deferred deletion lets a form whose own handler led here return before it is destroyed.
        m_form->deleteLater();
    }
    m_form = nullptr;
    delete m_content;
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    auto* contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(4, 4, 4, 4);
    contentLayout->setSpacing(6);
    m_content->show();
    return contentLayout;
}

QWidget* TaskPanel::MakeGroup(const QString& caption, QWidget* body)
{
    auto* group = new QWidget(m_content);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* title = new QLabel(caption, group);
    title->setObjectName(QStringLiteral("TaskGroupCaption"));
    layout->addWidget(title);
    auto* frame = new QWidget(group);
    frame->setObjectName(QStringLiteral("TaskGroupBody"));
    // Without this attribute a plain QWidget does not paint the style sheet's background and
    // border.
    frame->setAttribute(Qt::WA_StyledBackground);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(1, 2, 1, 2);
    frameLayout->addWidget(body);
    // A widget created under, or moved into, an already visible parent stays hidden until shown,
    // so the body is shown explicitly.
    body->show();
    layout->addWidget(frame);
    return group;
}

QWidget* TaskPanel::MakeButtonColumn(int firstStep, int lastStep)
{
    auto* column = new QWidget(m_content);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int step = firstStep; step <= lastStep; ++step) {
        // Adding the shared button to this layout moves it into the column, and it must be shown
        // again because NewContent hid it.
        layout->addWidget(StepButton(step));
        StepButton(step)->show();
    }
    return column;
}

void TaskPanel::Clear()
{
    QVBoxLayout* layout = NewContent();
    layout->addWidget(MakeGroup(kStepsCaption, MakeButtonColumn(1, kStepCount)));
    layout->addStretch(1);
    // Step 0 matches no button, so all buttons are unmarked.
    MarkStep(0);
}

void TaskPanel::ShowStep(int step, QWidget* form, const QString& caption, const QList<QAction*>& viewControls)
{
    QVBoxLayout* layout = NewContent();
    // For step 2, the group holds buttons 1 and 2 and the form follows. Buttons 3 and 4 then come
    // in an uncaptioned column. For step 4 no buttons follow the form.
    layout->addWidget(MakeGroup(kStepsCaption, MakeButtonColumn(1, step)));
    m_form = form;
    layout->addWidget(MakeGroup(caption, form));
    if (step < kStepCount)
        layout->addWidget(MakeButtonColumn(step + 1, kStepCount));
    if (!viewControls.isEmpty()) {
        auto* controls = new QWidget(m_content);
        auto* controlsLayout = new QHBoxLayout(controls);
        controlsLayout->setContentsMargins(0, 0, 0, 0);
        for (QAction* action : viewControls) {
            // View-control buttons are created anew each time and belong to the content, so the
            // next NewContent deletes them.
            auto* button = new QToolButton(controls);
            button->setDefaultAction(action);
            button->setIconSize(uiArtwork::kViewIconSize);
            button->setAutoRaise(true);
            controlsLayout->addWidget(button);
        }
        controlsLayout->addStretch(1);
        layout->addWidget(MakeGroup(kViewControlCaption, controls));
    }
    layout->addStretch(1);
}

void TaskPanel::MarkStep(int step)
{
    m_markedStep = step;
    for (int i = 1; i <= kStepCount; ++i) {
        QToolButton* button = StepButton(i);
        button->setProperty("marked", i == step);
        button->setAccessibleDescription(i == step ? QStringLiteral("Current step") : QString());
        // Style sheets do not re-evaluate property selectors on their own, so unpolish and polish
        // reapply the marked rule.
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
}
