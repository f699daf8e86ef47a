// The desktop program as a user starts it, on a real X display: `lumora PHOTO`, then a carving through
// the document, a screenshot of what the window shows, and the G-code saved from the last step's panel,
// which must be what `lumora-cli post` writes from the same project.
#include "app/LumoraApp.hpp"
#include "app/ToolDatabase.hpp"
#include "ui/GraphicsViewWidget.hpp"
#include "ui/LumoraApplication.hpp"
#include "ui/LumoraCommands.hpp"
#include "ui/MainWindow.hpp"
#include "ui/TaskPanel.hpp"
#include "ui/ToolpathSaveForm.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <string>

namespace {

// The share of the region's pixels that differ clearly from the first pixel of their row: the view's
// background is a vertical gradient, so a view that shows only background scores near 0.
double ShareUnlikeRowStart(const QImage& image, const QRect& region)
{
    qint64 unlike = 0;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        const QRgb start = image.pixel(region.left(), y);
        for (int x = region.left(); x <= region.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAbs(qRed(pixel) - qRed(start)) + qAbs(qGreen(pixel) - qGreen(start)) + qAbs(qBlue(pixel) - qBlue(start)) > 40)
                ++unlike;
        }
    }
    return static_cast<double>(unlike) / (static_cast<double>(region.width()) * region.height());
}

} // namespace

class DesktopEndToEndTest : public QObject {
    Q_OBJECT
public:
    DesktopEndToEndTest(LumoraApplication& application, QString screenshotPath)
        : m_application(application)
        , m_screenshotPath(std::move(screenshotPath))
    {
    }

private slots:
    // The four steps by hand: clicks and keys on the task panel's forms and in the 3-D view.
    void thePhotographIsCarriedThroughTheFourSteps()
    {
        MainWindow& window = m_application.Window();
        LumoraApp& core = m_application.Core();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The photograph named on the command line opens on the job runner.
        QTRY_VERIFY_WITH_TIMEOUT(core.Document() && !core.IsBusy(), 60000);
        GraphicsViewWidget* view = window.ViewWidget();
        QVERIFY(view);

        // Step one: a colour of the picture made transparent by a click with Ctrl in the view.
        QTest::mouseClick(Find<QCheckBox>(QStringLiteral("Make color transparent")), Qt::LeftButton);
        QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, view->rect().center());
        QVERIFY(core.Document()->HasTransparentCells());

        // Step two: millimetres, 100 wide, 19 thick.
        window.CommandAction(LumoraCommand::kStepMaterialSize)->trigger();
        QTest::mouseClick(Find<QRadioButton>(QStringLiteral("mm")), Qt::LeftButton);
        Type(Find<QLineEdit>(QStringLiteral("Width (x):")), QStringLiteral("100"));
        Type(Find<QLineEdit>(QStringLiteral("Thickness (z):")), QStringLiteral("19"));
        QTest::mouseClick(Find<QPushButton>(QStringLiteral("Apply")), Qt::LeftButton);
        QTRY_COMPARE(window.CurrentStep(), 3);
        QVERIFY(core.Material().InMM());
        QCOMPARE(core.Material().Width(), 100.0);
        QCOMPARE(core.Material().Thickness(), 19.0);

        // Step three: the shipped V-bit 1 mm deep, Calculate.
        QVERIFY(core.Carving().currentTool);
        Type(Find<QLineEdit>(QStringLiteral("Carving Max. Depth:")), QStringLiteral("1"));
        QTest::mouseClick(Find<QPushButton>(QStringLiteral("Calculate")), Qt::LeftButton);
        QTRY_COMPARE(window.CurrentStep(), 4);
        QVERIFY(core.Document()->Toolpath());
        QVERIFY(core.Document()->PreviewShown());
    }

    void thePhotographOpensCarvesAndShowsItsPreview()
    {
        MainWindow& window = m_application.Window();
        LumoraApp& core = m_application.Core();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(core.Document() && !core.IsBusy(), 60000);
        QCOMPARE(core.Document()->Path().filename().string(), std::string("astronaut.png"));
        GraphicsViewWidget* view = window.ViewWidget();
        QVERIFY(view);

        // The material setup and the carving parameters, as the steps would set them.
        mcMaterialBlock block = core.Material();
        block.SetUnits(true, true);
        QVERIFY(block.Set(true, 200.0, 200.0, 19.0, mcXYOrigin::LowerLeft, {0, 0}, true));
        QVERIFY(core.ApplyMaterialSetup(block, false));
        window.ShowJobSize();
        core.Carving().currentTool = ToolDatabase::MakeVBit(60.0, 12.7, true);
        core.Carving().carvingDepth = 3.0;
        core.Carving().safeZ = 5.0;
        const LumoraResult carved = core.Calculate();
        QVERIFY2(carved, carved.message.c_str());
        window.StartStep(4);
        QCOMPARE(window.CurrentStep(), 4);
        window.ViewDownZAndFit();
        QTest::qWait(500);

        const QImage screen = window.screen()->grabWindow(0).toImage();
        QVERIFY(!screen.isNull());
        screen.save(m_screenshotPath);
        const QRect viewRegion(view->mapToGlobal(QPoint(0, 0)), view->size());
        const double carvedShare = ShareUnlikeRowStart(screen, viewRegion);
        QVERIFY2(carvedShare > 0.25, qPrintable(QStringLiteral("only %1 of the view differs from its background").arg(carvedShare)));

        QLabel& sizePane = window.JobSizePane();
        QVERIFY(sizePane.isVisible());
        QCOMPARE(sizePane.text(), QStringLiteral("Size: 200.0 x 200.0 mm"));

        // The toolpath saved through "LinuxCNC (mm)" from the panel, the file name given in the dialog.
        auto* savePanel = qobject_cast<ToolpathSaveForm*>(window.Tasks().Form());
        QVERIFY(savePanel);
        QComboBox& posts = savePanel->PostProcessorList();
        const int linuxCnc = posts.findText(QStringLiteral("LinuxCNC (mm)"));
        QVERIFY(linuxCnc >= 0);
        posts.setCurrentIndex(linuxCnc);
        emit posts.activated(linuxCnc);
        const QString fromPanel = m_folder.filePath(QStringLiteral("panel.ngc"));
        savePanel->SetFileChooser([&](QWidget*, const QString&, const QString&, const QString&) { return fromPanel; });
        QTest::mouseClick(&savePanel->SaveButton(), Qt::LeftButton);
        // Written on the job runner, with the progress display.
        QVERIFY(QTest::qWaitFor([&] { return !core.IsBusy(); }, 60000));
        QVERIFY(QFile::exists(fromPanel));

        const std::filesystem::path project = m_folder.filePath(QStringLiteral("astronaut.lmr")).toStdString();
        QVERIFY(core.SaveProject(project));
        const QString fromCli = m_folder.filePath(QStringLiteral("cli.ngc"));
        QProcess cli;
        cli.start(QStringLiteral(LUMORA_CLI), {QStringLiteral("post"), QString::fromStdString(project.string()),
                                                QStringLiteral("--post"), QStringLiteral("LinuxCNC (mm)"),
                                                QStringLiteral("-o"), fromCli});
        QVERIFY(cli.waitForFinished(120000));
        QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
        QFile panelFile(fromPanel);
        QFile cliFile(fromCli);
        QVERIFY(panelFile.open(QIODevice::ReadOnly) && cliFile.open(QIODevice::ReadOnly));
        const QByteArray written = panelFile.readAll();
        QVERIFY(written.size() > 1000);
        QVERIFY(written == cliFile.readAll());
    }

private:
    // The control of the current form whose accessible name (its own text, or its label's) is name.
    template <class Control>
    Control* Find(const QString& name)
    {
        QTest::qWait(50); // the form of a step just chosen is laid out first
        for (Control* control : m_application.Window().Tasks().Form()->findChildren<Control*>()) {
            const QString text = control->accessibleName().isEmpty() ? control->property("text").toString()
                                                                     : control->accessibleName();
            if (text == name)
                return control;
        }
        qFatal("no control named %s", qPrintable(name));
    }

    static void Type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }

    LumoraApplication& m_application;
    QString m_screenshotPath;
    QTemporaryDir m_folder;
};

int main(int argc, char** argv)
{
    // The program keeps its settings and the user's files in a folder of the test's own.
    QTemporaryDir home;
    setenv("XDG_CONFIG_HOME", qPrintable(home.filePath(QStringLiteral("config"))), 1);
    setenv("XDG_DATA_HOME", qPrintable(home.filePath(QStringLiteral("data"))), 1);
    std::string photo = LUMORA_TEST_DATA "/astronaut.png";
    int programArgc = 2;
    char* programArgv[] = {argv[0], photo.data(), nullptr};
    LumoraApplication application(programArgc, programArgv);
    application.StartUp();
    DesktopEndToEndTest test(application, QStringLiteral("desktop-end-to-end.png"));
    return QTest::qExec(&test, argc, argv);
}

#include "DesktopEndToEndTest.moc"
