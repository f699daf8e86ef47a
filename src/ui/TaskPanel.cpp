#include "ui/TaskPanel.hpp"

#include "ui/uiArtwork.hpp"

#include <QAction>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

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
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("TaskPanel"));
    setAccessibleName(QStringLiteral("Task panel"));
    m_layout->setContentsMargins(6, 6, 6, 6);
    m_layout->setSpacing(6);
    for (int step = 1; step <= kStepCount; ++step) {
        m_buttons[static_cast<std::size_t>(step - 1)] = MakeStepButton(stepActions[static_cast<std::size_t>(step - 1)], this);
    }
    setStyleSheet(QStringLiteral("#TaskPanel { background: #e9edf2; }"
                                 "QLabel#TaskGroupCaption { background: #3b5670; color: white; font-weight: bold;"
                                 " padding: 4px 6px; border-top-left-radius: 4px; border-top-right-radius: 4px; }"
                                 "QWidget#TaskGroupBody { background: #f7f9fb; border: 1px solid #c4ccd6; }"
                                 "QToolButton[marked=\"true\"] { font-weight: bold; background: #dbe6f1; border: 1px solid #8fa9c4; }"));
    Clear();
}

QColor TaskPanel::GroupColour()
{
    return QColor(0xf7, 0xf9, 0xfb);
}

QWidget* TaskPanel::MakeGroup(const QString& caption, QWidget* content)
{
    auto* group = new QWidget(this);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* title = new QLabel(caption, group);
    title->setObjectName(QStringLiteral("TaskGroupCaption"));
    layout->addWidget(title);
    auto* body = new QWidget(group);
    body->setObjectName(QStringLiteral("TaskGroupBody"));
    body->setAttribute(Qt::WA_StyledBackground);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(4, 4, 4, 4);
    bodyLayout->addWidget(content);
    layout->addWidget(body);
    m_groups.append(group);
    return group;
}

void TaskPanel::ClearLayout()
{
    while (m_layout->count() > 0)
        delete m_layout->takeAt(0);
    for (QToolButton* button : m_buttons)
        button->setParent(this);
    for (QWidget* group : m_groups)
        group->deleteLater();
    m_groups.clear();
    if (m_form) {
        m_form->hide();
        m_form->deleteLater();
    }
    m_form = nullptr;
}

void TaskPanel::Clear()
{
    ClearLayout();
    auto* steps = new QWidget(this);
    auto* stepsLayout = new QVBoxLayout(steps);
    stepsLayout->setContentsMargins(0, 0, 0, 0);
    for (QToolButton* button : m_buttons)
        stepsLayout->addWidget(button);
    m_layout->addWidget(MakeGroup(kStepsCaption, steps));
    m_layout->addStretch(1);
    MarkStep(0);
}

void TaskPanel::ShowStep(int step, QWidget* form, const QString& caption, const QList<QAction*>& viewControls)
{
    ClearLayout();
    auto* before = new QWidget(this);
    auto* beforeLayout = new QVBoxLayout(before);
    beforeLayout->setContentsMargins(0, 0, 0, 0);
    for (int i = 1; i <= step; ++i)
        beforeLayout->addWidget(StepButton(i));
    m_layout->addWidget(MakeGroup(kStepsCaption, before));

    m_form = form;
    m_layout->addWidget(MakeGroup(caption, form));

    if (step < kStepCount) {
        auto* after = new QWidget(this);
        auto* afterLayout = new QVBoxLayout(after);
        afterLayout->setContentsMargins(0, 0, 0, 0);
        for (int i = step + 1; i <= kStepCount; ++i)
            afterLayout->addWidget(StepButton(i));
        m_groups.append(after);
        m_layout->addWidget(after);
    }
    if (!viewControls.isEmpty()) {
        auto* controls = new QWidget(this);
        auto* controlsLayout = new QHBoxLayout(controls);
        controlsLayout->setContentsMargins(0, 0, 0, 0);
        for (QAction* action : viewControls) {
            auto* button = new QToolButton(controls);
            button->setDefaultAction(action);
            button->setIconSize(uiArtwork::kViewIconSize);
            button->setAutoRaise(true);
            controlsLayout->addWidget(button);
        }
        controlsLayout->addStretch(1);
        m_layout->addWidget(MakeGroup(kViewControlCaption, controls));
    }
    m_layout->addStretch(1);
}

void TaskPanel::MarkStep(int step)
{
    m_markedStep = step;
    for (int i = 1; i <= kStepCount; ++i) {
        QToolButton* button = StepButton(i);
        button->setProperty("marked", i == step);
        button->setAccessibleDescription(i == step ? QStringLiteral("Current step") : QString());
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
}
