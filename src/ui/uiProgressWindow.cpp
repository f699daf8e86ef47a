#include "ui/uiProgressWindow.hpp"

#include "ui/uiCancelButton.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QSizeGrip>
#include <QStatusBar>

#include <algorithm>
#include <cstdint>

namespace {

// Room kept free at the right of the bar for the Cancel button.
constexpr int kCancelWidth = 20;

// Where the status bar writes its message: from its left margin to the first of the widgets at its
// right end (the job size and cursor panes, the size grip), less a small gap above and below.
QRect MessagePane(const QStatusBar& statusBar)
{
    constexpr int kLeftMargin = 6;
    constexpr int kRightMargin = 12;
    int right = statusBar.width() - kRightMargin;
    for (const QWidget* child : statusBar.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isHidden() || qobject_cast<const uiProgressWindow*>(child) || qobject_cast<const uiCancelButton*>(child))
            continue;
        right = std::min(right, child->x() - (qobject_cast<const QSizeGrip*>(child) ? 0 : 2));
    }
    return QRect(kLeftMargin, 2, right - kLeftMargin, statusBar.height() - 4);
}

} // namespace

uiProgressWindow::uiProgressWindow(QStatusBar& statusBar, const QString& label, int steps)
    : QFrame(&statusBar)
    , m_statusBar(statusBar)
    , m_cancelButton(new uiCancelButton(&statusBar))
    , m_canvas(MessagePane(statusBar).height() - 2)
    , m_label(label)
    , m_upper(std::max(steps, 1))
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setCursor(Qt::WaitCursor);
    setAccessibleName(m_label);
    setAccessibleDescription(QStringLiteral("Progress"));
    // The first message hides the status bar's own temporary widgets, which would otherwise
    // narrow the pane.
    m_statusBar.showMessage(m_label);
    m_statusBar.installEventFilter(this);
    connect(m_cancelButton, &uiCancelButton::Cancelled, this, &uiProgressWindow::CancelPressed);
    connect(&m_timer, &QTimer::timeout, this, &uiProgressWindow::Refresh);
    m_timer.start(500);
    show();
    m_cancelButton->show();
    Refresh();
}

uiProgressWindow::~uiProgressWindow()
{
    m_statusBar.removeEventFilter(this);
    hide();
    delete m_cancelButton;
    m_statusBar.showMessage(QStringLiteral("Ready"));
    m_statusBar.update();
}

int uiProgressWindow::SetPos(int newPos, bool redraw)
{
    const int previous = m_pos;
    m_pos = std::clamp(newPos, 0, m_upper);
    if (redraw)
        Refresh();
    return previous;
}

bool uiProgressWindow::IsCancelled() const
{
    return m_cancelButton && m_cancelButton->IsCancelled();
}

void uiProgressWindow::Cancel()
{
    if (m_cancelButton)
        m_cancelButton->Cancel();
}

int uiProgressWindow::FitLabel(QString& text, int avail, int reserve, const QFontMetrics& metrics)
{
    const QString dots = QStringLiteral("...");
    if (text.endsWith(dots))
        text.chop(dots.size());
    if (text.isEmpty() || metrics.horizontalAdvance(text) + reserve <= avail)
        return 0;
    const int dotsWidth = metrics.horizontalAdvance(dots);
    if (metrics.horizontalAdvance(text) <= metrics.horizontalAdvance(text.left(1)) + dotsWidth)
        return -static_cast<int>(text.size());
    int removed = 0;
    while (text.size() > 1 && metrics.horizontalAdvance(text) + dotsWidth / 2 + reserve > avail) {
        text.chop(1);
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        ++removed;
    }
    text += dots;
    return removed;
}

void uiProgressWindow::Refresh()
{
    if (!m_statusBar.isVisible())
        return;
    const QRect pane = MessagePane(m_statusBar);
    const QFontMetrics metrics = m_statusBar.fontMetrics();
    const int twoBlanks = 2 * metrics.horizontalAdvance(QLatin1Char(' '));

    const auto percent = static_cast<std::int64_t>(m_pos) * 100 / m_upper;
    const QString appended = QStringLiteral(" (%1%)").arg(percent);
    QString text = m_label;
    FitLabel(text, pane.width() - 3, twoBlanks + metrics.horizontalAdvance(appended), metrics);
    text += appended;
    while (text.startsWith(QLatin1Char(' ')))
        text.remove(0, 1);
    if (text.isEmpty())
        text = QStringLiteral(" ");

    const int textWidth = metrics.horizontalAdvance(text);
    QRect bar = pane;
    bar.setLeft(pane.left() + std::clamp(textWidth > 0 ? textWidth + twoBlanks : 2, 2, pane.width()));
    bar.setRight(pane.right() - kCancelWidth);
    if (bar != m_lastWindowRect && bar.width() > 2 && bar.height() > 2) {
        m_lastWindowRect = bar;
        setGeometry(bar);
        if (m_cancelButton)
            m_cancelButton->move(pane.right() + 1 - kCancelWidth + (kCancelWidth - m_cancelButton->width()) / 2,
                                 pane.top() + (pane.height() - m_cancelButton->height()) / 2);
    }
    UpdateBar();

    if (text != m_statusBar.currentMessage())
        m_statusBar.showMessage(text);
    // Assistive tools read the bar as the pane's text, the percentage included.
    if (text != accessibleName())
        setAccessibleName(text);
}

void uiProgressWindow::UpdateBar()
{
    const QRect client = contentsRect();
    m_canvas.Layout(client.width(), m_pos, m_upper);
    const QRegion changed = m_canvas.Paint();
    if (!changed.isEmpty())
        update(changed.translated(client.topLeft()));
}

void uiProgressWindow::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.drawImage(contentsRect().topLeft(), m_canvas.Image());
}

bool uiProgressWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_statusBar && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        Refresh();
    return QFrame::eventFilter(watched, event);
}
