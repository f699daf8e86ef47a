/*
 * Qt Test cases that drive the main window and its app through a Program fixture and check how
 * steps, menus, the title, the size pane and the task panels follow the open document. They also
 * check what each request answers while an open, a calculation, a preview or a save runs on the
 * job runner. Each case makes its own temporary folder and Program, writes pictures into it with
 * WritePicture and opens them with OpenAndWait. MessageBoxCatcher is built with the button given
 * as the user's answer, and its collected texts are checked. PaintCounter counts the view's paints
 * while the app is busy.
 */
#include "MessageBoxCatcher.hpp"
#include "TestProgram.hpp"

#include "app/LumoraApp.hpp"
#include "app/ToolDatabase.hpp"
#include "machining/mcTool.hpp"
#include "relief/Picture.hpp"
#include "relief/rlfRelief.hpp"
#include "ui/CSimulationForm.hpp"
#include "ui/GraphicsViewWidget.hpp"
#include "ui/GuiHost.hpp"
#include "ui/HelpWindow.hpp"
#include "ui/LumoraCommands.hpp"
#include "ui/MainWindow.hpp"
#include "ui/SheetForm.hpp"
#include "ui/TaskPanel.hpp"
#include "ui/ToolingParametersDialog.hpp"
#include "ui/ToolpathPosForm.hpp"
#include "ui/ToolpathSaveForm.hpp"
#include "ui/ToolpathSummaryForm.hpp"
#include "ui/ViewActions.hpp"
#include "ui/uiArtwork.hpp"
#include "util/utMemorySettingsStore.hpp"
#include "util/utSettingsStore.hpp"
#include "util/utUnits.hpp"
#include "view3d/v3dDrawOptions.hpp"
#include "view3d/v3dLinePainter.hpp"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <fstream>
#include <functional>
#include <memory>

using namespace LumoraCommand;

namespace {

// The window with the checks its tests make.
struct Program : TestProgram {
    // Shows the window at once, so that isVisible, close, grab and paint events in the cases act
    // on a window that is on screen.
    explicit Program(const QTemporaryDir& folder) : TestProgram(folder) { window.show(); }

    // Reads the enabled state of the action the window holds for a command id; the cases use it
    // for both menu commands and task steps.
    bool Enabled(int id) const { return window.CommandAction(id)->isEnabled(); }
    std::array<bool, 4> StepsEnabled() const
    {
        // The four task steps in order, returned as one array, so that a single QCOMPARE reports
        // all four states together.
        return {Enabled(kStepOpenImage), Enabled(kStepMaterialSize), Enabled(kStepCuttingParameters),
                Enabled(kStepPreviewSave)};
    }
    // The command ids of the menu bar's menus, in order.
    QList<int> MenuCommands() const
    {
        // Walks each menu of the menu bar in order and collects the command id stored in each
        // entry's data. Separators are skipped; an entry without data would read as 0 through
        // QVariant::toInt.
        QList<int> ids;
        for (QAction* menu : window.menuBar()->actions())
            for (QAction* action : menu->menu()->actions())
                if (!action->isSeparator())
                    ids.append(action->data().toInt());
        return ids;
    }
    // The size of the open picture confirmed, and a tool and depth to carve it with.
    void PrepareCarving()
    {
        // Works on a copy of the material and hands it back through ApplyMaterialSetup; the false
        // says the units were not switched, as in the origin-marker case.
        mcMaterialBlock block = app.Material();
        block.SetThickness(19.0);
        app.ApplyMaterialSetup(block, false);
        // The tool is made in the block's own units, so the same call fits a millimetre job and an
        // inch job.
        app.Carving().currentTool = ToolDatabase::MakeVBit(60.0, 6.0, block.InMM());
        // The depth is chosen to match the units: 1.0 in a millimetre job, or 0.04 in an inch job,
        // about the same depth because 1 mm is about 0.039 inches.
        app.Carving().carvingDepth = block.InMM() ? 1.0 : 0.04;
    }
    // A calculation that carves the open picture, run to the end here.
    LumoraResult Calculate()
    {
        PrepareCarving();
        // Runs to the end before returning, so the toolpath is in place when the caller goes on.
        return app.Calculate();
    }
    // The same on the job runner, as the carving panel starts it.
    LumoraResult StartCalculate()
    {
        PrepareCarving();
        // Returns once the job is started; the caller goes on while it runs and calls WaitForJob
        // afterwards.
        return app.StartCalculate();
    }
    // Waits for the job runner to finish; false when it does not within a minute.
    bool WaitForJob()
    {
        // qWaitFor turns the event loop while it polls, so results the runner sends back to the
        // window are delivered during the wait; it returns false after 60000 ms.
        return QTest::qWaitFor([this] { return !app.IsBusy(); }, 60000);
    }
};

// Counts the paint events a widget receives while a condition holds, and runs an action at one of them.
class PaintCounter : public QObject {
public:
    // With the defaults, actAt is 0 and no action is given, so the counter only counts. The filter
    // is installed on the widget at once.
    PaintCounter(QWidget& widget, std::function<bool()> counting, int actAt = 0, std::function<void()> action = {})
        : m_counting(std::move(counting))
        , m_actAt(actAt)
        , m_action(std::move(action))
    {
        widget.installEventFilter(this);
    }
    // Read by the cases after the job has finished.
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Only paint events count, and only while the condition holds. Because count is raised
        // before the comparison, it is at least 1 when compared, so an actAt of 0 never fires.
        // With actAt 2, the action runs at the second counted paint.
        if (event->type() == QEvent::Paint && m_counting() && ++count == m_actAt && m_action)
            m_action();
        // Returns false so the widget still receives and handles every event, paints included.
        return false;
    }

private:
    std::function<bool()> m_counting;
    int m_actAt;
    std::function<void()> m_action;
};

// Writes a picture of the given size into the test folder and returns its path, ready for
// OpenAndWait or a drop.
std::filesystem::path WritePicture(const QTemporaryDir& folder, const char* name, int width, int height)
{
    return WriteSquarePicture(folder, name, width, height);
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first case, so the artwork resources are loaded for every window made
    // later.
    void initTestCase() { uiArtwork::LoadResources(); }

    void startUpPaneWidthFollowsTheScreen_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<int>("width");
        // The width grows in proportion to the dpi: 300 at 96 dpi, so 300 × 120 / 96 = 375 and 300
        // × 144 / 96 = 450.
        QTest::newRow("96 dpi") << 96.0 << 300;
        QTest::newRow("120 dpi") << 120.0 << 375;
        QTest::newRow("144 dpi") << 144.0 << 450;
        // By the same proportion, 40 dpi would give 300 × 40 / 96 = 125, which is raised to the
        // floor of 140.
        QTest::newRow("never below 140") << 40.0 << 140;
    }
    void startUpPaneWidthFollowsTheScreen()
    {
        QFETCH(double, dpi);
        QFETCH(int, width);
        QCOMPARE(MainWindow::StartUpPaneWidth(dpi), width);
    }

    void jobSizeText_data()
    {
        QTest::addColumn<bool>("show");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("inMM");
        QTest::addColumn<QString>("text");
        // Millimetres keep one decimal even for a whole number (254.0) and show two where needed
        // (127.25).
        QTest::newRow("millimetres") << true << 254.0 << 127.25 << true << "Size: 254.0 x 127.25 mm";
        // Inches are shown to four decimals at most: 1.12345 rounds to 1.1235, while 2.56 stays as
        // it is.
        QTest::newRow("inches") << true << 2.56 << 1.12345 << false << "Size: 2.56 x 1.1235 inches";
        // With no document the text is a single space, whatever the size and units.
        QTest::newRow("no document") << false << 1.0 << 1.0 << true << " ";
    }
    void jobSizeText()
    {
        QFETCH(bool, show);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(bool, inMM);
        QFETCH(QString, text);
        QCOMPARE(MainWindow::JobSizeText(show, width, height, inMM), text);
    }

    void stepsAndMenusFollowTheDocument()
    {
        QTemporaryDir folder;
        Program program(folder);
        // Asked for before any document is open, so only the first step may be enabled.
        program.window.StartStep(1);
        QCOMPARE(program.StepsEnabled(), (std::array<bool, 4>{true, false, false, false}));
        QCOMPARE(program.window.JobSizePane().text(), QStringLiteral(" "));
        // With no document the menus offer a close entry that stays disabled, and neither Save nor
        // the later step commands are in them at all.
        QVERIFY(program.MenuCommands().contains(kCloseWithoutDocument));
        QVERIFY(!program.Enabled(kCloseWithoutDocument));
        QVERIFY(!program.MenuCommands().contains(kSave));
        QVERIFY(!program.MenuCommands().contains(kStepMaterialSize));
        // Without a document every step falls back to the first.
        program.window.StartStep(3);
        QCOMPARE(program.window.CurrentStep(), 1);

        // Opening the picture builds the view and enables the second step; the third and fourth
        // wait for a toolpath.
        QVERIFY(OpenAndWait(program.window, WritePicture(folder, "p.png", 60, 40)));
        QVERIFY(program.app.Document());
        QVERIFY(program.window.ViewWidget());
        QCOMPARE(program.StepsEnabled(), (std::array<bool, 4>{true, true, false, false}));
        QCOMPARE(program.window.Tasks().MarkedStep(), 2); // step one marks the next step with a document
        QVERIFY(program.window.JobSizePane().text().startsWith(QStringLiteral("Size: ")));
        QVERIFY(program.MenuCommands().contains(kCloseProject));
        QVERIFY(!program.MenuCommands().contains(kCloseWithoutDocument));
        QVERIFY(program.MenuCommands().contains(kSave));
        QVERIFY(program.MenuCommands().contains(kStepPreviewSave));
        // The title begins with the picture's file name once it is open.
        QVERIFY(program.window.windowTitle().startsWith(QStringLiteral("p.png")));

        // A calculation enables the last two steps and the toolpath preview.
        QVERIFY(program.Calculate());
        QCOMPARE(program.StepsEnabled(), (std::array<bool, 4>{true, true, true, true}));
        QVERIFY(program.Enabled(kTogglePreviewToolpath));
        program.window.StartStep(4);
        QCOMPARE(program.window.CurrentStep(), 4);
        QCOMPARE(program.window.Tasks().MarkedStep(), 4);

        // The calculation left the job changed, so closing asks the user; Discard lets it close
        // without saving.
        MessageBoxCatcher user(QMessageBox::Discard);
        program.window.CommandAction(kCloseProject)->trigger();
        QVERIFY(!program.app.Document());
        QVERIFY(!program.window.ViewWidget());
        QCOMPARE(program.StepsEnabled(), (std::array<bool, 4>{true, false, false, false}));
        // With the job closed, the title is the program's name alone.
        QCOMPARE(program.window.windowTitle(), QStringLiteral("Lumora"));
    }

    void recentFilesOpenAgainAndAVanishedOneIsDropped()
    {
        QTemporaryDir folder;
        Program program(folder);
        const std::filesystem::path first = WritePicture(folder, "first.png", 20, 20);
        QVERIFY(OpenAndWait(program.window, first));
        QVERIFY(OpenAndWait(program.window, WritePicture(folder, "second.png", 20, 20)));
        QStringList recent;
        // The recent entries are read from the first menu of the bar by their command id.
        for (QAction* action : program.window.menuBar()->actions().front()->menu()->actions())
            if (action->data().toInt() == kRecentFile)
                recent.append(action->text());
        // Newest first, each with a numbered accelerator: second.png was opened last, so it is &1.
        QCOMPARE(recent, (QStringList{QStringLiteral("&1 second.png"), QStringLiteral("&2 first.png")}));

        // The file behind the older recent entry is removed before that entry is chosen.
        std::filesystem::remove(first);
        MessageBoxCatcher closer;
        for (QAction* action : program.window.menuBar()->actions().front()->menu()->actions())
            if (action->text() == QStringLiteral("&2 first.png"))
                action->trigger();
        // Waits in case the attempt started a job, so the checks below see where it ended.
        QVERIFY(program.WaitForJob());
        // The file that cannot be read replaces nothing: the open job stays.
        QVERIFY(program.app.Document());
        QCOMPARE(program.app.Document()->Path().filename().string(), std::string("second.png"));
        // A single message is shown, and it names the file that could not be read.
        QCOMPARE(closer.texts.size(), 1);
        QVERIFY(closer.texts.front().contains(QStringLiteral("first.png")));
        // The vanished file is dropped from the recent list, and only second.png is left in it.
        QCOMPARE(program.app.RecentFiles().size(), std::size_t(1));
    }

    void droppedFilesLeaveTheLastOneOpen()
    {
        QTemporaryDir folder;
        Program program(folder);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(WritePicture(folder, "a.png", 20, 20).string())),
                      QUrl::fromLocalFile(QString::fromStdString(WritePicture(folder, "b.png", 30, 20).string()))});
        // Sent first, as a real drag does; the window must accept the enter before the drop is
        // sent.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&program.window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&program.window, &drop);
        // Each dropped file is opened in turn, so the wait lasts until the last one, b.png, is the
        // open document.
        QTRY_VERIFY_WITH_TIMEOUT(program.app.Document() && program.app.Document()->Path().filename() == "b.png", 60000);
        QVERIFY(program.WaitForJob());
        // Both dropped files went through an open, so both are in the recent list.
        QCOMPARE(program.app.RecentFiles().size(), std::size_t(2));
    }

    void whatARequestDuringAJobDoes()
    {
        // Each request made while a calculation runs on the job runner, what it answers, and whether
        // the calculation's toolpath is there once the runner is idle again.
        QTemporaryDir folder;
        const std::filesystem::path other = WritePicture(folder, "other.png", 20, 20);
        const std::filesystem::path project = folder.filePath(QStringLiteral("during.lmr")).toStdString();
        struct Request {
            const char* name;
            std::function<bool(Program&)> refusedOrDone; // true when it did what the row says
            bool toolpathAfter;
        };
        // One row per request. refusedOrDone checks the request's answer, and toolpathAfter says
        // whether the calculation's toolpath is there at the end.
        const Request requests[] = {
            {"open another file: refused", [&](Program& p) { return !p.window.OpenPath(other); }, true},
            {"save the project: refused",
             [&](Program& p) { return p.app.SaveProject(project).status == LumoraStatus::Busy; }, true},
            {"material setup: refused",
             [](Program& p) { return p.app.ApplyMaterialSetup(p.app.Material(), false).status == LumoraStatus::Busy; },
             true},
            {"close the job: refused", [](Program& p) { return p.app.Close().status == LumoraStatus::Busy; }, true},
            {"transparent colour: refused",
             [](Program& p) {
                 return p.app.Document()->MakeColourTransparent({10, 10, 10}, false, 0).status == LumoraStatus::Busy;
             },
             true},
            {"high-resolution preview: refused",
             [](Program& p) { return p.app.StartToggleHighResPreview().status == LumoraStatus::Busy; }, true},
            {"preview: refused", [](Program& p) { return p.app.StartPreviewToolpath().status == LumoraStatus::Busy; },
             true},
            {"calculate again: replaces it", [](Program& p) { return static_cast<bool>(p.app.StartCalculate()); },
             true},
            {"cancel: nothing applied",
             [](Program& p) {
                 // Cancel is asked for and the state checked at once; the row expects no toolpath,
                 // since a cancelled calculation applies nothing.
                 p.app.Runner().Cancel();
                 return p.app.Runner().CurrentState() == JobRunner::State::Cancelling;
             },
             false},
        };
        for (const Request& request : requests) {
            // A fresh Program for each row, so no row sees the state another left behind.
            Program program(folder);
            QVERIFY(OpenAndWait(program.window, WritePicture(folder, "p.png", 200, 200)));
            // The row name is passed to QVERIFY2 so a failure says which request it was.
            QVERIFY2(program.StartCalculate(), request.name);
            QVERIFY(program.app.IsBusy());
            // Everything that would change the document is off; the carving panel stays for a new Calculate.
            QCOMPARE(program.StepsEnabled(), (std::array<bool, 4>{false, false, false, false}));
            // Every command that could replace, save or resize the job is off while the
            // calculation runs.
            for (const int id : {kOpen, kCloseProject, kSave, kSaveAs, kToolDatabase, kNewJob, kSetMaterialSize,
                                 kHighResolutionPreview, kPreviewToolpaths})
                QVERIFY2(!program.Enabled(id), qPrintable(QString::number(id)));
            QVERIFY(!program.window.Tasks().Form()->isEnabled());

            // The request is made while the calculation is still on the runner.
            QVERIFY2(request.refusedOrDone(program), request.name);
            QVERIFY2(program.WaitForJob(), request.name);
            // p.png is still the open document, since every refused request left it in place.
            QCOMPARE(program.app.Document()->Path().filename().string(), std::string("p.png"));
            QVERIFY2(static_cast<bool>(program.app.Document()->Toolpath()) == request.toolpathAfter, request.name);
            // The refused save never wrote the project file.
            QVERIFY2(!std::filesystem::exists(project), request.name);
            // Once the runner is idle, Open and the task panel are enabled again.
            QVERIFY(program.Enabled(kOpen));
            QVERIFY(program.window.Tasks().Form()->isEnabled());
        }
    }

    void whatARequestDuringAnOpenDoes()
    {
        // Each request made while another picture is read on the job runner, what it answers, and which
        // picture is open once the runner is idle again.
        QTemporaryDir folder;
        const std::filesystem::path other = WritePicture(folder, "other.png", 20, 20);
        const std::filesystem::path third = WritePicture(folder, "third.png", 20, 20);
        const std::filesystem::path project = folder.filePath(QStringLiteral("during.lmr")).toStdString();
        struct Request {
            const char* name;
            std::function<bool(Program&)> refusedOrDone; // true when it did what the row says
            const char* openAfter;
        };
        const Request requests[] = {
            {"open a third file: refused", [&](Program& p) { return !p.window.OpenPath(third); }, "other.png"},
            {"save the project: refused",
             [&](Program& p) { return p.app.SaveProject(project).status == LumoraStatus::Busy; }, "other.png"},
            {"material setup: refused",
             [](Program& p) { return p.app.ApplyMaterialSetup(p.app.Material(), false).status == LumoraStatus::Busy; },
             "other.png"},
            {"close the job: refused", [](Program& p) { return p.app.Close().status == LumoraStatus::Busy; },
             "other.png"},
            {"transparent colour: refused",
             [](Program& p) {
                 return p.app.Document()->MakeColourTransparent({10, 10, 10}, false, 0).status == LumoraStatus::Busy;
             },
             "other.png"},
            {"calculate: refused, the open goes on",
             [](Program& p) { return p.app.StartCalculate().status == LumoraStatus::Busy; }, "other.png"},
            {"cancel: the open job stays",
             [](Program& p) {
                 p.app.Runner().Cancel();
                 return p.app.Runner().CurrentState() == JobRunner::State::Cancelling;
             },
             "p.png"},
        };
        for (const Request& request : requests) {
            Program program(folder);
            // p.png is opened first, so a cancelled open of other.png has a job to fall back to.
            QVERIFY(OpenAndWait(program.window, WritePicture(folder, "p.png", 60, 40)));
            // This starts reading other.png on the runner; OpenPath returns true when the open has
            // started.
            QVERIFY2(program.window.OpenPath(other), request.name);
            QVERIFY(program.app.IsBusy());
            QCOMPARE(program.StepsEnabled(), (std::array<bool, 4>{false, false, false, false}));
            for (const int id : {kOpen, kCloseProject, kSave, kSaveAs, kToolDatabase, kNewJob, kSetMaterialSize,
                                 kHighResolutionPreview, kPreviewToolpaths})
                QVERIFY2(!program.Enabled(id), qPrintable(QString::number(id)));

            QVERIFY2(request.refusedOrDone(program), request.name);
            QVERIFY2(program.WaitForJob(), request.name);
            QCOMPARE(program.app.Document()->Path().filename().string(), std::string(request.openAfter));
            // Neither picture was calculated, so no row ends with a toolpath.
            QVERIFY2(!program.app.Document()->Toolpath(), request.name);
            QVERIFY2(!std::filesystem::exists(project), request.name);
            QVERIFY(program.window.ViewWidget());
            QVERIFY(program.Enabled(kOpen));
            // Whichever picture ends up open, the window is back at the first step.
            QCOMPARE(program.window.CurrentStep(), 1);
        }
    }

    void closingTheWindowDuringAnOpenCancelsIt()
    {
        QTemporaryDir folder;
        Program program(folder);
        QVERIFY(OpenAndWait(program.window, WritePicture(folder, "p.png", 60, 40)));
        // The second picture is larger, so its open is still running when the window is closed.
        QVERIFY(program.window.OpenPath(WritePicture(folder, "other.png", 300, 300)));
        QVERIFY(program.app.IsBusy());
        // close returns true at once: the open is cancelled and the window closes without waiting.
        QVERIFY(program.window.close());
        QVERIFY(!program.app.IsBusy());
        // The job opened before, p.png, is gone as well, because the window closed.
        QVERIFY(!program.app.Document());
        // Nothing of the open arrives later.
        QCoreApplication::processEvents();
        QVERIFY(!program.app.Document());
    }

    void theWindowRepaintsAndAnswersDuringAJob()
    {
        QTemporaryDir folder;
        Program program(folder);
        QVERIFY(OpenAndWait(program.window, WritePicture(folder, "p.png", 300, 300)));
        GraphicsViewWidget& view = *program.window.ViewWidget();
        // Paints are counted only while the app is busy, so paints from before the calculation do
        // not count.
        const auto busy = [&] { return program.app.IsBusy(); };
        PaintCounter paints(view, busy);
        bool answered = false;
        // Queued before the calculation starts, this runs at the first turn of the event loop,
        // which happens inside WaitForJob while the job still runs. So answered is true only if
        // the window handles events during the job, and its update asks for a paint that is
        // counted while busy.
        QTimer::singleShot(0, &program.window, [&] {
            answered = program.app.IsBusy();
            view.update();
        });
        QVERIFY(program.StartCalculate());
        QVERIFY(program.WaitForJob());
        QVERIFY(answered);
        QVERIFY(paints.count >= 1);
        // The runner reports Done, and the toolpath was applied to the document.
        QCOMPARE(program.app.Runner().CurrentState(), JobRunner::State::Done);
        QVERIFY(program.app.Document()->Toolpath());
    }

    void theHelpPagesAreInstalledAndOffered()
    {
        QTemporaryDir folder;
        Program program(folder);
        QVERIFY(program.MenuCommands().contains(kHelpContents));
        QVERIFY(program.MenuCommands().contains(kWhatsNew));
        // Every picture and page the guide links to is there.
        const QDir help(QStringLiteral(LUMORA_BUILD_DATA_FOLDER "/Help"));
        QFile index(help.filePath(QStringLiteral("index.htm")));
        QVERIFY(index.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(index.readAll());
        // Captures src and href values that hold no quote, '#' or ':'. A value with a scheme or an
        // anchor, such as page.htm#part, cannot reach its closing quote and is not matched at all,
        // so only plain relative files are checked.
        const QRegularExpression link(QStringLiteral("(?:src|href)=\"([^\"#:]+)\""));
        int links = 0;
        // Each match raises links in the loop's step, so links counts the targets checked.
        for (auto match = link.globalMatch(page); match.hasNext(); ++links) {
            const QString target = match.next().captured(1);
            QVERIFY2(QFile::exists(help.filePath(target)), qPrintable(target));
        }
        // At least three local links, so the guide was found and read and not an empty page.
        QVERIFY(links >= 3);
    }

    void helpShowsTheGuideInItsOwnWindowAndWebPagesNeedABrowser()
    {
        QTemporaryDir folder;
        Program program(folder);
        const QDir help(QStringLiteral(LUMORA_BUILD_DATA_FOLDER "/Help"));
        program.window.CommandAction(kHelpContents)->trigger();
        // The Help command shows the guide in the window's own help window.
        HelpWindow& window = program.window.Help();
        QVERIFY(window.isVisible());
        QTextBrowser& page = window.Browser();
        QCOMPARE(page.source(), QUrl::fromLocalFile(help.filePath(QStringLiteral("index.htm"))));
        QCOMPARE(window.windowTitle(), QStringLiteral("Lumora Help"));
        // Every picture of the guide is read from its folder.
        int pictures = 0;
        // Walks every fragment of every block of the shown page and looks for image formats among
        // them.
        for (QTextBlock block = page.document()->begin(); block.isValid(); block = block.next())
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
                const QTextCharFormat format = fragment.fragment().charFormat();
                if (!format.isImageFormat())
                    continue;
                const QString name = format.toImageFormat().name();
                // loadResource resolves the image name as the browser does, relative to the page's
                // source; an image that cannot be decoded fails the check with its name.
                const QVariant data = page.loadResource(QTextDocument::ImageResource, QUrl(name));
                QVERIFY2(!QImage::fromData(data.toByteArray()).isNull(), qPrintable(name));
                ++pictures;
            }
        // The guide's index holds exactly two pictures.
        QCOMPARE(pictures, 2);
        program.window.CommandAction(kWhatsNew)->trigger();
        // What's New is shown in the same browser, which moves to the other page.
        QCOMPARE(page.source(), QUrl::fromLocalFile(help.filePath(QStringLiteral("WhatsNew/WhatsNew.htm"))));

        // The maker's pages need a web browser, which this test's screen has not: the user is told.
        MessageBoxCatcher messages;
        program.window.CommandAction(kHomePage)->trigger();
        program.window.CommandAction(kUserForum)->trigger();
        // One message for each of the two commands, each naming the address it could not open.
        QCOMPARE(messages.texts.size(), 2);
        QVERIFY(messages.texts[0].contains(QStringLiteral("https://quillon.example/")));
        QVERIFY(messages.texts[1].contains(QStringLiteral("https://forum.quillon.example/lumora/")));
    }

    void originMarkerFollowsTheUnitsChosenWhileTheViewIsOpen()
    {
        QTemporaryDir folder;
        Program program(folder);
        QVERIFY(OpenAndWait(program.window, WritePicture(folder, "p.png", 60, 40)));
        GraphicsViewWidget& view = *program.window.ViewWidget();
        v3dDrawOptions& options = view.View().DrawOptions();
        // The view's drawOrigin option is saved here and put back at the end of the case.
        const bool drawOrigin = options.drawOrigin;
        options.drawOrigin = true;
        // The job's units switched after the view opened in one of them.
        struct Case {
            bool inMM;
            double width;
            // 15.75 is 1.05 × 15 for the 100 mm block, and 0.525 is 1.05 × 0.5 for the 4-inch
            // block.
            double tip; // of the marker's arrows, 1.05 times its size
        };
        for (const Case& c : {Case{true, 100.0, 15.75}, Case{false, 4.0, 0.525}}) {
            mcMaterialBlock block = program.app.Material();
            // toggled is true when this case's units differ from the job's, and ApplyMaterialSetup
            // is told so.
            const bool toggled = block.InMM() != c.inMM;
            QVERIFY(block.Set(c.inMM, c.width, c.width / 1.5, c.width / 5, mcXYOrigin::LowerLeft, {0, 0}, true));
            QVERIFY(program.app.ApplyMaterialSetup(block, toggled));
            // Looking down Z, the world X and Y axes lie flat on the picture, so the arrow tips
            // can be found by WorldToPixel.
            program.window.CommandAction(ViewActions::kViewDownZ)->trigger();
            const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
            // Pixels converted to RGB32 always carry a full alpha, so the pen's colour is compared
            // with alpha set.
            const QRgb pen = 0xFF000000 | v3dLinePainter::kDefaultPen;
            const v3dGraphicsView& graphics = view.View();
            QCOMPARE(shown.pixel(graphics.WorldToPixel({c.tip, 0, 0})), pen);
            QCOMPARE(shown.pixel(graphics.WorldToPixel({0, c.tip, 0})), pen);
            // Three pixels past the X tip is no longer drawn, so the arrow ends at the tip worked
            // out for the current units and does not run on past it.
            QVERIFY(shown.pixel(graphics.WorldToPixel({c.tip, 0, 0}) + QPoint(3, 0)) != pen);
        }
        options.drawOrigin = drawOrigin;
    }

    void toolpathCommandsShowTheirPanelsAndComeBack()
    {
        QTemporaryDir folder;
        Program program(folder);
        QVERIFY(OpenAndWait(program.window, WritePicture(folder, "p.png", 60, 40)));
        // Without a toolpath the two toolpath commands only beep.
        QWidget* pictureForm = program.window.Tasks().Form();
        program.window.CommandAction(kSaveToolpath)->trigger();
        program.window.CommandAction(kToolpathTiming)->trigger();
        QCOMPARE(program.window.Tasks().Form(), pictureForm);
        // Neither command changed the panel or the step while there was no toolpath.
        QCOMPARE(program.window.CurrentStep(), 1);

        QVERIFY(program.Calculate());
        // After a calculation, every toolpath and preview-quality command is in the menus.
        for (const int id : {kSaveToolpath, kToolpathTiming, kToolpathPosition, kPreviewToolpaths, kUpdateEveryRetract,
                             kStandardQualityPreview, kHighQualityPreview, kBestQualityPreview})
            QVERIFY2(program.MenuCommands().contains(id), qPrintable(QString::number(id)));
        program.window.StartStep(3);
        const auto form = [&] { return program.window.Tasks().Form(); };

        // The timing command shows the summary in place of the carving panel. Its Close puts that
        // panel back; QTRY waits because the swap does not happen at once.
        program.window.CommandAction(kToolpathTiming)->trigger();
        auto* summary = qobject_cast<ToolpathSummaryForm*>(form());
        QVERIFY(summary);
        QTest::mouseClick(&summary->CloseButton(), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ToolingParametersDialog*>(form()));
        QCOMPARE(program.window.CurrentStep(), 3);

        // Saving the toolpath moves the window on to the fourth step and shows its save panel.
        program.window.CommandAction(kSaveToolpath)->trigger();
        QCOMPARE(program.window.CurrentStep(), 4);
        QVERIFY(qobject_cast<ToolpathSaveForm*>(form()));

        program.window.CommandAction(kToolpathPosition)->trigger();
        QVERIFY(qobject_cast<ToolpathPosForm*>(form()));
        // The position panel's Cancel button is found by its text among the panel's push buttons.
        const auto buttons = form()->findChildren<QPushButton*>();
        const auto cancel = std::find_if(buttons.begin(), buttons.end(),
                                         [](const QPushButton* b) { return b->text() == QStringLiteral("Cancel"); });
        QVERIFY(cancel != buttons.end());
        QTest::mouseClick(*cancel, Qt::LeftButton);
        // Cancel brings back the panel that was shown before, the save panel.
        QTRY_VERIFY(qobject_cast<ToolpathSaveForm*>(form()));

        program.window.CommandAction(kPreviewToolpaths)->trigger();
        auto* preview = qobject_cast<CSimulationForm*>(form());
        QVERIFY(preview);
        // After a calculation the preview panel's Reset is enabled.
        QVERIFY(preview->ResetButton().isEnabled());
        QTest::mouseClick(&preview->CloseButton(), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ToolpathSaveForm*>(form()));

        // The quality commands are one choice, remembered in the settings.
        program.window.CommandAction(kHighQualityPreview)->trigger();
        // Choosing one quality unchecks the others, since they are one choice.
        QVERIFY(program.window.CommandAction(kHighQualityPreview)->isChecked());
        QVERIFY(!program.window.CommandAction(kStandardQualityPreview)->isChecked());
        // The default of -1 makes a missing entry fail; choosing High quality stores 1.
        QCOMPARE(program.settings.ReadInt("Shading", "SimulationQuality", -1), 1);
        const bool everyRetract = program.app.Preview().updateEveryRetract;
        program.window.CommandAction(kUpdateEveryRetract)->trigger();
        // The retract command flips the preview's updateEveryRetract flag each time it is
        // triggered.
        QCOMPARE(program.app.Preview().updateEveryRetract, !everyRetract);
        // The live preview's switch, on unless turned off, is kept in the settings.
        QVERIFY(program.window.CommandAction(kLivePreview)->isChecked());
        program.window.CommandAction(kLivePreview)->trigger();
        QVERIFY(!program.window.CommandAction(kLivePreview)->isChecked());
        // The default passed here is true, so reading false shows that false was written to the
        // settings.
        QVERIFY(!GetProfileBool(program.settings, LumoraDoc::kPreviewSection, LumoraApp::kLivePreviewEntry, true));
    }

    void theAnimatedPreviewShowsInTheViewAndCanBeCancelled()
    {
        QTemporaryDir folder;
        Program program(folder);
        // Large enough that the cut outlasts the window's first turns, where Cancel is pressed.
        QVERIFY(OpenAndWait(program.window, WritePicture(folder, "p.png", 800, 800)));
        // Animation is off for the calculation and for the first preview.
        program.app.Preview().animatePreview = false;
        QVERIFY(program.Calculate());
        LumoraDoc& doc = *program.app.Document();
        GraphicsViewWidget& view = *program.window.ViewWidget();

        // Without animation the view shows at most the fresh block while the preview is cut.
        const auto busy = [&] { return program.app.IsBusy(); };
        QTest::qWait(100); // what the calculation left to paint
        {
            PaintCounter paints(view, busy);
            QVERIFY(program.app.StartPreviewToolpath());
            QVERIFY(program.WaitForJob());
            QVERIFY(program.app.Runner().LastResult());
            // Without animation the view is painted at most once while the preview job runs.
            QVERIFY(paints.count <= 1);
        }
        // The lowest cell of the preview relief, starting from 0, so an uncut block gives 0 and
        // any cut gives a value below it.
        const auto lowestCell = [&] {
            const rlfRelief& relief = *doc.PreviewRelief();
            float lowest = 0.0f;
            for (int y = 0; y < relief.Ny(); ++y)
                for (int x = 0; x < relief.Nx(); ++x)
                    lowest = std::min(lowest, relief.GetCell(x, y));
            return lowest;
        };
        // Animated, it is: the uncut block first, then the cut as it goes, which the status bar's Cancel
        // (pressed as soon as the progress shows) stops part way, keeping what was cut.
        program.app.Preview().animatePreview = true;
        program.app.Preview().drawTool = true;
        PaintCounter paints(view, busy);
        // Cancel is pressed as soon as the runner opens its progress, so the animated cut stops
        // part way.
        const QMetaObject::Connection pressCancel =
            connect(&program.app.Runner(), &JobRunner::ProgressOpened, &program.window,
                    [&] { program.window.Progress().CancelOpen(); });
        QVERIFY(program.app.StartPreviewToolpath());
        QVERIFY(program.WaitForJob());
        // Disconnected so that later jobs in this window are not cancelled too.
        disconnect(pressCancel);
        QVERIFY(paints.count >= 1);
        // The runner's last result reports the preview as cancelled.
        QCOMPARE(program.app.Runner().LastResult().status, LumoraStatus::Cancelled);

        // The preview panel's Reset gives the uncut block back.
        QVERIFY(lowestCell() < 0.0f);
        QVERIFY(doc.ResetPreview());
        // After Reset every cell is back at 0 or above, the uncut block.
        QCOMPARE(lowestCell(), 0.0f);
    }

    void aChangedJobIsClosedOnlyWhenTheUserLetsItGo_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        // With no changes the user is never asked, so the Cancel answer is never used and the job
        // closes.
        QTest::newRow("unchanged: nothing asked") << false << int(QMessageBox::Cancel) << true << false;
        QTest::newRow("changed, Cancel keeps the job") << true << int(QMessageBox::Cancel) << false << false;
        QTest::newRow("changed, Discard") << true << int(QMessageBox::Discard) << true << false;
        // Save writes the project first, then lets the job close.
        QTest::newRow("changed, Save writes it first") << true << int(QMessageBox::Save) << true << true;
    }

    void aChangedJobIsClosedOnlyWhenTheUserLetsItGo()
    {
        QFETCH(bool, changed);
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        QTemporaryDir folder;
        const std::filesystem::path project = folder.filePath(QStringLiteral("job.lmr")).toStdString();
        const std::filesystem::path other = WritePicture(folder, "other.png", 20, 20);
        // Every way of closing the job: the Close command, opening another file, a new job, and Exit.
        const std::vector<std::pair<const char*, std::function<void(Program&)>>> closings{
            {"Close", [](Program& p) { p.window.CommandAction(kCloseProject)->trigger(); }},
            {"Open", [&](Program& p) { OpenAndWait(p.window, other); }},
            {"New Job", [](Program& p) { p.window.CommandAction(kNewJob)->trigger(); }},
            {"Exit", [](Program& p) { p.window.close(); }},
        };
        for (const auto& [how, close] : closings) {
            Program program(folder);
            // A picture is opened, saved as the project, and the project reopened, so the open job
            // is the unchanged project.
            QVERIFY(OpenAndWait(program.window, WritePicture(folder, "p.png", 60, 40)));
            QVERIFY(program.app.SaveProject(project));
            QVERIFY(OpenAndWait(program.window, project));
            // The write time before the closing shows later whether the closing saved the file.
            const auto written = std::filesystem::last_write_time(project);
            if (changed)
                QVERIFY(program.app.Document()->MakeColourTransparent({10, 10, 10}, false, 0));
            QCOMPARE(program.app.HasUnsavedChanges(), changed);

            MessageBoxCatcher user(static_cast<QMessageBox::StandardButton>(answer));
            close(program);
            // The save runs on the job runner; the job is closed once the project is written.
            QVERIFY(program.WaitForJob());
            QCoreApplication::processEvents();
            QVERIFY(program.WaitForJob());
            // The question names the project's file; no question is asked when nothing changed.
            QCOMPARE(user.texts, changed ? QStringList(QStringLiteral("Save changes to job.lmr?")) : QStringList());
            // The job counts as still open only if the document is still the project; after Open
            // it is other.png, and after Exit there may be no document at all.
            const bool jobStillOpen = program.app.Document() && program.app.Document()->Path() == project;
            QVERIFY2(jobStillOpen != closed, how);
            if (!closed) {
                QVERIFY2(program.app.HasUnsavedChanges(), how);
                QVERIFY2(program.window.isVisible(), how);
            }
            // The project's write time moves only when the user chose Save.
            QVERIFY2((std::filesystem::last_write_time(project) != written) == saved, how);
            if (saved) {
                // A second program reads the saved project back to show the transparent cells were
                // written.
                auto reread = std::make_unique<Program>(folder);
                QVERIFY(reread->app.Open(project));
                QVERIFY2(reread->app.Document()->HasTransparentCells(), how);
            }
        }
    }

    void aNewJobKeepsItsUnitsWhenItsPictureOpens()
    {
        QTemporaryDir folder;
        Program program(folder);
        // The settings say new jobs use millimetres, so the sheet panel starts with mm checked.
        program.settings.WriteInt(LumoraApp::kNewFileMaterialSection, "InMM", 1);
        // Depth and safe height are set in millimetres, to be converted when the job's units
        // change.
        program.app.Carving().carvingDepth = 1.5;
        program.app.Carving().safeZ = 5.0;

        program.window.CommandAction(kNewJob)->trigger();
        // The New Job command shows the sheet panel for a first run.
        auto* form = qobject_cast<SheetForm*>(program.window.Tasks().Form());
        QVERIFY(form && form->IsFirstRun());
        const auto buttons = form->findChildren<QAbstractButton*>();
        const auto button = [&](const char* text) {
            const auto found = std::find_if(buttons.begin(), buttons.end(),
                                            [&](const QAbstractButton* b) { return b->text() == text; });
            return found == buttons.end() ? nullptr : *found;
        };
        QVERIFY(button("mm") && button("inches") && button("Apply"));
        QVERIFY(button("mm")->isChecked());
        // The job is switched to inches and applied before any picture is open.
        button("inches")->click();
        button("Apply")->click();

        QVERIFY(OpenAndWait(program.window, WritePicture(folder, "p.png", 60, 40)));
        // Opening the picture kept the new job's inches and did not go back to the millimetres in
        // the settings.
        QVERIFY(!program.app.Material().InMM());
        // Both values are converted once: with 25.4 mm to the inch, 1.5 mm becomes about 0.059
        // inches.
        QCOMPARE(program.app.Carving().carvingDepth, 1.5 * kInchesPerMillimetre);
        QCOMPARE(program.app.Carving().safeZ, 5.0 * kInchesPerMillimetre);
        // The size pane uses the job's units too.
        QVERIFY(program.window.JobSizePane().text().endsWith(QStringLiteral(" inches")));
    }

    void whatARequestDuringASaveDoes()
    {
        // Each request made while the project is written on the job runner: all are refused, the save
        // goes on, and the job counts as saved once it is written.
        QTemporaryDir folder;
        const std::filesystem::path other = WritePicture(folder, "other.png", 20, 20);
        const std::filesystem::path project = folder.filePath(QStringLiteral("saved.lmr")).toStdString();
        const std::filesystem::path elsewhere = folder.filePath(QStringLiteral("elsewhere.lmr")).toStdString();
        struct Request {
            const char* name;
            std::function<bool(Program&)> refused;
        };
        // Every request here is expected to be refused with Busy; OpenPath's false stands for a
        // refused open.
        const Request requests[] = {
            {"open another file", [&](Program& p) { return !p.window.OpenPath(other); }},
            {"close the job", [](Program& p) { return p.app.Close().status == LumoraStatus::Busy; }},
            {"a new job", [](Program& p) { return p.app.StartNewJob().status == LumoraStatus::Busy; }},
            {"calculate", [](Program& p) { return p.app.StartCalculate().status == LumoraStatus::Busy; }},
            {"save again", [&](Program& p) { return p.app.StartSaveProject(elsewhere).status == LumoraStatus::Busy; }},
            {"material setup",
             [](Program& p) { return p.app.ApplyMaterialSetup(p.app.Material(), false).status == LumoraStatus::Busy; }},
        };
        for (const Request& request : requests) {
            Program program(folder);
            QVERIFY(OpenAndWait(program.window, WritePicture(folder, "p.png", 200, 200)));
            // A calculation leaves the job with unsaved changes, so the save has something to
            // write.
            QVERIFY(program.Calculate());
            // The carving panel, which a new Calculate may use during a carving, is off during a save.
            program.window.StartStep(3);
            QVERIFY(qobject_cast<ToolingParametersDialog*>(program.window.Tasks().Form()));
            QVERIFY(program.app.HasUnsavedChanges());
            QVERIFY(program.app.StartSaveProject(project));
            QVERIFY(program.app.IsBusy());
            QCOMPARE(program.StepsEnabled(), (std::array<bool, 4>{false, false, false, false}));
            // Saving the toolpath is also off during a project save.
            for (const int id : {kOpen, kCloseProject, kSave, kSaveAs, kToolDatabase, kNewJob, kSetMaterialSize,
                                 kHighResolutionPreview, kPreviewToolpaths, kSaveToolpath})
                QVERIFY2(!program.Enabled(id), qPrintable(QString::number(id)));
            QVERIFY(!program.window.Tasks().Form()->isEnabled());

            QVERIFY2(request.refused(program), request.name);
            QVERIFY2(program.WaitForJob(), request.name);
            // The save still succeeded even though a request was made while it ran.
            QVERIFY2(program.app.Runner().LastResult(), request.name);
            // Once written, the document's path is the saved project, and it still holds its
            // toolpath.
            QVERIFY(program.app.Document()->Path() == project);
            QVERIFY(program.app.Document()->Toolpath());
            QVERIFY(!program.app.HasUnsavedChanges());
            // Qt shows the [*] placeholder only while the window is modified, and the window is no
            // longer marked as modified.
            QCOMPARE(program.window.windowTitle(), QStringLiteral("saved.lmr[*] - Lumora"));
            QVERIFY(!program.window.isWindowModified());
            // The second save was refused, so the other file was never written.
            QVERIFY(!std::filesystem::exists(elsewhere));
            QVERIFY(program.Enabled(kOpen));
            QVERIFY(program.window.Tasks().Form()->isEnabled());
        }
    }

    void quittingDuringASaveWaitsForIt()
    {
        QTemporaryDir folder;
        const std::filesystem::path project = folder.filePath(QStringLiteral("saved.lmr")).toStdString();
        Program program(folder);
        QVERIFY(OpenAndWait(program.window, WritePicture(folder, "p.png", 200, 200)));
        QVERIFY(program.Calculate());
        // The save is still running when the window is asked to close.
        QVERIFY(program.app.StartSaveProject(project));
        MessageBoxCatcher user(QMessageBox::Cancel);
        // Not closed yet: the file is written to its end first, then the window closes without asking.
        QVERIFY(!program.window.close());
        QVERIFY(program.window.isVisible());
        QVERIFY(program.WaitForJob());
        // After the save the window closes on its own, without a question, since the job is now
        // saved.
        QTRY_VERIFY_WITH_TIMEOUT(!program.window.isVisible(), 60000);
        QVERIFY(user.texts.isEmpty());
        // A second program reads the file back to show the toolpath was written to its end.
        Program reread(folder);
        QVERIFY(reread.app.Open(project));
        QVERIFY(reread.app.Document()->Toolpath());
    }

    void closingDuringACalculationCancelsItFirst()
    {
        QTemporaryDir folder;
        Program program(folder);
        QVERIFY(OpenAndWait(program.window, WritePicture(folder, "p.png", 300, 300)));
        // The answer the user gives when asked whether to save the changed job.
        MessageBoxCatcher user(QMessageBox::Discard);
        QVERIFY(program.StartCalculate());
        QVERIFY(program.app.IsBusy());
        // The job stops and nothing of it is applied; the changed job is still offered for saving.
        QVERIFY(program.window.close());
        QVERIFY(!program.app.IsBusy());
        // The user is asked about the picture's unsaved changes, and Discard lets the window close
        // without saving.
        QCOMPARE(user.texts, QStringList(QStringLiteral("Save changes to p.png?")));
        QVERIFY(!program.window.isVisible());
        QVERIFY(!program.app.Document());
    }
};

// Builds a main that makes the application object and runs every private slot of MainWindowTest in
// declaration order.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
