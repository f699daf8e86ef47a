/*
 * Drives the image step's form in a full main window. A test either leaves the program with no
 * picture, or builds a generated picture in a temporary folder and opens it through the window. It
 * then works the form's controls and the view with simulated clicks, keys and assistive-tool
 * actions. Results are checked in the document's relief cells, its adjustments, the live-preview
 * runner and which relief is shown. Commands land asynchronously, so the tests either wait briefly
 * with CommandSettle or poll with QTRY until the outcome appears.
 */
#include "TestProgram.hpp"

#include "app/LumoraApp.hpp"
#include "app/ToolDatabase.hpp"
#include "relief/Picture.hpp"
#include "relief/rlfRelief.hpp"
#include "ui/GraphicsViewWidget.hpp"
#include "ui/GuiHost.hpp"
#include "ui/ImageDialog.hpp"
#include "ui/MainWindow.hpp"
#include "ui/SheetForm.hpp"
#include "ui/TaskPanel.hpp"
#include "ui/ToolingParametersDialog.hpp"
#include "ui/uiArtwork.hpp"
#include "ui/uiGreyHistogram.hpp"
#include "util/utMemorySettingsStore.hpp"
#include "util/utSettingsStore.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>


namespace {

// The tests rely on a 40 x 40 picture made from these two colours having 400 black cells, a 20 x
// 20 block in its middle, and 1200 white ones around them.
constexpr PictureColour kWhite{255, 255, 255};
constexpr PictureColour kBlack{0, 0, 0};

// Walks every cell of the Nx by Ny grid and counts those holding no data, so a 40 x 40 relief
// yields between 0 and 1600.
int TransparentCells(const rlfRelief& relief)
{
    int count = 0;
    for (int y = 0; y < relief.Ny(); ++y)
        for (int x = 0; x < relief.Nx(); ++x)
            count += IsNoData(relief.GetCell(x, y)) ? 1 : 0;
    return count;
}

} // namespace

class ImageDialogTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before any test function, so every test sees the loaded artwork.
    void initTestCase() { uiArtwork::LoadResources(); }

    // With no picture opened, the transparency check box is disabled, the "No image loaded" label
    // is shown, and arming a colour pick is refused.
    void withoutAPictureOnlyLoadingIsOffered()
    {
        QTemporaryDir folder;
        TestProgram program(folder);
        MainWindow& window = program.window;
        window.StartStep(1);
        auto* form = qobject_cast<ImageDialog*>(window.Tasks().Form());
        QVERIFY(form);
        QVERIFY(!form->findChild<QCheckBox*>()->isEnabled());
        bool noImageShown = false;
        // The window is never shown here, so isVisible would be false for every label; isHidden
        // checks only whether the label itself was hidden.
        for (QLabel* label : form->findChildren<QLabel*>())
            noImageShown |= label->text() == QStringLiteral("No image loaded") && !label->isHidden();
        QVERIFY(noImageShown);
        QVERIFY(!form->StartColourPick());
    }

    void eachArmingTakesOneClickInTheView()
    {
        QTemporaryDir folder;
        TestProgram program(folder);
        MainWindow& window = program.window;
        LumoraApp& app = program.app;
        // The window is shown and exposed so that clicks at view coordinates reach the picture and
        // cursor shapes can be read.
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(OpenAndWait(window, WriteSquarePicture(folder, "square.png", 40, 40, kWhite, kBlack)));
        GraphicsViewWidget* view = window.ViewWidget();
        QVERIFY(view);
        CommandSettle();
        const rlfRelief& relief = *app.Document()->Relief();
        auto* form = qobject_cast<ImageDialog*>(window.Tasks().Form());
        QVERIFY(form);
        QCheckBox* transparent = form->findChild<QCheckBox*>();
        QVERIFY(!transparent->isChecked());

        // Ticking the box arms the pick; a click in the middle of the view takes the black square.
        QTest::mouseClick(transparent, Qt::LeftButton);
        QVERIFY(form->IsPickArmed());
        // The bitmap cursor marks an armed pick, and the arrow returns once the single click has
        // been taken.
        QCOMPARE(view->cursor().shape(), Qt::BitmapCursor);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->rect().center());
        QVERIFY(!form->IsPickArmed());
        // Clicking the centre picks black, and every one of the 20 x 20 black cells becomes
        // transparent.
        QCOMPARE(TransparentCells(relief), 400);
        QCOMPARE(view->cursor().shape(), Qt::ArrowCursor);

        // One click per arming: the next click turns the model instead.
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->rect().center() + QPoint(5, 5));
        // An unarmed click is left to the view, so the count stays at 400.
        QCOMPARE(TransparentCells(relief), 400);

        // "Select ..." arms again; with Shift the white cells join the black ones.
        const QPoint whiteCorner = view->rect().center() - QPoint(view->height() / 3, view->height() / 3);
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("selectColour")), Qt::LeftButton);
        QVERIFY(form->IsPickArmed());
        QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, whiteCorner);
        QCOMPARE(TransparentCells(relief), 1600);

        // A step change cancels an armed pick; unticking makes every cell solid again.
        QVERIFY(form->StartColourPick());
        window.StartStep(2);
        QVERIFY(!view->IsClickHandlerArmed());
        window.StartStep(1);
        CommandSettle();
        // The form and its check box are looked up again after the step changes, rather than
        // reusing the earlier pointers.
        form = qobject_cast<ImageDialog*>(window.Tasks().Form());
        transparent = form->findChild<QCheckBox*>();
        QVERIFY(transparent->isChecked()); // the relief has transparent cells
        QTest::mouseClick(transparent, Qt::LeftButton);
        QCOMPARE(TransparentCells(relief), 0);
    }

    // A transparent colour picked in the first step, or the material applied in the second, starts the
    // live preview at once; the view goes on showing the picture, and the cutting parameters' step opens
    // on that very preview instead of computing it again.
    void changesBeforeTheCuttingStepArePreviewedByTheTimeItOpens()
    {
        QTemporaryDir folder;
        TestProgram program(folder);
        MainWindow& window = program.window;
        LumoraApp& app = program.app;
        // The new material block is set in millimetres and 19 thick, so that typing 20 later is a
        // real change that makes the preview stale.
        program.settings.WriteInt("NewFileMaterialBlock", "InMM", 1);
        WriteProfileDouble(program.settings, "NewFileMaterialBlock", "MaxZ", 19.0);
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(OpenAndWait(window, WriteSquarePicture(folder, "square.png", 40, 40, kWhite, kBlack)));
        CarvingParameters& carving = app.Carving();
        // A tool and depths are set so that the live preview has a defined job to compute.
        carving.currentTool = ToolDatabase::MakeVBit(60.0, 6.0, true);
        carving.carvingDepth = 1.0;
        carving.safeZ = 5.0;
        carving.stepoverPercent = 100.0;
        CommandSettle();
        LumoraDoc& doc = *app.Document();
        const QString upToDate = QString::fromUtf8(ToolingParametersDialog::kUpToDateText);

        auto* form = qobject_cast<ImageDialog*>(window.Tasks().Form());
        QVERIFY(form);
        QTest::mouseClick(form->findChild<QCheckBox*>(), Qt::LeftButton);
        QTest::mouseClick(window.ViewWidget(), Qt::LeftButton, Qt::NoModifier, window.ViewWidget()->rect().center());
        QCOMPARE(TransparentCells(*doc.Relief()), 400);
        QCOMPARE(app.Running(), LumoraApp::RunningJob::LivePreview);
        // The run may take a while, so this waits up to 60 seconds for the runner to go idle
        // before checking the preview is current.
        QVERIFY(QTest::qWaitFor([&] { return !app.Runner().IsActive(); }, 60000));
        QVERIFY(app.LivePreviewUpToDate());
        QCOMPARE(doc.ShownItem(), LumoraDoc::Shown::PictureRelief);
        // The run counter is recorded so that opening the cutting step can be shown to start no
        // new computation.
        const std::uint64_t afterPick = app.Runner().CurrentRun();
        window.StartStep(3);
        auto* panel = qobject_cast<ToolingParametersDialog*>(window.Tasks().Form());
        QVERIFY(panel);
        QCOMPARE(app.Runner().CurrentRun(), afterPick);
        QCOMPARE(doc.ShownItem(), LumoraDoc::Shown::PreviewRelief);
        QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("liveStatus"))->text(), upToDate);

        window.StartStep(2);
        auto* sheet = qobject_cast<SheetForm*>(window.Tasks().Form());
        QVERIFY(sheet);
        QLineEdit* thickness = nullptr;
        // The thickness field is found by its accessible name; if several matched, the last one
        // found would be used.
        for (QLineEdit* edit : sheet->findChildren<QLineEdit*>())
            if (edit->accessibleName() == QStringLiteral("Thickness (z):"))
                thickness = edit;
        QVERIFY(thickness);
        thickness->selectAll();
        QTest::keyClicks(thickness, QStringLiteral("20"));
        // Typing alone marks the preview stale, but only Apply starts a run, and exactly one.
        QVERIFY(!app.LivePreviewUpToDate());
        const std::uint64_t beforeApply = app.Runner().CurrentRun();
        QPushButton* apply = nullptr;
        for (QPushButton* button : sheet->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Apply"))
                apply = button;
        QVERIFY(apply);
        apply->click();
        QCOMPARE(app.Material().Thickness(), 20.0);
        QCOMPARE(app.Runner().CurrentRun(), beforeApply + 1);
        QCOMPARE(app.Running(), LumoraApp::RunningJob::LivePreview);
        // After Apply, the cutting step's form appears asynchronously, so the test polls for it
        // before reading its status label.
        QTRY_VERIFY(qobject_cast<ToolingParametersDialog*>(window.Tasks().Form()));
        panel = qobject_cast<ToolingParametersDialog*>(window.Tasks().Form());
        QTRY_COMPARE_WITH_TIMEOUT(panel->findChild<QLabel*>(QStringLiteral("liveStatus"))->text(), upToDate, 60000);
        // The counter is still one above its value before Apply, so the status reached up-to-date
        // without a second computation.
        QCOMPARE(app.Runner().CurrentRun(), beforeApply + 1);
        QCOMPARE(doc.ShownItem(), LumoraDoc::Shown::PreviewRelief);
    }

    void adjustmentsFollowTheControlsAndTheDraggedCrop()
    {
        QTemporaryDir folder;
        TestProgram program(folder);
        MainWindow& window = program.window;
        LumoraApp& app = program.app;
        window.resize(1200, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(OpenAndWait(window, WriteSquarePicture(folder, "wide.png", 60, 40, kWhite, kBlack)));
        CommandSettle();
        const LumoraDoc& doc = *app.Document();
        auto* form = qobject_cast<ImageDialog*>(window.Tasks().Form());
        QVERIFY(form);
        // Finds the first button on the form whose text matches exactly and triggers its
        // accessible press action. Returns false when no button matches.
        const auto press = [form](const QString& text) {
            for (QPushButton* button : form->findChildren<QPushButton*>())
                if (button->text() == text) {
                    // Assistive tools press a button as a click does.
                    QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(
                        QAccessibleActionInterface::pressAction());
                    return true;
                }
            return false;
        };
        auto* histogram = form->findChild<uiGreyHistogram*>();
        QVERIFY(histogram);
        QCOMPARE(histogram->accessibleName(), QStringLiteral("Grey levels before: 0 to 255; after: 0 to 255"));

        // The press of an assistive tool is an animated click: it lands a moment later.
        QVERIFY(press(QStringLiteral("Turn Right")));
        // The picture starts 60 x 40; turning right swaps the axes, giving 40 x 60.
        QTRY_COMPARE(doc.Relief()->Nx(), 40);
        QCOMPARE(doc.Relief()->Ny(), 60);
        QVERIFY(press(QStringLiteral("Flip Horizontal")));
        QTRY_VERIFY(doc.Adjustments().flipHorizontal);

        // A slider set by keys or assistive tools takes effect at once, and its label and the histogram follow.
        auto* brightness = form->findChild<QSlider*>(QStringLiteral("brightness"));
        // Setting the value directly, as keys or assistive tools would, must update the
        // adjustment, the value label, the slider's accessible name and the histogram's range at
        // once.
        brightness->setValue(-50);
        QCOMPARE(doc.Adjustments().brightness, -50);
        bool valueShown = false;
        for (QLabel* label : form->findChildren<QLabel*>())
            valueShown |= label->text() == QStringLiteral("-50%") && label->isVisible();
        QVERIFY(valueShown);
        QCOMPARE(brightness->accessibleName(), QStringLiteral("Brightness: -50%"));
        QCOMPARE(histogram->accessibleName(), QStringLiteral("Grey levels before: 0 to 255; after: 0 to 128"));

        // A typed crop is taken once the typing pauses.
        form->findChild<QSpinBox*>(QStringLiteral("cropWidth"))->setValue(30);
        // The crop is given in the unrotated picture's terms as 30 x 40. After the right turn,
        // that makes the relief 30 cells tall.
        QTRY_COMPARE(doc.Adjustments().crop, (PictureRect{0, 0, 30, 40}));
        QCOMPARE(doc.Relief()->Ny(), 30);

        // A rectangle dragged over the middle of the picture crops to it.
        GraphicsViewWidget* view = window.ViewWidget();
        CommandSettle();
        QVERIFY(form->StartCropDrag());
        const QPoint centre = view->rect().center();
        // Drags an 80 x 80 pixel square centred on the view. The resulting crop must be larger
        // than one cell and smaller than the 30 x 40 crop already in place, and the area handler
        // must be disarmed after release.
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, centre - QPoint(40, 40));
        QTest::mouseMove(view, centre);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, centre + QPoint(40, 40));
        const PictureRect dragged = doc.Adjustments().crop;
        QVERIFY(dragged.width > 1 && dragged.width < 30);
        QVERIFY(dragged.height > 1 && dragged.height < 40);
        QVERIFY(!view->IsAreaHandlerArmed());

        // Reset clears the turn, flip, brightness and crop, so the relief is 60 wide again and the
        // slider returns to 0.
        QVERIFY(press(QStringLiteral("Reset Adjustments")));
        QTRY_VERIFY(doc.Adjustments().IsIdentity());
        QCOMPARE(doc.Relief()->Nx(), 60);
        QCOMPARE(brightness->value(), 0);
    }

private:
    // Lets the window lay out what a command put in it.
    static void CommandSettle() { QTest::qWait(50); }
};

QTEST_MAIN(ImageDialogTest)
#include "ImageDialogTest.moc"
