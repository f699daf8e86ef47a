#pragma once

#include <QAbstractButton>

// The small red Cancel button at the right end of the progress display: a red disc with a white
// cross, shown sunken while pressed. A click beeps and marks the job cancelled, once: nothing
// clears the mark.
class uiCancelButton final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kSize = 15;

    explicit uiCancelButton(QWidget* parent);

    bool IsCancelled() const { return m_cancelled; }
    // Marks the job cancelled without a sound, as the window does before it closes.
    void Cancel();

    QSize sizeHint() const override { return {kSize, kSize}; }

signals:
    // The first time the job is marked cancelled.
    void Cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_cancelled = false;
};
