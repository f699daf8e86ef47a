#pragma once

#include <QDialog>
#include <QUrl>

#include <filesystem>

class QPushButton;
class QTextBrowser;

// The program's own window for its guide: the HTML pages of the data folder's Help folder with their
// pictures, links between the pages and to places within a page, Back, Forward and Contents. Links to
// the web go to the desktop's web browser. It stays open beside the main window; Escape closes it.
class HelpWindow : public QDialog {
    Q_OBJECT
public:
    // `contents` is the guide's first page, where Contents leads.
    explicit HelpWindow(const std::filesystem::path& contents, QWidget* parent = nullptr);

    // Shows a page of the guide (the contents page when none is given) and brings the window to the
    // front. False, showing nothing, when the page's file is not there.
    bool ShowPage(const std::filesystem::path& page = {});

    // Hands a web address to the desktop's web browser; when none can be started the user is told so,
    // with the address to open by hand. False then.
    static bool OpenInWebBrowser(QWidget* parent, const QUrl& address);

    QTextBrowser& Browser() const { return *m_browser; }
    QPushButton& BackButton() const { return *m_back; }
    QPushButton& ForwardButton() const { return *m_forward; }
    QPushButton& ContentsButton() const { return *m_contents; }

private:
    void FollowLink(const QUrl& link);

    std::filesystem::path m_contentsPage;
    QTextBrowser* m_browser;
    QPushButton* m_back;
    QPushButton* m_forward;
    QPushButton* m_contents;
};
