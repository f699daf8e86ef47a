/*
 * Qt Test cases for the toolpath panels: the save form, the summary form and the simulation form.
 * Each is built over a ToolpathJob, which opens and calculates a small picture in a fresh
 * LumoraApp with in-memory settings. The cases type into the estimate fields, choose post
 * processors and materials, and click buttons. They then check labels, enabled states, values
 * written to settings, the bytes of written files and the cells of the preview relief. Saving and
 * simulating run on the app's job runner, so the cases wait for it to be idle before looking at
 * output or message boxes. File choosers are replaced through SetFileChooser, so no real dialog
 * opens.
 */
#include "MessageBoxCatcher.hpp"
#include "RecordingTaskHost.hpp"
#include "TestDocHost.hpp"
#include "TestProgram.hpp"

#include "app/LumoraApp.hpp"
#include "app/ToolDatabase.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolpath.hpp"
#include "relief/Picture.hpp"
#include "relief/rlfRelief.hpp"
#include "ui/CSimulationForm.hpp"
#include "ui/ToolpathSaveForm.hpp"
#include "ui/ToolpathSummaryForm.hpp"
#include "ui/uiArtwork.hpp"
#include "ui/uiEstimateFields.hpp"
#include "ui/uiMessageBox.hpp"
#include "ui/uiPreviewMaterialFields.hpp"
#include "util/utFormat.hpp"
#include "util/utMemorySettingsStore.hpp"
#include "util/utSettingsStore.hpp"
#include "util/utUnits.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace {

// Runs the events until the app's job runner is idle; false after a minute.
bool WaitForJob(const LumoraApp& app)
{
    return QTest::qWaitFor([&app] { return !app.IsBusy(); }, 60000);
}

std::string ReadBytes(const std::filesystem::path& path)
{
    // Reads the whole file in binary mode; a file that cannot be opened gives an empty string,
    // because the iterators start at end.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// An application over a data folder (the build's unless given) with a small picture calculated on
// 19 mm stock with a 60 degree V-bit, 1 mm deep.
struct ToolpathJob {
    // The settings are written before the app is constructed so that it reads them.
    // checkToolNumbers is stored as the OutputVisibleToolpaths flag.
    explicit ToolpathJob(std::filesystem::path dataFolder = LUMORA_BUILD_DATA_FOLDER, bool calculate = true,
                         bool checkToolNumbers = false)
    {
        WriteProfileBool(settings, LumoraApp::kToolpathsSection, "OutputVisibleToolpaths", checkToolNumbers);
        WriteProfileDouble(settings, "NewFileMaterialBlock", "MaxZ", 19.0);
        settings.WriteInt("NewFileMaterialBlock", "InMM", 1);
        app = std::make_unique<LumoraApp>(settings, dataFolder, folder.filePath("user").toStdString(), docHost);
        // A 48 by 48 square picture in two greys, opened as the document.
        const std::filesystem::path path = WriteSquarePicture(folder, "job.png", 48, 48, {200, 200, 200}, {20, 20, 20});
        if (!app->Open(path))
            qFatal("the test picture does not open");
        CarvingParameters& carving = app->Carving();
        // Tool and depths are set before Calculate reads them. With calculate false, the document
        // is left without a toolpath.
        carving.currentTool = ToolDatabase::MakeVBit(60.0, 6.0, true);
        carving.carvingDepth = 1.0;
        carving.safeZ = 5.0;
        if (calculate && !app->Calculate())
            qFatal("the test picture does not calculate");
    }

    mcToolpath& Toolpath() const { return *app->Document()->Toolpath(); }

    // Members are destroyed in reverse order, so app goes before docHost and settings, which it
    // was constructed with.
    QTemporaryDir folder;
    utMemorySettingsStore settings;
    TestDocHost docHost;
    std::unique_ptr<LumoraApp> app;
    RecordingTaskHost host;
};

// Replaces the edit's text as typing would.
void Type(QLineEdit& edit, const QString& text)
{
    edit.selectAll();
    QTest::keyClicks(&edit, text);
}

// Chooses an entry of a drop-down list as a user would.
void Choose(QComboBox& list, int index)
{
    // setCurrentIndex alone does not emit activated, so it is emitted to run the handlers for a
    // user's pick.
    list.setCurrentIndex(index);
    emit list.activated(index);
}

} // namespace

class ToolpathPanelsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { uiArtwork::LoadResources(); }

    void timeTextFollowsTheEstimate_data();
    void timeTextFollowsTheEstimate();
    void summaryShowsTheToolpathAndClosesOnlyOnSaneValues();
    void headingsSkipToTheNextMaterialAndTheFillEntrySwitchesFillOn();
    void withoutToolpathOrDefinitionsNothingCanBeSaved();
    void aDefinitionThatNoLongerLoadsIsReported();
    void brokenDefinitionsAreReportedInOneMessage();
    void savesTheBytesTheCoreWrites();
    void aReadOnlyFileIsReplacedOnlyWhenTheUserSaysSo();
    void thePreviewPanelSetsTheSimulationAndWorksOnThePreview();
};

void ToolpathPanelsTest::timeTextFollowsTheEstimate_data()
{
    // Expected texts: 3725 s is 62 min 5 s, and the started minute makes 63, shown as 1 Hour 3
    // minutes. 3599 s is 59 min 59 s, which counts as 60 minutes, one hour. 60 s is one minute. 0
    // leaves only the trailing text.
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("a started minute counts") << 3725 << "1 Hour 3 minutes, based on ...";
    QTest::newRow("one minute") << 60 << "1 Minute, based on ...";
    QTest::newRow("60 minutes make an hour") << 3599 << "1 Hour , based on ...";
    QTest::newRow("nothing") << 0 << ", based on ...";
}

void ToolpathPanelsTest::timeTextFollowsTheEstimate()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    ToolpathJob job;
    ToolpathSaveForm panel(*job.app, job.host);
    // Rapids and retracts take no time at this rate; the cutting time at a scale of 1 is known, so the
    // scale factor typed sets the whole estimate.
    const mcToolpath& toolpath = job.Toolpath();
    const mcToolData& tool = toolpath.Tool()->Data();
    const bool inMM = toolpath.PositionData().inMM;
    // Cutting time at a scale of 1: feed length at the feed rate plus plunge length at the plunge
    // rate.
    const double cutting = TimeForDistance(toolpath.Statistics().feedLength, inMM, tool.feedRate, tool.rateUnits) +
                           TimeForDistance(toolpath.Statistics().plungeLength, inMM, tool.plungeRate, tool.rateUnits);
    QVERIFY(cutting > 0.0);
    // A huge rapid rate makes rapid moves take no measurable time.
    Type(panel.EstimateFields().RapidRateEdit(), QStringLiteral("1000000000000"));
    // The scale makes the estimate half a second above the wanted whole number, keeping it off a
    // rounding edge. The 'g' format with 17 digits keeps the full double.
    Type(panel.EstimateFields().ScaleFactorEdit(), QString::number((seconds + 0.5) / cutting, 'g', 17));
    QCOMPARE(job.app->MachiningTime(), seconds);
    QCOMPARE(panel.TimeLabel().text(), text);
    QVERIFY(panel.SaveButton().isEnabled());
}

void ToolpathPanelsTest::summaryShowsTheToolpathAndClosesOnlyOnSaneValues()
{
    ToolpathJob job;
    // A stored scale factor below 1 is out of its range: the default is read instead.
    job.settings.WriteText(mcTimeEstimateSettings::kSection, "ScaleFactor", "0.5000000000");
    job.settings.WriteText(mcTimeEstimateSettings::kSection, "RapidRate", "0.0000000000");
    job.app->Estimate().Load(job.settings);
    ToolpathSummaryForm panel(*job.app);
    // The default scale of 2.0 replaces the out-of-range 0.5, while the stored rapid rate of 0 is
    // shown as it is.
    QCOMPARE(panel.EstimateFields().ScaleFactorEdit().text(), QStringLiteral("2.0"));
    QCOMPARE(panel.EstimateFields().RapidRateEdit().text(), QStringLiteral("0.0"));
    // A rapid rate of 0 still gives an estimate (at 50 mm/sec) but the panel cannot close on it.
    QVERIFY(!panel.CloseButton().isEnabled());
    const QString totalAtFallbackRate = panel.TotalLabel().text();
    QVERIFY(totalAtFallbackRate.contains(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))));
    // The list line is the toolpath name, then a newline and six spaces before the total.
    QCOMPARE(panel.ListLabel().text(), QString::fromStdString(job.Toolpath().Name()) + "\n      " + totalAtFallbackRate);

    // Types a rapid rate and a scale, then checks whether Close is enabled for them.
    const auto check = [&](const char* rate, const char* scale, bool closes) {
        Type(panel.EstimateFields().RapidRateEdit(), QString::fromLatin1(rate));
        Type(panel.EstimateFields().ScaleFactorEdit(), QString::fromLatin1(scale));
        QCOMPARE(panel.CloseButton().isEnabled(), closes);
    };
    // The rate taken for 0 is 50 mm/sec.
    QCOMPARE(panel.EstimateFields().RapidUnitsList().currentText(), QStringLiteral("mm/sec"));
    check("50", "2", true);
    // 50 mm/sec at the default scale of 2 gives the same total as a rate of 0, which shows that 0
    // is read as 50 mm/sec.
    QCOMPARE(panel.TotalLabel().text(), totalAtFallbackRate);
    check("0.5", "1", true);
    QVERIFY(panel.TotalLabel().text() != totalAtFallbackRate);
    // A scale below 1 or a negative rate disables Close.
    check("100", "0.99", false);
    check("-5", "2", false);
    check("10", "1", true);
    // The texts follow the values: a larger scale makes a longer total.
    const int atScale1 = job.app->MachiningTime();
    QCOMPARE(panel.TotalLabel().text(), QString::fromStdString(FormatDuration(atScale1)));
    check("0.1", "3", true);
    QVERIFY(job.app->MachiningTime() > atScale1);
    QCOMPARE(panel.TotalLabel().text(), QString::fromStdString(FormatDuration(job.app->MachiningTime())));

    QSignalSpy closed(&panel, &ToolpathSummaryForm::Closed);
    // The rapid units are switched to entry 1 just before closing, so the saved settings include
    // the new units.
    panel.EstimateFields().RapidUnitsList().setCurrentIndex(1);
    emit panel.EstimateFields().RapidUnitsList().activated(1);
    QTest::mouseClick(&panel.CloseButton(), Qt::LeftButton);
    QCOMPARE(closed.count(), 1);
    // Closing stores the estimate values with ten decimals.
    QCOMPARE(job.settings.ReadText(mcTimeEstimateSettings::kSection, "ScaleFactor", ""), std::string("3.0000000000"));
    QCOMPARE(job.settings.ReadText(mcTimeEstimateSettings::kSection, "RapidRate", ""), std::string("0.1000000000"));
    QCOMPARE(job.settings.ReadInt(mcTimeEstimateSettings::kSection, "RapidUnits", 0), 1);
}

void ToolpathPanelsTest::headingsSkipToTheNextMaterialAndTheFillEntrySwitchesFillOn()
{
    ToolpathJob job;
    ToolpathSaveForm panel(*job.app, job.host);
    const auto& materials = job.app->Preview().Materials();
    QComboBox& list = panel.PreviewFields().MaterialList();
    QCOMPARE(list.count(), static_cast<int>(materials.size()));
    // Headings are the material entries with an empty path. The search starts after entry 0, which
    // is the plain material chosen later.
    int heading = 1;
    while (heading < list.count() && !materials[static_cast<std::size_t>(heading)].path.empty())
        ++heading;
    QVERIFY2(heading + 1 < list.count(), "the stock textures have a heading followed by a picture");

    // Choosing a heading moves on to the picture after it, and that index goes to the preview and
    // the settings.
    Choose(list, heading);
    QCOMPARE(list.currentIndex(), heading + 1);
    QCOMPARE(job.app->Preview().MaterialIndex(), heading + 1);
    QCOMPARE(job.settings.ReadInt("Shading", "DefaultMaterialIndex", -1), heading + 1);
    QVERIFY(job.host.refreshes > 0);

    // Without fill the colour button is off; the plain material turns the fill on again.
    panel.PreviewFields().UseFillBox().setChecked(false);
    QVERIFY(!panel.PreviewFields().InlayColourButton().isEnabled());
    QVERIFY(!job.app->Preview().useInlayColour);
    QVERIFY(!GetProfileBool(job.settings, "Shading", "UseInlayColour", true));
    // Choosing entry 0, the plain material, turns the fill back on in the box, in the preview and
    // in the settings.
    Choose(list, 0);
    QVERIFY(panel.PreviewFields().UseFillBox().isChecked());
    QVERIFY(job.app->Preview().useInlayColour);
    QVERIFY(panel.PreviewFields().InlayColourButton().isEnabled());
    QVERIFY(GetProfileBool(job.settings, "Shading", "UseInlayColour", false));
    QCOMPARE(job.settings.ReadInt("Shading", "DefaultMaterialIndex", -1), 0);
}

void ToolpathPanelsTest::withoutToolpathOrDefinitionsNothingCanBeSaved()
{
    // A data folder whose PostP holds no definition.
    QTemporaryDir data;
    QVERIFY(QDir(data.path()).mkpath(QStringLiteral("PostP")));
    const std::filesystem::path dataFolder = data.path().toStdString();
    {
        // Nothing is calculated, so the panel reports no toolpaths and Save stays off.
        ToolpathJob job(dataFolder, false);
        ToolpathSaveForm panel(*job.app, job.host);
        QCOMPARE(panel.TimeLabel().text(), QStringLiteral("No Toolpaths"));
        QVERIFY(!panel.SaveButton().isEnabled());
    }
    {
        // With the tool-number check asked for, the empty list is an internal error.
        ToolpathJob job(dataFolder, true, true);
        job.app->BuildPostProcessorList({});
        ToolpathSaveForm panel(*job.app, job.host);
        // With the check on, an empty post-processor list is shown as this error text and Save
        // stays off.
        QCOMPARE(panel.TimeLabel().text(), QStringLiteral("Internal Error - no post selected"));
        QVERIFY(!panel.SaveButton().isEnabled());
    }

    // Without the check the button is on: it remembers the settings and asks for no file.
    ToolpathJob job(dataFolder);
    job.app->BuildPostProcessorList({});
    ToolpathSaveForm panel(*job.app, job.host);
    QCOMPARE(panel.PostProcessorList().count(), 0);
    QVERIFY(panel.SaveButton().isEnabled());
    int asked = 0;
    // The chooser only counts calls; a click that asks for no file leaves it at zero.
    panel.SetFileChooser([&](QWidget*, const QString&, const QString&, const QString&) {
        ++asked;
        return QString();
    });
    Type(panel.EstimateFields().ScaleFactorEdit(), QStringLiteral("2.5"));
    // The click still stores the typed scale of 2.5 in settings, with ten decimals.
    QTest::mouseClick(&panel.SaveButton(), Qt::LeftButton);
    QCOMPARE(asked, 0);
    QCOMPARE(job.settings.ReadText(mcTimeEstimateSettings::kSection, "ScaleFactor", ""), std::string("2.5000000000"));
}

void ToolpathPanelsTest::aDefinitionThatNoLongerLoadsIsReported()
{
    QTemporaryDir data;
    QVERIFY(QDir(data.path()).mkpath(QStringLiteral("PostP")));
    const QString definition = data.filePath(QStringLiteral("PostP/LinuxCNC_mm.pp"));
    // A single good definition, so the list built below holds exactly one entry.
    QVERIFY(QFile::copy(QStringLiteral(LUMORA_BUILD_DATA_FOLDER "/PostP/LinuxCNC_mm.pp"), definition));
    ToolpathJob job(data.path().toStdString());
    job.app->BuildPostProcessorList({});
    QCOMPARE(job.app->PostProcessors().size(), 1u);
    ToolpathSaveForm panel(*job.app, job.host);
    QCOMPARE(panel.PostProcessorList().currentText(), QStringLiteral("LinuxCNC (mm)"));

    // The file is spoilt after the list was built.
    QFile spoilt(definition);
    QVERIFY(spoilt.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Overwritten with an unfinished definition after the list was built, so it fails only when
    // the save loads it.
    spoilt.write("POST_NAME = \"broken\nBEGIN HEADER\n[\n");
    spoilt.close();
    const QString output = job.folder.filePath(QStringLiteral("out.ngc"));
    panel.SetFileChooser([&](QWidget*, const QString&, const QString&, const QString&) { return output; });
    MessageBoxCatcher catcher;
    QTest::mouseClick(&panel.SaveButton(), Qt::LeftButton);
    QVERIFY(WaitForJob(*job.app));
    // The failure is reported once, after the job ends, and no output file is left.
    QCOMPARE(catcher.texts, QStringList{QStringLiteral("ERROR: failed to initialise post processor")});
    QVERIFY(!QFile::exists(output));
}

void ToolpathPanelsTest::brokenDefinitionsAreReportedInOneMessage()
{
    QTemporaryDir data;
    QVERIFY(QDir(data.path()).mkpath(QStringLiteral("PostP")));
    QVERIFY(QFile::copy(QStringLiteral(LUMORA_BUILD_DATA_FOLDER "/PostP/LinuxCNC_mm.pp"),
                        data.filePath(QStringLiteral("PostP/LinuxCNC_mm.pp"))));
    const auto writeBroken = [&](int index) {
        // Names are padded to two digits, broken00 to broken29, so the order in the report is
        // predictable.
        QFile file(data.filePath(QStringLiteral("PostP/broken%1.pp").arg(index, 2, 10, QLatin1Char('0'))));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("POST_NAME = \"broken\n");
    };
    for (int i = 0; i < 30; ++i)
        writeBroken(i);
    {
        ToolpathJob job(data.path().toStdString(), false);
        job.app->BuildPostProcessorList({});
        QCOMPARE(job.app->PostProcessors().size(), 1u);
        // The one good definition loads, and each of the 30 broken ones is recorded as an error.
        QCOMPARE(job.app->PostProcessorErrors().size(), 30u);
        MessageBoxCatcher catcher;
        uiShowDefinitionErrors(nullptr, job.app->PostProcessorErrors());
        QCOMPARE(catcher.texts.size(), 1);
        const QString& text = catcher.texts.front();
        // One message names the first ten files, broken00 to broken09, and counts the other 20.
        // Its details carry every report in full.
        QVERIFY(text.startsWith(QStringLiteral("30 post-processor definitions have errors")));
        QVERIFY(text.contains(QStringLiteral("broken00.pp")) && text.contains(QStringLiteral("broken09.pp")));
        QVERIFY(!text.contains(QStringLiteral("broken10.pp")));
        QVERIFY(text.contains(QStringLiteral("and 20 more")));
        for (const mcPostDefinitionError& error : job.app->PostProcessorErrors())
            QVERIFY(catcher.details.front().contains(QString::fromStdString(error.report)));
    }

    // One broken definition is shown as its own report.
    QTemporaryDir oneBroken;
    QVERIFY(QDir(oneBroken.path()).mkpath(QStringLiteral("PostP")));
    QFile file(oneBroken.filePath(QStringLiteral("PostP/broken.pp")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("POST_NAME = \"broken\n");
    file.close();
    ToolpathJob job(oneBroken.path().toStdString(), false);
    job.app->BuildPostProcessorList({});
    MessageBoxCatcher catcher;
    uiShowDefinitionErrors(nullptr, job.app->PostProcessorErrors());
    // A single error is shown as its own report text, not as a count.
    QCOMPARE(catcher.texts, QStringList{QString::fromStdString(job.app->PostProcessorErrors().front().report)});
}

void ToolpathPanelsTest::savesTheBytesTheCoreWrites()
{
    ToolpathJob job;
    job.app->BuildPostProcessorList({});
    const auto& posts = job.app->PostProcessors();
    const auto linuxCnc =
        std::find_if(posts.begin(), posts.end(), [](const mcPostProcessorEntry& post) { return post.name == "LinuxCNC (mm)"; });
    QVERIFY(linuxCnc != posts.end());
    ToolpathSaveForm panel(*job.app, job.host);
    // Choosing the entry sets the app's selected post to the same index, and the save below stores
    // it under DefaultPP_Index.
    Choose(panel.PostProcessorList(), static_cast<int>(linuxCnc - posts.begin()));
    QCOMPARE(job.app->SelectedPostIndex(), static_cast<int>(linuxCnc - posts.begin()));

    // The user types a name without its extension: the definition's is added.
    QString suggested;
    QString filter;
    panel.SetFileChooser([&](QWidget*, const QString&, const QString& name, const QString& pattern) {
        suggested = name;
        filter = pattern;
        // The chooser returns a path without an extension, so the definition's .ngc extension is
        // added.
        return job.folder.filePath(QStringLiteral("carving"));
    });
    MessageBoxCatcher catcher;
    QTest::mouseClick(&panel.SaveButton(), Qt::LeftButton);
    // Written on the job runner, with the progress display; the panel is off meanwhile.
    QVERIFY(job.app->IsBusy());
    QVERIFY(WaitForJob(*job.app));
    QVERIFY(catcher.texts.isEmpty());
    QCOMPARE(filter, QStringLiteral("LinuxCNC (mm) (*.ngc)"));
    // The suggested file name is the document's stem with the definition's extension.
    QCOMPARE(QFileInfo(suggested).fileName(),
             QString::fromStdString(job.app->Document()->Path().stem().string()) + ".ngc");
    QCOMPARE(job.settings.ReadInt(LumoraApp::kToolpathsSection, "DefaultPP_Index", -1),
             static_cast<int>(linuxCnc - posts.begin()));

    const std::filesystem::path direct = job.folder.filePath(QStringLiteral("direct.ngc")).toStdString();
    // The same toolpath saved straight through the app; both files must hold the same bytes.
    QVERIFY(job.app->SaveToolpath(linuxCnc->path, direct));
    const std::string saved = ReadBytes(job.folder.filePath(QStringLiteral("carving.ngc")).toStdString());
    QVERIFY(saved.size() > 100);
    QCOMPARE(saved, ReadBytes(direct));
}

void ToolpathPanelsTest::aReadOnlyFileIsReplacedOnlyWhenTheUserSaysSo()
{
    ToolpathJob job;
    job.app->BuildPostProcessorList({});
    ToolpathSaveForm panel(*job.app, job.host);
    const QString output = job.folder.filePath(QStringLiteral("kept.ngc"));
    {
        QFile earlier(output);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    // Owner read only, so the save must ask before replacing the file.
    QVERIFY(QFile::setPermissions(output, QFileDevice::ReadOwner));
    panel.SetFileChooser([&](QWidget*, const QString&, const QString&, const QString&) { return output; });

    // No is answered first, so the file keeps its old text; Yes then replaces it. Each answer gets
    // its own question.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        MessageBoxCatcher catcher(answer);
        QTest::mouseClick(&panel.SaveButton(), Qt::LeftButton);
        QVERIFY(WaitForJob(*job.app));
        QCOMPARE(catcher.texts.size(), 1);
        QVERIFY(catcher.texts[0].contains(QStringLiteral("is read-only")));
        QVERIFY(catcher.texts[0].contains(QStringLiteral("Replace it anyway?")));
        const std::string written = ReadBytes(output.toStdString());
        QCOMPARE(written == "earlier", answer == QMessageBox::No);
    }
    // After being replaced, the file still lacks owner write permission.
    QCOMPARE(QFile::permissions(output) & QFileDevice::WriteOwner, QFileDevice::Permissions());
}

void ToolpathPanelsTest::thePreviewPanelSetsTheSimulationAndWorksOnThePreview()
{
    ToolpathJob job;
    int imagesSaved = 0;
    // The callback counts image saves, and the Save Image button calls it.
    CSimulationForm panel(*job.app, job.host, [&] { ++imagesSaved; });
    v3dPreviewSettings& preview = job.app->Preview();
    QVERIFY(panel.AnimateBox().isChecked());
    QVERIFY(panel.DrawToolBox().isEnabled());

    // "Draw tool" means something only while the preview is animated.
    panel.AnimateBox().click();
    QVERIFY(!preview.animatePreview);
    QVERIFY(!panel.DrawToolBox().isEnabled());
    // Animation is turned back on first, so Draw tool can be clicked; the click then turns drawing
    // off.
    panel.AnimateBox().click();
    panel.DrawToolBox().click();
    QVERIFY(preview.animatePreview);
    QVERIFY(!preview.drawTool);

    // Counts the preview relief's cells that pass the test, reading the relief afresh on each
    // call.
    const auto cellsWhere = [&](const std::function<bool(float)>& test) {
        const rlfRelief& relief = *job.app->Document()->PreviewRelief();
        int count = 0;
        for (int y = 0; y < relief.Ny(); ++y)
            for (int x = 0; x < relief.Nx(); ++x)
                count += test(relief.GetCell(x, y)) ? 1 : 0;
        return count;
    };
    const auto cut = [](float z) { return z < 0.0f; };
    QVERIFY(cellsWhere(cut) > 0);
    // Reset gives a fresh block with no cells below zero.
    panel.ResetButton().click();
    QCOMPARE(cellsWhere(cut), 0);

    // Preview Toolpath cuts the fresh block again, on the job runner with its progress.
    QSignalSpy progress(&job.app->Runner(), &JobRunner::ProgressOpened);
    panel.PreviewButton().click();
    QVERIFY(job.app->IsBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!job.app->IsBusy(), 60000);
    // The simulation opens exactly one progress display, titled Simulate Toolpath.
    QCOMPARE(progress.count(), 1);
    QCOMPARE(progress[0][0].toString(), QStringLiteral("Simulate Toolpath"));
    QVERIFY(cellsWhere(cut) > 0);

    // The waste is material that cuts through the whole thickness have set free: a photo carving has
    // none, and keeps every cell.
    const int carved = cellsWhere(cut);
    panel.DeleteWasteButton().click();
    // No cell becomes no-data, and the carved cells keep their count.
    QCOMPARE(cellsWhere(IsNoData), 0);
    QCOMPARE(cellsWhere(cut), carved);

    panel.SaveImageButton().click();
    QCOMPARE(imagesSaved, 1);
    QSignalSpy closed(&panel, &CSimulationForm::Closed);
    // Close emits Closed exactly once.
    panel.CloseButton().click();
    QCOMPARE(closed.count(), 1);
}

// QTEST_MAIN supplies main, and the moc include is needed for the Q_OBJECT class declared in this
// .cpp file.
QTEST_MAIN(ToolpathPanelsTest)
#include "ToolpathPanelsTest.moc"
