#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

// Answers every message box that opens while it lives, as a user would: records its text and presses
// the given button (OK when the box has no such button).
class MessageBoxCatcher : public QObject {
public:
    explicit MessageBoxCatcher(QMessageBox::StandardButton answer = QMessageBox::Ok)
        : m_answer(answer)
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, &MessageBoxCatcher::Answer);
        m_timer.start();
    }

    QStringList texts;
    // The detailed text of each box, empty for boxes without one.
    QStringList details;

private:
    void Answer()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible())
                continue;
            texts << box->text();
            details << box->detailedText();
            QAbstractButton* button = box->button(m_answer);
            (button ? button : box->button(QMessageBox::Ok))->click();
        }
    }

    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
};
