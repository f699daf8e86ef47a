#include "ui/uiProgressFactory.hpp"

#include "ui/uiProgressWindow.hpp"

#include <QStatusBar>
#include <QString>

uiProgressFactory::uiProgressFactory(QStatusBar* statusBar)
    : m_statusBar(statusBar)
{
}

std::unique_ptr<uiProgressWindow> uiProgressFactory::Open(std::string_view label)
{
    if (!m_statusBar)
        return nullptr;
    auto window = std::make_unique<uiProgressWindow>(
        *m_statusBar, QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())));
    m_open = window.get();
    return window;
}

void uiProgressFactory::CancelOpen()
{
    if (m_open)
        m_open->Cancel();
}
