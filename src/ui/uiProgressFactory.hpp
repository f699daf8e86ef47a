#pragma once

#include <QPointer>

#include <memory>
#include <string_view>

class QStatusBar;
class uiProgress;
class uiProgressWindow;

// Opens the progress displays of the main window's calculations in its status bar, and keeps
// track of the one that is open so that the window can cancel it before it closes.
class uiProgressFactory {
public:
    // Displays go into statusBar; without one (null) no display is opened.
    explicit uiProgressFactory(QStatusBar* statusBar);

    // A display with its Cancel button, showing label; null when there is no status bar. The
    // calculation destroys it when it ends.
    std::unique_ptr<uiProgress> Open(std::string_view label);
    // Whether a display is open.
    bool IsOpen() const { return !m_open.isNull(); }
    // Presses Cancel on the open display, if any; its calculation stops at its next check.
    void CancelOpen();

private:
    QPointer<QStatusBar> m_statusBar;
    QPointer<uiProgressWindow> m_open;
};
