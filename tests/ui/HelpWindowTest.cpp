#include "MessageBoxCatcher.hpp"

#include "ui/HelpWindow.hpp"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include <filesystem>

namespace {

const QRgb kPictureColour = qRgb(200, 30, 40);

// A small guide: a contents page with a picture, a link to a second page in a folder of its own, a
// link to a place further down and a web address; the second page shows the same picture and links
// back to that place.
struct Guide {
    QTemporaryDir folder;

    Guide()
    {
        QDir(folder.path()).mkpath(QStringLiteral("images"));
        QDir(folder.path()).mkpath(QStringLiteral("more"));
        QImage picture(24, 24, QImage::Format_RGB32);
        picture.fill(kPictureColour);
        picture.save(folder.filePath(QStringLiteral("images/mark.png")));
        QString filler;
        for (int i = 0; i < 80; ++i)
            filler += QStringLiteral("<p>Filler paragraph %1.</p>").arg(i);
        Write(QStringLiteral("index.htm"),
              QStringLiteral("<html><head><title>Guide Contents</title></head><body><h1>Contents</h1>"
                             "<p><img src=\"images/mark.png\"></p>"
                             "<p><a href=\"more/second.htm\">Second page</a></p>"
                             "<p><a href=\"#end\">Jump to the end</a></p>"
                             "<p><a href=\"https://forum.example/lumora/\">The forum</a></p>"
                             "<p><a href=\"missing.htm\">A page that is gone</a></p>") +
                  filler + QStringLiteral("<h2 id=\"end\">The end</h2></body></html>"));
        Write(QStringLiteral("more/second.htm"),
              QStringLiteral("<html><head><title>Second Page</title></head><body><h1>Second</h1>"
                             "<p><img src=\"../images/mark.png\"></p>"
                             "<p><a href=\"../index.htm#end\">Back to the end of the contents</a></p></body></html>"));
    }
    void Write(const QString& name, const QString& text) const
    {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    std::filesystem::path Path(const char* name) const { return folder.filePath(QString::fromUtf8(name)).toStdString(); }
    QUrl Url(const char* name, const char* place = nullptr) const
    {
        QUrl url = QUrl::fromLocalFile(folder.filePath(QString::fromUtf8(name)));
        if (place)
            url.setFragment(QString::fromUtf8(place));
        return url;
    }
};

// Clicks the link with the given text as a user would.
void ClickLink(QTextBrowser& browser, const QString& text)
{
    const QTextCursor found = browser.document()->find(text);
    QVERIFY2(!found.isNull(), qPrintable(text));
    QTextCursor inside(browser.document());
    inside.setPosition(found.selectionStart() + 1);
    browser.setTextCursor(inside);
    browser.ensureCursorVisible();
    const QPoint where = browser.cursorRect(inside).center();
    QTest::mouseClick(browser.viewport(), Qt::LeftButton, Qt::NoModifier, where);
}

// How many pixels of the page as shown have the picture's colour.
int PicturePixels(QTextBrowser& browser)
{
    const QImage shown = browser.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            count += shown.pixel(x, y) == kPictureColour;
    return count;
}

// Receives the addresses handed to the desktop in place of a web browser.
class BrowserStandIn : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void Open(const QUrl& address) { opened << address; }
};

} // namespace

class HelpWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ShowsTheGuideWithItsPictures();
    void LinksLeadToPagesAndPlacesAndBackAgain();
    void WebAddressesGoToTheBrowserOrTheUserIsTold();
    void AMissingPageIsReported();
};

void HelpWindowTest::ShowsTheGuideWithItsPictures()
{
    Guide guide;
    HelpWindow help(guide.Path("index.htm"));
    QVERIFY(help.ShowPage());
    QVERIFY(help.isVisible());
    QCOMPARE(help.Browser().source(), guide.Url("index.htm"));
    QCOMPARE(help.windowTitle(), QStringLiteral("Guide Contents"));
    QVERIFY(help.Browser().toPlainText().contains(QStringLiteral("Second page")));
    // The picture is read from the page's own folder: 24 x 24 pixels of it show.
    QCOMPARE(PicturePixels(help.Browser()), 24 * 24);
    QVERIFY(!help.BackButton().isEnabled());
}

void HelpWindowTest::LinksLeadToPagesAndPlacesAndBackAgain()
{
    Guide guide;
    HelpWindow help(guide.Path("index.htm"));
    help.resize(500, 400);
    QVERIFY(help.ShowPage());
    QTextBrowser& browser = help.Browser();
    QScrollBar& scroll = *browser.verticalScrollBar();
    QCOMPARE(scroll.value(), 0);

    // A place within the page.
    ClickLink(browser, QStringLiteral("Jump to the end"));
    QCOMPARE(browser.source(), guide.Url("index.htm", "end"));
    QVERIFY(scroll.value() > 0);

    // Another page, in a folder below, whose picture lies in a folder beside its own.
    scroll.setValue(0);
    ClickLink(browser, QStringLiteral("Second page"));
    QCOMPARE(browser.source(), guide.Url("more/second.htm"));
    QCOMPARE(help.windowTitle(), QStringLiteral("Second Page"));
    QCOMPARE(PicturePixels(browser), 24 * 24);

    // Back to a place on the first page from there.
    ClickLink(browser, QStringLiteral("Back to the end of the contents"));
    QCOMPARE(browser.source(), guide.Url("index.htm", "end"));
    QVERIFY(scroll.value() > 0);

    // The way back and forward again, and the contents from anywhere.
    QVERIFY(help.BackButton().isEnabled());
    help.BackButton().click();
    QCOMPARE(browser.source(), guide.Url("more/second.htm"));
    QVERIFY(help.ForwardButton().isEnabled());
    help.ForwardButton().click();
    QCOMPARE(browser.source(), guide.Url("index.htm", "end"));
    help.BackButton().click();
    help.ContentsButton().click();
    QCOMPARE(browser.source(), guide.Url("index.htm"));
}

void HelpWindowTest::WebAddressesGoToTheBrowserOrTheUserIsTold()
{
    Guide guide;
    HelpWindow help(guide.Path("index.htm"));
    QVERIFY(help.ShowPage());
    const QUrl forum(QStringLiteral("https://forum.example/lumora/"));
    {
        BrowserStandIn browser;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "Open");
        MessageBoxCatcher messages;
        ClickLink(help.Browser(), QStringLiteral("The forum"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(browser.opened, QList<QUrl>{forum});
        QVERIFY(messages.texts.isEmpty());
        // The guide stays where it was.
        QCOMPARE(help.Browser().source(), guide.Url("index.htm"));
    }
    // Without a web browser on the desktop (as on this test's screen) the user is told, with the address.
    MessageBoxCatcher messages;
    ClickLink(help.Browser(), QStringLiteral("The forum"));
    QTRY_COMPARE(messages.texts.size(), 1);
    QVERIFY(messages.texts[0].contains(QStringLiteral("No web browser could be started")));
    QVERIFY(messages.texts[0].contains(forum.toString()));
    QVERIFY(!HelpWindow::OpenInWebBrowser(&help, forum));
    QCOMPARE(help.Browser().source(), guide.Url("index.htm"));
}

void HelpWindowTest::AMissingPageIsReported()
{
    Guide guide;
    MessageBoxCatcher messages;
    HelpWindow help(guide.Path("index.htm"));
    QVERIFY(!help.ShowPage(guide.Path("gone.htm")));
    QVERIFY(!help.isVisible());
    QVERIFY(help.ShowPage());
    ClickLink(help.Browser(), QStringLiteral("A page that is gone"));
    QCOMPARE(help.Browser().source(), guide.Url("index.htm"));
    QTRY_COMPARE(messages.texts.size(), 2);
    for (const QString& text : messages.texts)
        QVERIFY2(text.contains(QStringLiteral("cannot be found")), qPrintable(text));
    QVERIFY(messages.texts[0].contains(QStringLiteral("gone.htm")));
    QVERIFY(messages.texts[1].contains(QStringLiteral("missing.htm")));
}

QTEST_MAIN(HelpWindowTest)
#include "HelpWindowTest.moc"
