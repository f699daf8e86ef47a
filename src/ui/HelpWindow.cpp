/*
 * A help dialog that shows local HTML pages, follows their links itself and hands other addresses
 * to the desktop's web browser. The constructor ties the Back and Forward buttons to the browser's
 * history signals and keeps the window title in step with the page's own title. ShowPage and
 * FollowLink both check that the page's file exists before loading it. A missing file is reported
 * in a message box, and the page shown does not change.
 */
#include "ui/HelpWindow.hpp"

#include "ui/uiMessageBox.hpp"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

const QString kHelpTitle = QStringLiteral("Lumora Help");

QUrl PageUrl(const std::filesystem::path& page) { return QUrl::fromLocalFile(QString::fromStdString(page.string())); }

// Only a regular file counts, so a folder or a path that is not there gives false.
bool PageExists(const QUrl& page) { return QFileInfo(page.toLocalFile()).isFile(); }

void ReportMissingPage(QWidget* parent, const QUrl& page)
{
    uiShowMessage(parent, "The help page " + page.toLocalFile().toStdString() + " cannot be found.");
}

} // namespace

HelpWindow::HelpWindow(const std::filesystem::path& contents, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
    , m_contentsPage(contents)
    , m_browser(new QTextBrowser(this))
    , m_back(new QPushButton(QStringLiteral("Back"), this))
    , m_forward(new QPushButton(QStringLiteral("Forward"), this))
    , m_contents(new QPushButton(QStringLiteral("Contents"), this))
{
    setWindowTitle(kHelpTitle);
    resize(820, 720);

    m_browser->setAccessibleName(QStringLiteral("Help page"));
    // Links are followed here: pages of the guide in this window, web addresses in the web browser.
    m_browser->setOpenLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &HelpWindow::FollowLink);
    // The title follows every page loaded, and falls back to the program's help title when a page
    // has none.
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = m_browser->documentTitle();
        setWindowTitle(title.isEmpty() ? kHelpTitle : title);
    });

    m_back->setShortcut(QKeySequence::Back);
    // Both history buttons start disabled and are switched only by the browser's availability
    // signals, so neither is ever on before there is a page to go back or forward to.
    m_back->setEnabled(false);
    connect(m_back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QPushButton::setEnabled);
    m_forward->setShortcut(QKeySequence::Forward);
    m_forward->setEnabled(false);
    connect(m_forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QPushButton::setEnabled);
    connect(m_contents, &QPushButton::clicked, this, [this] { ShowPage(); });
    // Enter belongs to the link with the focus, not to a button.
    for (QPushButton* button : {m_back, m_forward, m_contents})
        button->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_back);
    buttons->addWidget(m_forward);
    buttons->addWidget(m_contents);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_browser);
}

bool HelpWindow::ShowPage(const std::filesystem::path& page)
{
    // An empty path stands for the contents page given to the constructor.
    const QUrl url = PageUrl(page.empty() ? m_contentsPage : page);
    if (!PageExists(url)) {
        // The report is shown over the parent widget, not over this window.
        ReportMissingPage(parentWidget(), url);
        return false;
    }
    m_browser->setSource(url);
    show();
    raise();
    activateWindow();
    return true;
}

bool HelpWindow::OpenInWebBrowser(QWidget* parent, const QUrl& address)
{
    if (QDesktopServices::openUrl(address))
        return true;
    uiShowMessage(parent, "No web browser could be started to show the page\n" + address.toString().toStdString() +
                              "\nOpen this address in a web browser yourself.");
    return false;
}

void HelpWindow::FollowLink(const QUrl& link)
{
    // A relative link is resolved against the page shown now, so pictures.html linked from
    // Help/index.html leads to Help/pictures.html. A result that is not a local file is handed to
    // the web browser.
    const QUrl target = m_browser->source().resolved(link);
    if (!target.isLocalFile()) {
        OpenInWebBrowser(this, target);
        return;
    }
    if (!PageExists(target)) {
        ReportMissingPage(this, target);
        return;
    }
    m_browser->setSource(target);
}
