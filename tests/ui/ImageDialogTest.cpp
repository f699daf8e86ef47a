#include "TestProgram.hpp"

#include "app/LumoraApp.hpp"
#include "relief/Picture.hpp"
#include "relief/rlfRelief.hpp"
#include "ui/GraphicsViewWidget.hpp"
#include "ui/GuiHost.hpp"
#include "ui/ImageDialog.hpp"
#include "ui/MainWindow.hpp"
#include "ui/TaskPanel.hpp"
#include "ui/uiArtwork.hpp"
#include "util/utMemorySettingsStore.hpp"

#include <QCheckBox>
#include <QLabel>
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

private:
    // Lets the window lay out what a command put in it.
    static void CommandSettle() { QTest::qWait(50); }
};

QTEST_MAIN(ImageDialogTest)
#include "ImageDialogTest.moc"
