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
#include "util/utMemorySettingsStore.hpp"
#include "util/utSettingsStore.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>


namespace {

constexpr PictureColour kWhite{255, 255, 255};
constexpr PictureColour kBlack{0, 0, 0};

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
    void initTestCase() { uiArtwork::LoadResources(); }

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
        QCOMPARE(view->cursor().shape(), Qt::BitmapCursor);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->rect().center());
        QVERIFY(!form->IsPickArmed());
        QCOMPARE(TransparentCells(relief), 400);
        QCOMPARE(view->cursor().shape(), Qt::ArrowCursor);

        // One click per arming: the next click turns the model instead.
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->rect().center() + QPoint(5, 5));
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
        program.settings.WriteInt("NewFileMaterialBlock", "InMM", 1);
        WriteProfileDouble(program.settings, "NewFileMaterialBlock", "MaxZ", 19.0);
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(OpenAndWait(window, WriteSquarePicture(folder, "square.png", 40, 40, kWhite, kBlack)));
        CarvingParameters& carving = app.Carving();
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
        QVERIFY(QTest::qWaitFor([&] { return !app.Runner().IsActive(); }, 60000));
        QVERIFY(app.LivePreviewUpToDate());
        QCOMPARE(doc.ShownItem(), LumoraDoc::Shown::PictureRelief);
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
        for (QLineEdit* edit : sheet->findChildren<QLineEdit*>())
            if (edit->accessibleName() == QStringLiteral("Thickness (z):"))
                thickness = edit;
        QVERIFY(thickness);
        thickness->selectAll();
        QTest::keyClicks(thickness, QStringLiteral("20"));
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
        QTRY_VERIFY(qobject_cast<ToolingParametersDialog*>(window.Tasks().Form()));
        panel = qobject_cast<ToolingParametersDialog*>(window.Tasks().Form());
        QTRY_COMPARE_WITH_TIMEOUT(panel->findChild<QLabel*>(QStringLiteral("liveStatus"))->text(), upToDate, 60000);
        QCOMPARE(app.Runner().CurrentRun(), beforeApply + 1);
        QCOMPARE(doc.ShownItem(), LumoraDoc::Shown::PreviewRelief);
    }

private:
    // Lets the window lay out what a command put in it.
    static void CommandSettle() { QTest::qWait(50); }
};

QTEST_MAIN(ImageDialogTest)
#include "ImageDialogTest.moc"
