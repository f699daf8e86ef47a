#include "ui/GuiHost.hpp"

#include "machining/uiProgress.hpp"
#include "ui/GraphicsViewWidget.hpp"
#include "ui/MainWindow.hpp"

#include <QApplication>

std::unique_ptr<uiProgress> GuiHost::OpenProgress(std::string_view text)
{
    return m_window ? m_window->Progress().Open(text) : nullptr;
}

v3dGraphicsView* GuiHost::View()
{
    GraphicsViewWidget* view = m_window ? m_window->EnsureView() : nullptr;
    return view ? &view->View() : nullptr;
}

void GuiHost::Beep()
{
    QApplication::beep();
}

void GuiHost::ShowPlanView()
{
    if (m_window)
        m_window->PostViewDownZ();
}

void GuiHost::DocumentChanged(unsigned changes)
{
    if (m_window)
        m_window->OnDocumentChanged(changes);
}
