#pragma once

#include "ui/uiProgressBarCanvas.hpp"

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QTimer>

class QFontMetrics;
class QStatusBar;
class uiCancelButton;

// The progress of a long job in the status bar's message pane: the label with the percentage done as
// the pane's text, the bar to the right of the text and the Cancel button at the pane's right end.
// The text and the bar follow the position and the size of the pane; they are refreshed twice a
// second even when nothing new is reported. When it is destroyed, which must happen before its status
// bar is, the pane reads "Ready" again.
class uiProgressWindow final : public QFrame {
    Q_OBJECT

public:
    // Opens the display with position 0 of steps.
    uiProgressWindow(QStatusBar& statusBar, const QString& label, int steps = 100);
    ~uiProgressWindow() override;

    // Shows a position from 0 to steps (clamped), redrawing at once when asked; answers the position
    // shown before.
    int SetPos(int newPos, bool redraw);
    bool IsCancelled() const;
    // Presses Cancel for the user, without the sound.
    void Cancel();

    // Shortens text, when it and reserve do not fit into avail pixels, to the longest start that
    // fits followed by "..."; a trailing "..." of its own is always dropped. Answers how many
    // characters were cut (trailing blanks bared by a cut go with it), or minus the length when the
    // text is too short for cutting to help.
    static int FitLabel(QString& text, int avail, int reserve, const QFontMetrics& metrics);

signals:
    // Cancel was pressed, by the user or by Cancel; once.
    void CancelPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Recomputes the pane text and the bar's place and repaints what changed.
    void Refresh();
    void UpdateBar();

    QStatusBar& m_statusBar;
    QPointer<uiCancelButton> m_cancelButton;
    QTimer m_timer;
    uiProgressBarCanvas m_canvas;
    QString m_label;
    QRect m_lastWindowRect;
    int m_upper;
    int m_pos = 0;
};
