#pragma once

#include <QPointer>

#include <memory>
#include <string_view>

class QStatusBar;
class uiProgressWindow;

// Opens the progress displays of the main window's jobs in its status bar, and keeps track of the
// one that is open so that the window can cancel it before it closes.
class uiProgressFactory {
public:
    // Displays go into statusBar; without one (null) no display is opened.
    explicit uiProgressFactory(QStatusBar* statusBar);

    // A display with its Cancel button, showing label; null when there is no status bar. Destroyed
    // when the job's progress ends.
    std::unique_ptr<uiProgressWindow> Open(std::string_view label);
    // Whether a display is open.
    bool IsOpen() const { return !m_open.isNull(); }
    // Presses Cancel on the open display, if any.
    void CancelOpen();

private:
    QPointer<QStatusBar> m_statusBar;
    QPointer<uiProgressWindow> m_open;
};
