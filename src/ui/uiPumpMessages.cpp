#include "ui/uiPumpMessages.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace {

// Watches the application object for the quit request without taking it.
class QuitWatcher final : public QObject {
public:
    explicit QuitWatcher(QCoreApplication& app)
        : QObject(&app)
    {
        app.installEventFilter(this);
    }

    bool QuitRequested() const { return m_quitRequested; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Quit)
            m_quitRequested = true;
        return false;
    }

private:
    bool m_quitRequested = false;
};

const QuitWatcher* Watcher()
{
    static QPointer<QuitWatcher> watcher;
    if (!watcher && QCoreApplication::instance())
        watcher = new QuitWatcher(*QCoreApplication::instance());
    return watcher;
}

} // namespace

bool uiPumpMessages()
{
    const QuitWatcher* watcher = Watcher();
    if (!watcher)
        return true;
    QCoreApplication::processEvents();
    return !watcher->QuitRequested();
}
