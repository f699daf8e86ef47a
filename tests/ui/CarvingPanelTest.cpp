/*
 * Qt Test cases for ToolingParametersDialog, the carving panel, driven against a LumoraApp built
 * on in-memory settings in a temporary folder. Each case makes a CarvingJob and a panel on it,
 * types into the named controls or clicks them, and then checks the labels, the app's
 * CarvingParameters, whether the document holds a toolpath, the job runner's state and the message
 * boxes caught. RecordingTaskHost counts refreshes and records the steps selected, which shows
 * when a change drops the toolpath and when Calculate moves on to step 4. Calculations and the
 * live preview run on the job runner, so those cases wait with QTRY macros for the work to finish.
 */
#include "MessageBoxCatcher.hpp"
#include "RecordingTaskHost.hpp"
#include "TestDocHost.hpp"
#include "TestProgram.hpp"

#include "app/JobRunner.hpp"
#include "app/LumoraApp.hpp"
#include "app/ToolDatabase.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolpath.hpp"
#include "relief/Picture.hpp"
#include "ui/ToolDatabaseDialog.hpp"
#include "ui/ToolingParametersDialog.hpp"
#include "ui/uiArtwork.hpp"
#include "util/utMemorySettingsStore.hpp"
#include "util/utSettingsStore.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <memory>
#include <vector>

namespace {

// An application with a small picture open on 19 mm stock (0.75 inch in an inch job), carving with a
// 60 degree V-bit 6 mm wide (its cone is 5.196 mm deep) 1 mm deep.
struct CarvingJob {
    // An inch job gets the same sizes converted: 0.75 inch stock, a 0.04 inch depth and a 0.2 inch
    // safe Z, close to the 19, 1 and 5 mm of a millimetre job.
    explicit CarvingJob(bool inMM = true)
    {
        WriteProfileDouble(settings, "NewFileMaterialBlock", "MaxZ", inMM ? 19.0 : 0.75);
        settings.WriteInt("NewFileMaterialBlock", "InMM", inMM ? 1 : 0);
        app = std::make_unique<LumoraApp>(settings, LUMORA_BUILD_DATA_FOLDER, folder.filePath("user").toStdString(),
                                          docHost);
        const std::filesystem::path path = WriteSquarePicture(folder, "p.png", 48, 48, {200, 200, 200}, {20, 20, 20});
        // Every case needs the picture, so failing to open it stops the whole run.
        if (!app->Open(path))
            qFatal("the test picture does not open");
        CarvingParameters& carving = app->Carving();
        // The cone depth follows from half the width over the tangent of half the angle: 3 / tan
        // 30° = 5.196 mm.
        carving.currentTool = ToolDatabase::MakeVBit(60.0, 6.0, true);
        carving.carvingDepth = inMM ? 1.0 : 0.04;
        carving.safeZ = inMM ? 5.0 : 0.2;
        carving.stepoverPercent = 100.0;
    }

    QTemporaryDir folder;
    utMemorySettingsStore settings;
    TestDocHost docHost;
    // Members are destroyed in reverse order, so the app goes before the document host, settings
    // and folder it was built on.
    std::unique_ptr<LumoraApp> app;
    RecordingTaskHost host;
};

template <typename T>
T* Control(const QWidget& panel, const char* name)
{
    // A missing name stops the run at once with its name, instead of a null dereference later.
    T* control = panel.findChild<T*>(QString::fromLatin1(name));
    if (!control)
        qFatal("no control %s", name);
    return control;
}

QString TextOf(const QWidget& panel, const char* name)
{
    return Control<QLabel>(panel, name)->text();
}

// Replaces the edit's text as typing would.
void Type(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    // The keys arrive one at a time, so every prefix is seen in turn. Typing "1.5" passes through
    // "1" and "1." first.
    QTest::keyClicks(edit, text);
}

} // namespace

class CarvingPanelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { uiArtwork::LoadResources(); }
    void withoutAToolNothingCanBeCalculated();
    void theStepoverEditAndSliderFollowEachOther_data();
    void theStepoverEditAndSliderFollowEachOther();
    void theSliderWritesTheEditAndDropsTheToolpathWhenLetGo();
    void derivedDisplaysFollowTheParameters();
    void aMillimetreToolInAnInchJobShowsItsPassDepthConverted();
    void aTooDeepCarvingIsRefusedWithItsMessageAndChangesNothing();
    void calculateMakesAToolpathAndShowsTheNextStep();
    void everyChangeDropsTheToolpath_data();
    void everyChangeDropsTheToolpath();
    void aChangeDuringTheCalculationStopsIt();
    void theToolDatabaseReplacesTheToolOnlyOnOk();
    void controlsBesideTheirLabelsHaveNames();
    void theLivePreviewFollowsTypingAndCalculateTakesIt();
    void aRefusalIsShownInThePanelAndStopsThePreview();
    void withTheLivePreviewOffTheViewWaitsForCalculate();
};

void CarvingPanelTest::withoutAToolNothingCanBeCalculated()
{
    CarvingJob job;
    // The job's tool is removed before the panel is built, so the panel starts in its no-tool
    // state.
    job.app->Carving().currentTool.reset();
    ToolingParametersDialog panel(*job.app, job.host);

    QVERIFY(!Control<QPushButton>(panel, "calculate")->isEnabled());
    QVERIFY(!Control<QPushButton>(panel, "editTool")->isEnabled());
    QVERIFY(Control<QPushButton>(panel, "selectTool")->isEnabled());
    QVERIFY(!Control<QLineEdit>(panel, "carvingDepth")->isEnabled());
    QVERIFY(!Control<QCheckBox>(panel, "crossHatch")->isEnabled());
    QCOMPARE(TextOf(panel, "toolName"), QStringLiteral("No tool selected"));
    QVERIFY(!Control<QLabel>(panel, "toolName")->isEnabled());
    // A blank display holds a single space, not an empty string.
    for (const char* derived : {"lineCount", "lineDistance", "zPasses"})
        QCOMPARE(TextOf(panel, derived), QStringLiteral(" "));
    QVERIFY(Control<QLabel>(panel, "feedPlungeRate")->isHidden());
    QVERIFY(Control<QLabel>(panel, "spindleSpeed")->isHidden());

    // With a tool the same panel offers everything, and a gap of 0 alone keeps Calculate off.
    CarvingJob withTool;
    ToolingParametersDialog ready(*withTool.app, withTool.host);
    QVERIFY(Control<QPushButton>(ready, "calculate")->isEnabled());
    QVERIFY(Control<QPushButton>(ready, "editTool")->isEnabled());
    QCOMPARE(TextOf(ready, "toolName"), QStringLiteral("V-Bit (60 deg 6 mm)"));
    QCOMPARE(TextOf(ready, "feedPlungeRate"), QStringLiteral("50/25 mm/sec"));
    QCOMPARE(TextOf(ready, "spindleSpeed"), QStringLiteral("12000 r.p.m"));
    QVERIFY(!Control<QLabel>(ready, "feedPlungeRate")->isHidden());
    // A clearance gap of 0 is the only invalid value in this sequence.
    Type(Control<QLineEdit>(ready, "clearanceGap"), QStringLiteral("0"));
    Type(Control<QLineEdit>(ready, "carvingDepth"), QStringLiteral("1.5")); // the next tool-state update
    QVERIFY(!Control<QPushButton>(ready, "calculate")->isEnabled());
}

void CarvingPanelTest::theStepoverEditAndSliderFollowEachOther_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("slider");

    // The slider runs from 100 to 200. Values outside that range clamp, fractions round half up
    // (149.5 gives 150), and text with no number leaves the slider at 100.
    QTest::newRow("above the range") << "250" << 200;
    QTest::newRow("just under the lowest") << "99.6" << 100;
    QTest::newRow("rounded down") << "150.4" << 150;
    QTest::newRow("rounded up") << "149.5" << 150;
    QTest::newRow("nothing readable") << "abc" << 100;
}

void CarvingPanelTest::theStepoverEditAndSliderFollowEachOther()
{
    QFETCH(QString, typed);
    QFETCH(int, slider);

    CarvingJob job;
    // 130 is in the middle of the range, so a change in either direction is visible.
    job.app->Carving().stepoverPercent = 130.0;
    ToolingParametersDialog panel(*job.app, job.host);
    auto* edit = Control<QLineEdit>(panel, "stepoverPercent");
    auto* bar = Control<QSlider>(panel, "stepoverSlider");
    QCOMPARE(edit->text(), QStringLiteral("130"));
    QCOMPARE(bar->value(), 130);

    Type(edit, typed);
    QCOMPARE(bar->value(), slider);
    QCOMPARE(edit->text(), typed); // the slider does not write back what it cannot show
}

void CarvingPanelTest::theSliderWritesTheEditAndDropsTheToolpathWhenLetGo()
{
    CarvingJob job;
    ToolingParametersDialog panel(*job.app, job.host);
    QVERIFY(job.app->Calculate());
    auto* edit = Control<QLineEdit>(panel, "stepoverPercent");
    auto* bar = Control<QSlider>(panel, "stepoverSlider");
    const QString lines = TextOf(panel, "lineCount");

    // While the handle is held the edit and the displays follow, but the toolpath stays.
    bar->setSliderDown(true);
    bar->setValue(180);
    QCOMPARE(edit->text(), QStringLiteral("180"));
    // A wider stepover spreads the lines further apart, so fewer lines are counted.
    QVERIFY(TextOf(panel, "lineCount").toInt() < lines.toInt());
    QVERIFY(job.app->Document()->Toolpath());
    QCOMPARE(job.host.refreshes, 0);

    // Releasing the handle makes the change final: the toolpath is dropped and the view is
    // refreshed once.
    bar->setSliderDown(false);
    QVERIFY(!job.app->Document()->Toolpath());
    QCOMPARE(job.host.refreshes, 1);

    // A key moves it in one step.
    QVERIFY(job.app->Calculate());
    // One page step goes from 180 to 170, and it drops the toolpath right away because no handle
    // is held.
    QTest::keyClick(bar, Qt::Key_PageDown);
    QCOMPARE(edit->text(), QStringLiteral("170"));
    QVERIFY(!job.app->Document()->Toolpath());
}

void CarvingPanelTest::derivedDisplaysFollowTheParameters()
{
    CarvingJob job;
    ToolingParametersDialog panel(*job.app, job.host);
    const CarvingParameters& carving = job.app->Carving();
    const mcMaterialBlock& material = job.app->Material();

    // The expected spacing is computed for the 1 mm depth at 100 % stepover, the values the job
    // was set up with.
    const double spacing = CarvingParameters::LineSpacing(carving.currentTool.get(), 1.0, 100.0, true);
    // This gives the line count for the 30 degree angle the panel starts with, without cross
    // hatching.
    const int lines = CarvingParameters::LineCount(material, spacing, 30.0, false);
    QVERIFY(lines > 2);
    QCOMPARE(TextOf(panel, "lineCount"), QString::number(lines));
    QCOMPARE(TextOf(panel, "lineDistance"), QString::asprintf("%4.3f mm", spacing));
    // A 1 mm depth fits in one pass, which is shown at three decimals in millimetres.
    QCOMPARE(TextOf(panel, "zPasses"), QStringLiteral("1 (1.000 mm)"));

    Control<QCheckBox>(panel, "crossHatch")->click();
    // Cross hatching adds a second set of lines, which doubles the count.
    QCOMPARE(TextOf(panel, "lineCount"), QString::number(2 * lines));
    Control<QCheckBox>(panel, "crossHatch")->click();
    QCOMPARE(TextOf(panel, "lineCount"), QString::number(lines));

    // At 0 degrees the lines cross the square picture's height.
    Type(Control<QLineEdit>(panel, "lineAngle"), QStringLiteral("0"));
    // The count is compared with the core's own count at 0 degrees, so the panel must use the new
    // angle.
    QCOMPARE(TextOf(panel, "lineCount"), QString::number(CarvingParameters::LineCount(material, spacing, 0.0, false)));

    // A depth at the cone's full depth leaves no spacing, and every display blank.
    Type(Control<QLineEdit>(panel, "carvingDepth"), QStringLiteral("5.2"));
    for (const char* derived : {"lineCount", "lineDistance", "zPasses"})
        QCOMPARE(TextOf(panel, derived), QStringLiteral(" "));
}

void CarvingPanelTest::aMillimetreToolInAnInchJobShowsItsPassDepthConverted()
{
    CarvingJob job(false);
    mcToolData data = job.app->Carving().currentTool->Data();
    // The replacement tool keeps the job tool's data but cuts 1 mm per pass and has no name.
    data.passDepth = 1.0;
    data.name.clear();
    job.app->Carving().currentTool = std::make_unique<mcVBitTool>(60.0, data);
    ToolingParametersDialog panel(*job.app, job.host);
    QCOMPARE(TextOf(panel, "depthUnit"), QStringLiteral("inches"));

    // 1 mm passes are 0.0394 inch: 0.1 inch takes three, the last one short. Inch lengths show four
    // decimals.
    Type(Control<QLineEdit>(panel, "carvingDepth"), QStringLiteral("0.1"));
    // 0.1 / 0.0394 is about 2.54 passes, which rounds up to 3.
    QCOMPARE(TextOf(panel, "zPasses"), QStringLiteral("3 (0.0394 inches)"));
    // 0.08 inch is two passes and a sliver of less than 5 % of one.
    Type(Control<QLineEdit>(panel, "carvingDepth"), QStringLiteral("0.08"));
    // 0.08 / 0.0394 is about 2.03 passes. The 0.03 of a pass left over is below 5 %, so no third
    // pass is added.
    QCOMPARE(TextOf(panel, "zPasses"), QStringLiteral("2 (0.0394 inches)"));
    // A shallow carving of 0.0005 inch has lines 0.0006 inch apart, not "0.000 inches".
    Type(Control<QLineEdit>(panel, "carvingDepth"), QStringLiteral("0.0005"));
    // At 0.0005 inch deep a 60 degree V cuts 2 × 0.0005 × tan 30° ≈ 0.00058 inch wide, shown as
    // 0.0006 at four decimals.
    QCOMPARE(TextOf(panel, "lineDistance"), QStringLiteral("0.0006 inches"));
    QCOMPARE(TextOf(panel, "zPasses"), QStringLiteral("1 (0.0005 inches)"));
}

void CarvingPanelTest::aTooDeepCarvingIsRefusedWithItsMessageAndChangesNothing()
{
    CarvingJob job;
    ToolingParametersDialog panel(*job.app, job.host);
    // 5.196 is just over the tool's 5.195 mm maximum, yet Calculate stays enabled: the check
    // happens only when it is clicked.
    Type(Control<QLineEdit>(panel, "carvingDepth"), QStringLiteral("5.196"));
    QVERIFY(Control<QPushButton>(panel, "calculate")->isEnabled());

    MessageBoxCatcher messages;
    Control<QPushButton>(panel, "calculate")->click();
    QCOMPARE(messages.texts.size(), 1);
    // The heading in maroon over a rule, then the lines.
    QCOMPARE(messages.texts[0],
             QStringLiteral("<h2><font color='maroon'>Cutting Parameters are invalid ...</font></h2><hr>"
                            "Carving Max. Depth (5.196 mm) is greater than the tool maximum cutting depth<br><br>"
                            "Maximum pass depth for tool is 5.195 mm"));
    QVERIFY(!job.app->Document()->Toolpath());
    QVERIFY(job.host.selectedSteps.empty());
    QVERIFY(!HasProfileInt(job.settings, "Defaults", "CrossHatch")); // the defaults were not saved
}

void CarvingPanelTest::calculateMakesAToolpathAndShowsTheNextStep()
{
    CarvingJob job;
    ToolingParametersDialog panel(*job.app, job.host);
    Type(Control<QLineEdit>(panel, "lineAngle"), QStringLiteral("45"));
    Type(Control<QLineEdit>(panel, "carvingDepth"), QStringLiteral("1.25"));
    Control<QCheckBox>(panel, "invert")->click();

    MessageBoxCatcher messages;
    Control<QPushButton>(panel, "calculate")->click();
    // The calculation runs on the job runner: the next step is shown once it is applied.
    QVERIFY(job.app->IsBusy());
    QVERIFY(job.host.selectedSteps.empty());
    QTRY_VERIFY_WITH_TIMEOUT(!job.app->IsBusy(), 60000);
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join('\n')));
    QVERIFY(job.app->Document()->Toolpath());
    // The only step selected is step 4, and the step buttons are updated once.
    QCOMPARE(job.host.selectedSteps, std::vector<int>{4});
    QCOMPARE(job.host.stepButtonUpdates, 1);
    const CarvingParameters& carving = job.app->Carving();
    QCOMPARE(carving.rasterAngle, 45.0);
    QCOMPARE(carving.carvingDepth, 1.25);
    QVERIFY(carving.invert);
    // A successful calculation saves the parameters it used as the new defaults.
    QCOMPARE(GetProfileDouble(job.settings, "Defaults", "CarvingDepth", 0.0), 1.25);

    // Without a picture open the core says why, and no step is selected.
    job.app->Close();
    Control<QPushButton>(panel, "calculate")->click();
    QCOMPARE(messages.texts.size(), 1);
    QCOMPARE(job.host.selectedSteps.size(), std::size_t(1));
}

void CarvingPanelTest::everyChangeDropsTheToolpath_data()
{
    // Each row carries a function that makes one kind of change to the panel.
    QTest::addColumn<std::function<void(QWidget&)>>("change");

    QTest::newRow("depth") << std::function<void(QWidget&)>(
        [](QWidget& panel) { Type(Control<QLineEdit>(panel, "carvingDepth"), QStringLiteral("0.8")); });
    QTest::newRow("stepover") << std::function<void(QWidget&)>(
        [](QWidget& panel) { Type(Control<QLineEdit>(panel, "stepoverPercent"), QStringLiteral("120")); });
    QTest::newRow("angle") << std::function<void(QWidget&)>(
        [](QWidget& panel) { Type(Control<QLineEdit>(panel, "lineAngle"), QStringLiteral("10")); });
    QTest::newRow("cross hatch") << std::function<void(QWidget&)>(
        [](QWidget& panel) { Control<QCheckBox>(panel, "crossHatch")->click(); });
    QTest::newRow("invert") << std::function<void(QWidget&)>(
        [](QWidget& panel) { Control<QCheckBox>(panel, "invert")->click(); });
    QTest::newRow("contrast") << std::function<void(QWidget&)>(
        [](QWidget& panel) { Control<QSlider>(panel, "contrastSlider")->setValue(40); });
}

void CarvingPanelTest::everyChangeDropsTheToolpath()
{
    QFETCH(std::function<void(QWidget&)>, change);

    CarvingJob job;
    ToolingParametersDialog panel(*job.app, job.host);
    MessageBoxCatcher messages;
    Control<QPushButton>(panel, "calculate")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!job.app->IsBusy(), 60000);
    QVERIFY2(job.app->Document()->Toolpath(), qPrintable(messages.texts.join('\n')));
    // The baseline is taken after the calculation, so only the change's own refresh is counted.
    const int refreshes = job.host.refreshes;

    change(panel);
    QVERIFY(!job.app->Document()->Toolpath());
    QCOMPARE(job.host.refreshes, refreshes + 1);
}

void CarvingPanelTest::aChangeDuringTheCalculationStopsIt()
{
    CarvingJob job;
    ToolingParametersDialog panel(*job.app, job.host);
    MessageBoxCatcher messages;
    Control<QPushButton>(panel, "calculate")->click();
    QVERIFY(job.app->IsBusy());
    // The toolpath of the old depth would not be the one the panel shows: none comes.
    Type(Control<QLineEdit>(panel, "carvingDepth"), QStringLiteral("0.9"));
    // The typing cancels the running calculation before the edit returns.
    QVERIFY(!job.app->IsBusy());
    // The wait gives a cancelled result time to arrive, if any was going to.
    QTest::qWait(200);
    QVERIFY(!job.app->Document()->Toolpath());
    QVERIFY(job.host.selectedSteps.empty());
    QVERIFY(messages.texts.isEmpty());

    // Calculate again while a calculation runs: the newest one is the one applied.
    Control<QPushButton>(panel, "calculate")->click();
    Type(Control<QLineEdit>(panel, "lineAngle"), QStringLiteral("45"));
    // The second click comes after the angle change, so its job replaces the first.
    Control<QPushButton>(panel, "calculate")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!job.app->IsBusy(), 60000);
    QVERIFY(job.app->Document()->Toolpath());
    QCOMPARE(job.host.selectedSteps, std::vector<int>{4});
    // The lines at 45 degrees, as a calculation run here to the end makes them.
    const std::vector<std::uint8_t> applied = job.app->Document()->Toolpath()->Moves().Bytes();
    // A synchronous run with the same parameters must give the same moves, byte for byte, as the
    // result that was applied.
    QVERIFY(job.app->Calculate());
    QVERIFY(job.app->Document()->Toolpath()->Moves().Bytes() == applied);
}

void CarvingPanelTest::theToolDatabaseReplacesTheToolOnlyOnOk()
{
    CarvingJob job;
    ToolingParametersDialog panel(*job.app, job.host);
    QVERIFY(job.app->Calculate());

    // The user makes the tool a 90 degree V-bit cutting 2 mm a pass.
    QString title;
    // A zero timer fires inside the modal dialog's own event loop, which lets the test fill in the
    // dialog while the click is still blocked.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<ToolDatabaseDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        title = dialog->windowTitle();
        Type(Control<QLineEdit>(*dialog, "angle"), QStringLiteral("90"));
        Type(Control<QLineEdit>(*dialog, "passDepth"), QStringLiteral("2"));
        dialog->accept();
    });
    Control<QPushButton>(panel, "editTool")->click();
    QCOMPARE(title, QStringLiteral("Edit Tool"));
    QCOMPARE(job.app->Carving().currentTool->IncludedAngle(), 90.0);
    QCOMPARE(TextOf(panel, "toolName"), QStringLiteral("V-Bit (90 deg 6 mm)"));
    // The new tool's 2 mm pass depth still covers the 1 mm carving, so there is one pass.
    QCOMPARE(TextOf(panel, "zPasses"), QStringLiteral("1 (1.000 mm)"));
    // Changing the tool drops the toolpath that was calculated at the start.
    QVERIFY(!job.app->Document()->Toolpath());

    // Select shows the whole database; Cancel keeps the tool.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<ToolDatabaseDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        title = dialog->windowTitle();
        dialog->reject();
    });
    Control<QPushButton>(panel, "selectTool")->click();
    QCOMPARE(title, QStringLiteral("Tool Database"));
    QCOMPARE(job.app->Carving().currentTool->IncludedAngle(), 90.0);
}

void CarvingPanelTest::controlsBesideTheirLabelsHaveNames()
{
    CarvingJob job;
    ToolingParametersDialog panel(*job.app, job.host);
    const struct {
        const char* control;
        const char* name;
    } expected[] = {
        {"carvingDepth", "Carving Max. Depth:"}, {"stepoverPercent", "Line Spacing"},
        {"lineAngle", "Line Angle:"},           {"clearanceGap", "Rapid clearance gap:"},
        {"contrastSlider", "Increase Contrast"},
    };
    // Each control must carry its label's text as its accessible name.
    for (const auto& e : expected)
        QCOMPARE(Control<QWidget>(panel, e.control)->accessibleName(), QString::fromLatin1(e.name));
    QCOMPARE(Control<QLabel>(panel, "toolPicture")->accessibleName(),
             QStringLiteral("Tool picture: V-Bit (60 deg 6 mm)"));
    QVERIFY(!Control<QLabel>(panel, "toolPicture")->pixmap().isNull());
    // The contrast starts at 0. Moving the slider updates both the percent label and the job's
    // contrast boost.
    QCOMPARE(Control<QSlider>(panel, "contrastSlider")->value(), 0);
    Control<QSlider>(panel, "contrastSlider")->setValue(35);
    QCOMPARE(TextOf(panel, "contrast"), QStringLiteral("35%"));
    QCOMPARE(job.app->Carving().contrastBoost, 35);
}

QTEST_MAIN(CarvingPanelTest)
#include "CarvingPanelTest.moc"

void CarvingPanelTest::theLivePreviewFollowsTypingAndCalculateTakesIt()
{
    CarvingJob job;
    ToolingParametersDialog panel(*job.app, job.host);
    QLabel* status = Control<QLabel>(panel, "liveStatus");
    const QString upToDate = QString::fromUtf8(ToolingParametersDialog::kUpToDateText);
    // Opening the panel already starts a preview, so the test waits until it reports up to date.
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), upToDate, 60000);

    // Each key cancels what runs; the preview is cut once the typing pauses.
    Type(Control<QLineEdit>(panel, "carvingDepth"), QStringLiteral("2.5"));
    QCOMPARE(status->text(), QString::fromUtf8(ToolingParametersDialog::kUpdatingText));
    QVERIFY(!job.app->LivePreviewUpToDate());
    // While the preview is being redone, the machining time is blank instead of showing the old
    // value.
    QCOMPARE(TextOf(panel, "machiningTime"), QStringLiteral(" "));
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), upToDate, 60000);
    // Unlike the preview-off case, a finished preview has written the typed depth into the job's
    // parameters.
    QCOMPARE(job.app->Carving().carvingDepth, 2.5);
    QCOMPARE(job.app->Document()->ShownItem(), LumoraDoc::Shown::PreviewRelief);
    QCOMPARE(TextOf(panel, "machiningTime"), QString::fromStdString(job.app->LiveMachiningTimeText()));
    QVERIFY(TextOf(panel, "machiningTime") != QStringLiteral(" "));
    QVERIFY(!job.app->IsBusy());

    // Calculate takes the preview as it is and goes on to the next step.
    int progressShown = 0;
    // Every progress dialog the runner opens is counted, so the test can show that Calculate ran
    // no new job.
    connect(&job.app->Runner(), &JobRunner::ProgressOpened, this, [&progressShown] { ++progressShown; });
    Control<QPushButton>(panel, "calculate")->click();
    QTRY_COMPARE_WITH_TIMEOUT(job.host.selectedSteps, std::vector<int>{4}, 10000);
    // Calculate reuses the finished preview, so the step is selected without any progress dialog.
    QCOMPARE(progressShown, 0);
    QVERIFY(job.app->Document()->Toolpath());
    QCOMPARE(job.app->MachiningTimeSummary().total, TextOf(panel, "machiningTime").toStdString());
}

void CarvingPanelTest::aRefusalIsShownInThePanelAndStopsThePreview()
{
    CarvingJob job;
    ToolingParametersDialog panel(*job.app, job.host);
    MessageBoxCatcher messages;
    QLabel* status = Control<QLabel>(panel, "liveStatus");
    Type(Control<QLineEdit>(panel, "carvingDepth"), QStringLiteral("5.5"));
    // The refusal appears in the status label, not in a message box, and the runner stops.
    QTRY_VERIFY_WITH_TIMEOUT(status->text().contains(QStringLiteral("greater than the tool maximum cutting depth")),
                             10000);
    QVERIFY(status->text().startsWith(QStringLiteral("Cutting Parameters are invalid")));
    QVERIFY(!job.app->Runner().IsActive());
    QVERIFY(!job.app->LivePreviewUpToDate());
    QCOMPARE(TextOf(panel, "machiningTime"), QStringLiteral(" "));
    QVERIFY(messages.texts.isEmpty());

    // Through the material: the other check, the same place.
    Type(Control<QLineEdit>(panel, "carvingDepth"), QStringLiteral("1"));
    // 1 mm of carving through 0.5 of material cuts right through it. The cross hatch click makes
    // the panel check the parameters again.
    job.app->Material().SetThickness(0.5);
    Control<QCheckBox>(panel, "crossHatch")->click();
    QVERIFY(status->text().startsWith(QStringLiteral("ERROR - Tool will cut through material")));
    QVERIFY(messages.texts.isEmpty());
}

void CarvingPanelTest::withTheLivePreviewOffTheViewWaitsForCalculate()
{
    CarvingJob job;
    job.app->SetLivePreviewOn(false);
    ToolingParametersDialog panel(*job.app, job.host);
    Type(Control<QLineEdit>(panel, "carvingDepth"), QStringLiteral("2.5"));
    Control<QCheckBox>(panel, "crossHatch")->click();
    // Waiting for three typing pauses gives a preview time to start, if one were going to.
    QTest::qWait(3 * ToolingParametersDialog::kTypingPause);
    QCOMPARE(job.app->Runner().CurrentState(), JobRunner::State::Idle);
    QCOMPARE(TextOf(panel, "liveStatus"), QString());
    QVERIFY(!job.app->Document()->PreviewRelief());
    QCOMPARE(job.app->Document()->ShownItem(), LumoraDoc::Shown::PictureRelief);
    // The values stay the panel's until Calculate.
    QCOMPARE(job.app->Carving().carvingDepth, 1.0);
    QVERIFY(job.app->Calculate());
}
