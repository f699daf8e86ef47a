/*
 * Qt Test suite that drives the material sheet (SheetForm) and the toolpath position panel
 * (ToolpathPosForm) only through their visible controls, then checks the application's material
 * block, carving values, stored settings and what each panel asked of the main window. Before
 * every test, init builds a fresh in-memory settings store, scene, doc host, recording host and
 * message catcher. OpenJob then seeds the units and thickness settings, builds the app from them
 * and can open a generated 400 x 200 PNG as the document. Controls are found by button text or
 * accessible name and filled with real key clicks. A polling timer answers message boxes, so modal
 * dialogs never block a test.
 */
#include "TestDocHost.hpp"

#include "app/LumoraApp.hpp"
#include "relief/Picture.hpp"
#include "relief/rlfRelief.hpp"
#include "ui/SheetForm.hpp"
#include "ui/TaskPanelHost.hpp"
#include "ui/ToolpathPosForm.hpp"
#include "ui/uiArtwork.hpp"
#include "ui/uiZZeroChoice.hpp"
#include "util/utFormat.hpp"
#include "util/utMemorySettingsStore.hpp"
#include "util/utSettingsStore.hpp"
#include "util/utUnits.hpp"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <fstream>

namespace {

// The main window as the forms see it: a record of what they asked.
class RecordingHost final : public TaskPanelHost {
public:
    // Each override only records the request: steps go into a list in call order and the view
    // calls are counted, so tests can compare sequences such as {3} and counts such as one fit per
    // Apply.
    void SelectStep(int step) override { selected.push_back(step); }
    void MarkStep(int step) override { marked.push_back(step); }
    void UpdateStepButtons() override {}
    void RefreshViews() override { ++refreshes; }
    void ViewDownZAndFit() override { ++downZFits; }
    void ShowJobSize() override { ++jobSizes; }

    std::vector<int> selected;
    std::vector<int> marked;
    int refreshes = 0;
    int downZFits = 0;
    int jobSizes = 0;
};

// Answers every message box as it opens and keeps its text.
class MessageCatcher {
public:
    // The timer fires every 10 ms whenever an event loop runs, including the nested loop of a
    // modal box's exec, so a box opened by a click is read and closed before the click returns to
    // the test.
    MessageCatcher()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Any modal widget that is not a QMessageBox makes the cast return null, and such a
            // widget is left open.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->accept();
            }
        });
        m_timer.start(10);
    }
    QStringList texts;

private:
    QTimer m_timer;
};

// The control of a form whose visible text, or accessible name, is `name`.
template <class T>
T* Control(QWidget& form, const QString& name)
{
    // Descendants are searched in findChildren order and the first match wins; buttons match on
    // their text, and any control, including line edits, matches on its accessible name.
    for (T* control : form.findChildren<T*>()) {
        const auto* button = qobject_cast<const QAbstractButton*>(control);
        if ((button && button->text() == name) || control->accessibleName() == name)
            return control;
    }
    // qFatal aborts the whole run instead of returning null, so a renamed control stops the suite
    // at once rather than crashing later on a null pointer.
    qFatal("no control named %s", qPrintable(name));
}

QLineEdit* Edit(QWidget& form, const QString& name)
{
    return Control<QLineEdit>(form, name);
}

// Selecting everything first makes the typed text replace the field's content; keyClicks sends key
// events one by one, so handlers that react only to user edits run as they would for a person,
// which setText would not trigger.
void Type(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Labels are collected in findChildren order, and the tests compare whole lists, so both the count
// and the units matter: three labels on the sheet, two on the position panel.
QStringList UnitLabels(QWidget& form)
{
    QStringList units;
    for (const QLabel* label : form.findChildren<QLabel*>())
        if (label->text() == "mm" || label->text() == "inches")
            units << label->text();
    return units;
}

enum class ZPicture { OnSurface, AtBed, Neither };

// Which picture of the Z-zero choice the panel draws beside its radio buttons: the blue line of Z zero
// lies level with the top surface or with the bottom of the block.
ZPicture ShownZPicture(QWidget& form)
{
    const auto* choice = form.findChild<uiZZeroChoice*>();
    const QImage image = form.grab().toImage();
    // The diagram sits at the right edge of the choice widget, so its left edge is the widget
    // width minus the diagram width; it is mapped into form coordinates because the grabbed image
    // covers the whole form.
    const QPoint picture = choice->mapTo(&form, QPoint(choice->width() - uiArtwork::kMaterialDiagramSize.width(), 0));
    // A pixel counts as blue only when its blue channel exceeds its red channel by more than 60,
    // which rules out grey or white background pixels.
    const auto blue = [&](int y) {
        const QRgb pixel = image.pixel(picture + QPoint(3, y));
        return qBlue(pixel) > qRed(pixel) + 60;
    };
    // Column 3 is sampled at rows 34 and 72; blue only at the upper row maps to OnSurface, blue
    // only at the lower row maps to AtBed, and blue at both or at neither maps to Neither.
    const bool top = blue(34);
    const bool bottom = blue(72);
    return top == bottom ? ZPicture::Neither : top ? ZPicture::OnSurface : ZPicture::AtBed;
}

// The XY origin enum is compared as int, and the six box bounds are compared as one vector, so a
// failure prints every bound at once.
void ExpectSameBlock(const mcMaterialBlock& actual, const mcMaterialBlock& expected)
{
    QCOMPARE(actual.InMM(), expected.InMM());
    QCOMPARE(actual.ZOriginOnSurface(), expected.ZOriginOnSurface());
    QCOMPARE(int(actual.XYOrigin()), int(expected.XYOrigin()));
    const utBox3D& a = actual.Box();
    const utBox3D& e = expected.Box();
    QCOMPARE(std::vector<double>({a.minX, a.minY, a.minZ, a.maxX, a.maxY, a.maxZ}),
             std::vector<double>({e.minX, e.minY, e.minZ, e.maxX, e.maxY, e.maxZ}));
}

} // namespace

class MaterialPanelsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all tests, so the artwork exists before any form draws its Z-zero diagram.
    void initTestCase() { uiArtwork::LoadResources(); }
    void init();
    void cleanup();

    void openingForADocumentDropsItsResultsAndMarksTheStep();
    void widthAndHeightKeepTheAspectOfTheJob();
    void withoutASizeAtOpeningNothingIsLocked();
    void applyNeedsAWidthAndAHeight();
    void switchingUnits_data();
    void switchingUnits();
    void theSelectedUnitsRadioChangesNothing();
    void carvingDepthFollowsAnOddNumberOfUnitSwitches();
    void switchingUnitsBackAndForthKeepsTheJobExactly();
    void aThicknessOfZeroLeavesTheBlockAsItWas();
    void applySetsTheJobAndMovesToTheCuttingParameters();
    void zZeroPictureFollowsTheChoice();

    void positionPanelShowsTheJobInItsUnits();
    void positionPanelKeepsRefusedValuesOpen();
    void positionPanelOkStoresAndCloses();
    void positionPanelCancelStoresNothing();

private:
    // A job in inches (or millimetres), 0.5 thick, with a 400 x 200 picture (2 x 1 inches) open unless
    // asked otherwise.
    void OpenJob(bool withPicture = true, bool inMM = false);
    std::unique_ptr<SheetForm> NewSheet(bool convertOnUnits = true);
    std::unique_ptr<ToolpathPosForm> NewPositionPanel();

    // The temporary folder holds the written PNG and the app's user folder; it and the settings
    // store are replaced by the next init.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<utMemorySettingsStore> m_settings;
    std::unique_ptr<v3dScene> m_scene;
    std::unique_ptr<TestDocHost> m_docHost;
    // Built by OpenJob, or directly by a test after it seeds settings, because the tests expect
    // the app to read the seeded units, thickness and home point when it is built.
    std::unique_ptr<LumoraApp> m_app;
    std::unique_ptr<RecordingHost> m_host;
    std::unique_ptr<MessageCatcher> m_messages;
};

// Runs before each test function, so no test sees settings written by another; replacing
// m_messages also destroys the previous catcher and its timer.
void MaterialPanelsTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<utMemorySettingsStore>();
    m_scene = std::make_unique<v3dScene>();
    m_docHost = std::make_unique<TestDocHost>(*m_scene);
    m_host = std::make_unique<RecordingHost>();
    m_messages = std::make_unique<MessageCatcher>();
}

// The app is released first because it was built with a reference to the doc host, which was built
// with a reference to the scene, so they go in the reverse order of construction.
void MaterialPanelsTest::cleanup()
{
    m_app.reset();
    m_docHost.reset();
    m_scene.reset();
}

void MaterialPanelsTest::OpenJob(bool withPicture, bool inMM)
{
    // These values must be written before the app is built, because the block of a new job comes
    // from this section.
    m_settings->WriteInt(LumoraApp::kNewFileMaterialSection, "InMM", inMM ? 1 : 0);
    WriteProfileDouble(*m_settings, LumoraApp::kNewFileMaterialSection, "MaxZ", 0.5);
    m_app = std::make_unique<LumoraApp>(*m_settings, LUMORA_BUILD_DATA_FOLDER,
                                        m_folder->filePath("user").toStdString(), *m_docHost);
    if (!withPicture)
        return;
    // A uniform grey 400 x 200 picture; the tests expect it to open as a 2 x 1 inch job, and Apply
    // to store a DPI of 100.
    const std::optional<Picture> picture = Picture::Create(400, 200, {200, 200, 200});
    const auto bytes = picture->Encode(PictureFormat::Png);
    const std::string path = m_folder->filePath("p.png").toStdString();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    // Failing here returns only from OpenJob, so the calling test goes on without a document.
    QVERIFY(m_app->Open(path));
    // Clearing the flag lets the tests tell whether opening or using the sheet changed the
    // document.
    m_app->Document()->SetModified(false);
}

std::unique_ptr<SheetForm> MaterialPanelsTest::NewSheet(bool convertOnUnits)
{
    // convertOnUnits decides whether a unit switch converts the numbers in the fields or only
    // relabels them, as the rows of switchingUnits_data show.
    auto form = std::make_unique<SheetForm>(*m_app, m_app->Document(), *m_host, false, convertOnUnits);
    // A fixed width with the hinted height keeps the layout, and so the pixels that ShownZPicture
    // samples, the same on every run; showing the form lets grab render it and lets isVisible
    // hold.
    form->resize(300, form->sizeHint().height());
    form->show();
    return form;
}

std::unique_ptr<ToolpathPosForm> MaterialPanelsTest::NewPositionPanel()
{
    auto form = std::make_unique<ToolpathPosForm>(*m_app, *m_host);
    form->resize(300, form->sizeHint().height());
    form->show();
    return form;
}

// Opening the sheet marks step 2 one or more times and never any other step, selects no step,
// leaves the document unmodified, and shows the 2 x 1 x 0.5 inch job with the lower left origin.
void MaterialPanelsTest::openingForADocumentDropsItsResultsAndMarksTheStep()
{
    OpenJob();
    auto form = NewSheet();
    QVERIFY(!m_app->Document()->IsModified()); // there were no results to drop: the job is as it was
    QVERIFY(!m_host->marked.empty());
    QVERIFY(std::all_of(m_host->marked.begin(), m_host->marked.end(), [](int step) { return step == 2; }));
    QVERIFY(m_host->selected.empty());
    QCOMPARE(Edit(*form, "Width (x):")->text(), QStringLiteral("2.0"));
    QCOMPARE(Edit(*form, "Height (y):")->text(), QStringLiteral("1.0"));
    QCOMPARE(Edit(*form, "Thickness (z):")->text(), QStringLiteral("0.5"));
    QCOMPARE(UnitLabels(*form), QStringList({"inches", "inches", "inches"}));
    QVERIFY(Control<QRadioButton>(*form, "inches")->isChecked());
    QVERIFY(Control<QRadioButton>(*form, "Lower left corner")->isChecked());
    QVERIFY(Control<QPushButton>(*form, "Apply")->isEnabled());
}

// Width and height are locked to the 2:1 aspect: typing 100 gives a height of 50.0, and typing 30
// gives a width of 60.0. The field being typed keeps its raw text, "30", while the derived field
// is written with one decimal.
void MaterialPanelsTest::widthAndHeightKeepTheAspectOfTheJob()
{
    OpenJob();
    auto form = NewSheet();
    QLineEdit* width = Edit(*form, "Width (x):");
    QLineEdit* height = Edit(*form, "Height (y):");

    Type(width, "100");
    QCOMPARE(height->text(), QStringLiteral("50.0"));
    Type(height, "30");
    QCOMPARE(width->text(), QStringLiteral("60.0"));
    QCOMPARE(height->text(), QStringLiteral("30"));

    // The aspect is the one at opening, not the one of whatever was typed.
    Type(width, "7");
    QCOMPARE(height->text(), QStringLiteral("3.5"));
}

// With no document the block has zero size, so there is no aspect: width 100 leaves height at 0.0,
// and Apply is enabled only once both sizes are nonzero. Applying then sets the block but fits no
// view, and still selects step 3.
void MaterialPanelsTest::withoutASizeAtOpeningNothingIsLocked()
{
    OpenJob(false); // the application's block has no extent without a document
    auto form = NewSheet();
    QLineEdit* width = Edit(*form, "Width (x):");
    QLineEdit* height = Edit(*form, "Height (y):");
    auto* apply = Control<QPushButton>(*form, "Apply");
    QCOMPARE(width->text(), QStringLiteral("0.0"));
    QCOMPARE(Edit(*form, "X:")->text(), QStringLiteral("0.0"));
    QVERIFY(!apply->isEnabled());

    Type(width, "100");
    QCOMPARE(height->text(), QStringLiteral("0.0"));
    QVERIFY(!apply->isEnabled());
    Type(height, "40");
    QCOMPARE(width->text(), QStringLiteral("100"));
    QVERIFY(apply->isEnabled());
    Type(Edit(*form, "Thickness (z):"), "0.75");
    apply->click();
    QCOMPARE(m_app->Material().Width(), 100.0);
    QCOMPARE(m_app->Material().Height(), 40.0);
    QCOMPARE(m_app->Material().Thickness(), 0.75);
    QCOMPARE(m_host->downZFits, 0); // no document, no view
    QCOMPARE(m_host->selected, std::vector<int>({3}));
}

// A zero width or a height that is not a number disables Apply; a valid height of 1.5 re-derives
// the width through the 2:1 aspect, 3.0, and enables Apply again.
void MaterialPanelsTest::applyNeedsAWidthAndAHeight()
{
    OpenJob();
    auto form = NewSheet();
    auto* apply = Control<QPushButton>(*form, "Apply");
    Type(Edit(*form, "Width (x):"), "0");
    QVERIFY(!apply->isEnabled());
    Type(Edit(*form, "Height (y):"), "abc");
    QVERIFY(!apply->isEnabled());
    Type(Edit(*form, "Height (y):"), "1.5");
    QVERIFY(apply->isEnabled());
    QCOMPARE(Edit(*form, "Width (x):")->text(), QStringLiteral("3.0"));
}

// The converting rows multiply each value by 25.4: width 10 gives 254.0, the locked height 5 gives
// 127.0, thickness 0.5 gives 12.7 and X 1 gives 25.4. The relabelling row keeps the numbers and
// only reformats them to one decimal.
void MaterialPanelsTest::switchingUnits_data()
{
    QTest::addColumn<bool>("convert");
    QTest::addColumn<bool>("byAssistiveTool");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("thickness");
    QTest::addColumn<QString>("x");

    QTest::newRow("a job converts its numbers") << true << false << "254.0" << "127.0" << "12.7" << "25.4";
    QTest::newRow("so does an assistive tool's toggle") << true << true << "254.0" << "127.0" << "12.7" << "25.4";
    QTest::newRow("a new job only relabels them") << false << false << "10.0" << "5.0" << "0.5" << "1.0";
}

void MaterialPanelsTest::switchingUnits()
{
    QFETCH(bool, convert);
    QFETCH(bool, byAssistiveTool);

    // convert is passed as withPicture, so converting rows get a picture-backed job; the
    // relabelling row has no document and is given a 2 x 1 inch block by hand so an aspect exists
    // to lock.
    OpenJob(convert);
    if (!convert)
        m_app->Material().Set(false, 2.0, 1.0, 0.5, mcXYOrigin::LowerLeft, {0.0, 0.0}, true);
    auto form = NewSheet(convert);
    Type(Edit(*form, "Width (x):"), "10");
    Type(Edit(*form, "Thickness (z):"), "0.5");
    Type(Edit(*form, "X:"), "1");
    auto* mm = Control<QRadioButton>(*form, "mm");
    // The accessible toggle action must reach the same handler as a mouse click, so both rows
    // expect identical fields.
    if (byAssistiveTool)
        QAccessible::queryAccessibleInterface(mm)->actionInterface()->doAction(
            QAccessibleActionInterface::toggleAction());
    else
        mm->click();

    QTEST(Edit(*form, "Width (x):")->text(), "width");
    QTEST(Edit(*form, "Height (y):")->text(), "height");
    QTEST(Edit(*form, "Thickness (z):")->text(), "thickness");
    QTEST(Edit(*form, "X:")->text(), "x");
    QCOMPARE(UnitLabels(*form), QStringList({"mm", "mm", "mm"}));

    // The size stays locked to the aspect in the new units.
    Type(Edit(*form, "Width (x):"), "300");
    // After the switch the 2:1 lock still holds: 300 mm of width gives 150.0 mm of height.
    QCOMPARE(Edit(*form, "Height (y):")->text(), QStringLiteral("150.0"));
}

void MaterialPanelsTest::theSelectedUnitsRadioChangesNothing()
{
    OpenJob();
    m_app->Carving().carvingDepth = 0.25;
    auto form = NewSheet();
    Type(Edit(*form, "Width (x):"), "2.54321");
    const QString height = Edit(*form, "Height (y):")->text();
    const std::size_t marks = m_host->marked.size();
    m_app->Document()->SetModified(false);

    Control<QRadioButton>(*form, "inches")->click();
    QCOMPARE(Edit(*form, "Width (x):")->text(), QStringLiteral("2.54321"));
    QCOMPARE(Edit(*form, "Height (y):")->text(), height);
    QCOMPARE(m_host->marked.size(), marks);
    QVERIFY(!m_app->Document()->IsModified());

    Control<QPushButton>(*form, "Apply")->click();
    QVERIFY(!m_app->Material().InMM());
    QCOMPARE(m_app->Carving().carvingDepth, 0.25);
}

// Each case ends in the units of its last click: one switch from inches turns a depth of 0.25 into
// 0.25 x 25.4 = 6.35 mm and the 2 inch width into 50.8 mm, while two switches bring the values
// back to 0.25 and 0.2.
void MaterialPanelsTest::carvingDepthFollowsAnOddNumberOfUnitSwitches()
{
    // The carving depth and the rapid clearance gap are lengths of the job: both follow its units.
    const struct {
        bool startInMM;
        QStringList clicks;
        double depth, gap;
    } cases[] = {
        {false, {"mm"}, 0.25 * kMillimetresPerInch, 0.2 * kMillimetresPerInch},
        {true, {"inches"}, 0.25 * kInchesPerMillimetre, 0.2 * kInchesPerMillimetre},
        {false, {"mm", "inches"}, 0.25, 0.2},
        {false, {"mm", "inches", "mm"}, 0.25 * kMillimetresPerInch, 0.2 * kMillimetresPerInch},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.startInMM ? "mm: " : "inches: ") + c.clicks.join(' ');
        *m_settings = utMemorySettingsStore();
        OpenJob(true, c.startInMM);
        m_app->Carving().carvingDepth = 0.25;
        m_app->Carving().safeZ = 0.2;
        auto form = NewSheet();
        for (const QString& units : c.clicks)
            Control<QRadioButton>(*form, units)->click();
        Control<QPushButton>(*form, "Apply")->click();
        const bool inMM = c.clicks.back() == "mm";
        QCOMPARE(m_app->Material().InMM(), inMM);
        QVERIFY2(qAbs(m_app->Carving().carvingDepth - c.depth) < 1e-12, qPrintable(name));
        QVERIFY2(qAbs(m_app->Carving().safeZ - c.gap) < 1e-12, qPrintable(name));
        QVERIFY2(qAbs(m_app->Material().Width() - (inMM ? 50.8 : 2.0)) < 1e-6, qPrintable(name));
        // The form refers to the app, so it goes first; the app is released so that the next
        // OpenJob builds a new one from the emptied settings.
        form.reset();
        m_app.reset();
    }
}

void MaterialPanelsTest::switchingUnitsBackAndForthKeepsTheJobExactly()
{
    const struct {
        bool startInMM;
        QStringList clicks;
    } cases[] = {
        {true, {"inches", "mm"}},
        {false, {"mm", "inches"}},
        {true, {"inches", "mm", "inches", "mm"}},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.startInMM ? "mm: " : "inches: ") + c.clicks.join(' ');
        *m_settings = utMemorySettingsStore();
        OpenJob(true, c.startInMM);
        // Sizes that the fields of the other unit cannot show exactly.
        const double unit = c.startInMM ? 1.0 : kInchesPerMillimetre;
        QVERIFY(m_app->Material().Set(c.startInMM, 200.0 * unit, 100.0 * unit, 19.0 * unit, mcXYOrigin::LowerLeft,
                                      {12.0 * unit, 7.0 * unit}, true));
        const mcMaterialBlock before = m_app->Material();
        auto form = NewSheet();
        const QString height = Edit(*form, "Height (y):")->text();
        for (const QString& units : c.clicks)
            Control<QRadioButton>(*form, units)->click();
        // After an even number of switches, the height field must show exactly the text it showed
        // at opening.
        QCOMPARE(Edit(*form, "Height (y):")->text(), height);
        Control<QPushButton>(*form, "Apply")->click();

        const mcMaterialBlock& after = m_app->Material();
        QCOMPARE(after.InMM(), before.InMM());
        // Only the inexact factor 0.03937007874 may show, never the decimals of the fields.
        for (const auto& [value, expected] : {std::pair{after.Width(), before.Width()}, {after.Height(), before.Height()},
                                               {after.Thickness(), before.Thickness()},
                                               {after.Box().minX, before.Box().minX}})
            QVERIFY2(qAbs(value - expected) < 1e-9 * qAbs(expected),
                     qPrintable(name + ": " + QString::number(value, 'g', 12)));
        form.reset();
        m_app.reset();
    }
}

// A thickness of 0 makes Apply leave the whole block as it was, including the new width, origin
// and Z choice, and shows no message box.
void MaterialPanelsTest::aThicknessOfZeroLeavesTheBlockAsItWas()
{
    OpenJob();
    const mcMaterialBlock before = m_app->Material();
    auto form = NewSheet();
    Type(Edit(*form, "Thickness (z):"), "0");
    Type(Edit(*form, "Width (x):"), "4");
    Control<QRadioButton>(*form, "Centre")->click();
    Control<QRadioButton>(*form, "Z Zero at the machine bed")->click();
    Control<QPushButton>(*form, "Apply")->click();

    ExpectSameBlock(m_app->Material(), before);
    QVERIFY(m_messages->texts.isEmpty());
}

// Trace of Apply: width 4 gives height 2 through the aspect; the centre origin puts minX at -4 / 2
// = -2; the 400 pixels over 4 inches store a DPI of 100. The view is fitted once, the job size
// shown once, and step 3 selected.
void MaterialPanelsTest::applySetsTheJobAndMovesToTheCuttingParameters()
{
    OpenJob();
    auto form = NewSheet();
    Type(Edit(*form, "Width (x):"), "4");
    Type(Edit(*form, "Thickness (z):"), "0.75");
    Control<QRadioButton>(*form, "Centre")->click();
    Control<QRadioButton>(*form, "Z Zero at the machine bed")->click();
    QVERIFY(!m_app->Document()->SizeConfirmed());
    QVERIFY(m_host->selected.empty());

    Control<QPushButton>(*form, "Apply")->click();
    const mcMaterialBlock& material = m_app->Material();
    QCOMPARE(material.Width(), 4.0);
    QCOMPARE(material.Height(), 2.0);
    QCOMPARE(material.Thickness(), 0.75);
    QCOMPARE(int(material.XYOrigin()), int(mcXYOrigin::Centre));
    QVERIFY(!material.ZOriginOnSurface());
    QCOMPARE(material.Box().minX, -2.0);

    LumoraDoc* doc = m_app->Document();
    QVERIFY(doc->SizeConfirmed());
    QCOMPARE(doc->Relief()->SizeX(), 4.0f);
    QCOMPARE(GetProfileDouble(*m_settings, "Defaults", "DPI", 0.0), 100.0);
    QCOMPARE(m_settings->ReadInt(LumoraApp::kNewFileMaterialSection, "XYOrigin", -1), 4);
    QCOMPARE(m_host->downZFits, 1);
    QCOMPARE(m_host->jobSizes, 1);
    QCOMPARE(m_host->selected, std::vector<int>({3}));
    QVERIFY(m_messages->texts.isEmpty());
}

// Waiting for exposure makes the grabs show the painted diagram. The position panel opens on AtBed
// because it reads the same material, whose Z origin was set to the bed before the sheet opened.
void MaterialPanelsTest::zZeroPictureFollowsTheChoice()
{
    OpenJob();
    m_app->Material().SetZOriginOnSurface(false);
    auto sheet = NewSheet();
    QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
    QVERIFY(Control<QRadioButton>(*sheet, "Z Zero at the machine bed")->isChecked());
    QCOMPARE(ShownZPicture(*sheet), ZPicture::AtBed);
    Control<QRadioButton>(*sheet, "Z Zero on the material surface")->click();
    QCOMPARE(ShownZPicture(*sheet), ZPicture::OnSurface);

    auto panel = NewPositionPanel();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    QCOMPARE(ShownZPicture(*panel), ZPicture::AtBed);
    Control<QRadioButton>(*panel, "Z Zero on the material surface")->click();
    QCOMPARE(ShownZPicture(*panel), ZPicture::OnSurface);
    Control<QRadioButton>(*panel, "Z Zero at the machine bed")->click();
    QCOMPARE(ShownZPicture(*panel), ZPicture::AtBed);
}

// The home point is stored in inches but shown in the job's millimetres: HomeX 1 gives 25.4 and
// HomeZ 2 gives 50.8. The gap comes from the carving's safeZ of 6.35 and is shown unchanged.
void MaterialPanelsTest::positionPanelShowsTheJobInItsUnits()
{
    // A millimetre job 19 thick, Z zero at the bed, with the carving's clearance gap; the home point
    // remembered in inches.
    m_settings->WriteInt(LumoraApp::kNewFileMaterialSection, "InMM", 1);
    WriteProfileDouble(*m_settings, LumoraApp::kNewFileMaterialSection, "MaxZ", 19.0);
    m_settings->WriteInt(LumoraApp::kToolpathPositionSection, "InMM", 0);
    WriteProfileDouble(*m_settings, LumoraApp::kToolpathPositionSection, "HomeX", 1.0);
    WriteProfileDouble(*m_settings, LumoraApp::kToolpathPositionSection, "HomeZ", 2.0);
    m_app = std::make_unique<LumoraApp>(*m_settings, LUMORA_BUILD_DATA_FOLDER,
                                        m_folder->filePath("user").toStdString(), *m_docHost);
    m_app->Material().Set(true, 100.0, 50.0, 19.0, mcXYOrigin::LowerLeft, {0.0, 0.0}, false);
    m_app->Carving().safeZ = 6.35;

    auto panel = NewPositionPanel();
    QCOMPARE(Edit(*panel, "Thickness")->text(), QStringLiteral("19.0"));
    QCOMPARE(Edit(*panel, "Rapid clearance gap")->text(), QStringLiteral("6.35"));
    QCOMPARE(Edit(*panel, "X:")->text(), QStringLiteral("25.4"));
    QCOMPARE(Edit(*panel, "Y:")->text(), QStringLiteral("0.0"));
    QCOMPARE(Edit(*panel, "Z:")->text(), QStringLiteral("50.8"));
    QCOMPARE(UnitLabels(*panel), QStringList({"mm", "mm"}));
    QVERIFY(Control<QRadioButton>(*panel, "Z Zero at the machine bed")->isChecked());
}

// The first case has both values at zero and expects only the thickness message, so thickness is
// checked before the gap. A refused OK keeps the panel open with the typed text, leaves homeZ as
// it was and refreshes no view.
void MaterialPanelsTest::positionPanelKeepsRefusedValuesOpen()
{
    const struct {
        const char* thickness;
        const char* gap;
        const char* message;
    } cases[] = {
        {"0", "0", LumoraApp::kThicknessNotPositiveText},
        {"-1", "0.2", LumoraApp::kThicknessNotPositiveText},
        {"0.75", "0", LumoraApp::kGapNotPositiveText},
    };
    OpenJob(false);
    const mcToolpathPosData before = m_app->Position();
    for (const auto& c : cases) {
        m_messages->texts.clear();
        auto panel = NewPositionPanel();
        QSignalSpy closed(panel.get(), &ToolpathPosForm::Closed);
        Type(Edit(*panel, "Thickness"), c.thickness);
        Type(Edit(*panel, "Rapid clearance gap"), c.gap);
        Type(Edit(*panel, "Z:"), "3");
        Control<QPushButton>(*panel, "OK")->click();

        QCOMPARE(m_messages->texts, QStringList(QString::fromLatin1(c.message)));
        QCOMPARE(closed.count(), 0);
        QVERIFY(panel->isVisible());
        QCOMPARE(Edit(*panel, "Thickness")->text(), QString::fromLatin1(c.thickness));
        QCOMPARE(m_app->Position().homeZ, before.homeZ);
        QCOMPARE(m_host->refreshes, 0);
    }
}

// With Z zero at the bed, a thickness of 0.75 and a gap of 0.2, the typed home Z of 0.5 is raised
// to 0.75 + 0.2 = 0.95 with one message; the panel stores that value, closes once and refreshes
// the views once.
void MaterialPanelsTest::positionPanelOkStoresAndCloses()
{
    OpenJob();
    m_app->Carving().safeZ = 0.5;
    auto panel = NewPositionPanel();
    QSignalSpy closed(panel.get(), &ToolpathPosForm::Closed);
    Control<QRadioButton>(*panel, "Z Zero at the machine bed")->click();
    Type(Edit(*panel, "Thickness"), "0.75");
    Type(Edit(*panel, "Rapid clearance gap"), "0.2");
    Type(Edit(*panel, "X:"), "1.5");
    Type(Edit(*panel, "Z:"), "0.5");
    // Enter in a field is OK.
    QTest::keyClick(Edit(*panel, "Z:"), Qt::Key_Return);

    QCOMPARE(m_messages->texts, QStringList(QString::fromLatin1(LumoraApp::kHomeZRaisedText).trimmed()));
    QCOMPARE(closed.count(), 1);
    QCOMPARE(m_host->refreshes, 1);
    QCOMPARE(m_app->Position().homeX, 1.5f);
    QCOMPARE(m_app->Position().homeZ, 0.95f);
    QCOMPARE(m_app->Position().safeZGap, 0.2);
    // The gap is also copied into the carving values, so the next toolpath calculation uses it.
    QCOMPARE(m_app->Carving().safeZ, 0.2); // the gap the next calculation uses
    QCOMPARE(m_app->Material().Thickness(), 0.75);
    QVERIFY(!m_app->Material().ZOriginOnSurface());
    QCOMPARE(float(GetProfileDouble(*m_settings, LumoraApp::kToolpathPositionSection, "HomeZ", 0.0)), 0.95f);
}

void MaterialPanelsTest::positionPanelCancelStoresNothing()
{
    OpenJob();
    const mcMaterialBlock material = m_app->Material();
    const mcToolpathPosData position = m_app->Position();
    // Each pass builds a new panel and spy; Cancel and Escape must both close once, change neither
    // the block nor the home point, write no InMM key to the position section, and show no
    // message.
    for (const bool byKey : {false, true}) {
        auto panel = NewPositionPanel();
        QSignalSpy closed(panel.get(), &ToolpathPosForm::Closed);
        Control<QRadioButton>(*panel, "Z Zero at the machine bed")->click();
        Type(Edit(*panel, "Thickness"), "0.9");
        Type(Edit(*panel, "Z:"), "7");
        if (byKey)
            QTest::keyClick(Edit(*panel, "Z:"), Qt::Key_Escape);
        else
            Control<QPushButton>(*panel, "Cancel")->click();

        QCOMPARE(closed.count(), 1);
        ExpectSameBlock(m_app->Material(), material);
        QCOMPARE(m_app->Position().homeZ, position.homeZ);
        QVERIFY(!HasProfileInt(*m_settings, LumoraApp::kToolpathPositionSection, "InMM"));
        QVERIFY(m_messages->texts.isEmpty());
    }
}

// Creates the QApplication and runs the slots; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(MaterialPanelsTest)
#include "MaterialPanelsTest.moc"
