/*
 * Checks the progress display that a long job puts in the main window's status bar.
 * uiProgressWindow writes the label with a percentage as the bar's message, places its bar and a
 * uiCancelButton left of the permanent pane, and on destruction leaves "Ready" and no child
 * widgets. FitLabel's cutting of long labels is tested on its own, as is uiProgressBarCanvas's
 * geometry and its painting of only the changed cells. The last tests cover uiProgressFactory,
 * which opens displays on a status bar and can cancel the one open.
 */
#include "ui/uiCancelButton.hpp"
#include "ui/uiProgressBarCanvas.hpp"
#include "ui/uiProgressFactory.hpp"
#include "ui/uiProgressWindow.hpp"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

namespace {

// A main window with a status bar whose right end holds a permanent pane, as the program's has.
struct Window {
    QMainWindow main;
    // The permanent pane marks the right limit that the label, bar and Cancel button must stay
    // left of.
    QLabel sizePane{QStringLiteral("Size: 300 x 200 mm")};

    Window()
    {
        main.statusBar()->addPermanentWidget(&sizePane);
        main.resize(900, 300);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
    }
    QStatusBar& Bar() { return *main.statusBar(); }
};

bool IsBlue(QRgb pixel)
{
    // Blue above red by more than 60; a pixel may be neither blue nor grey by these tests.
    return qBlue(pixel) > qRed(pixel) + 60;
}

bool IsGrey(QRgb pixel)
{
    // Blue and red within 20 of each other; green is not looked at.
    return qAbs(qBlue(pixel) - qRed(pixel)) < 20;
}

} // namespace

class ProgressDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void fitLabel_data();
    void fitLabel();
    void paneShowsLabelAndPercentage();
    void longLabelIsCutToThePane();
    void barGeometry_data();
    void barGeometry();
    void barCellsFollowPosition();
    void changePaintMatchesFullPaint();
    void changePaintTouchesOnlyTheMovedCells();
    void cancelClickIsSignalledOnce();
    void factoryWithoutStatusBarOpensNothing();
    void factoryCancelsTheOpenDisplay();
};

void ProgressDisplayTest::fitLabel_data()
{
    // avail is the width of availFor, plus half the width of "..." when withDots, plus the reserve;
    // a null availFor means no room at all.
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("availFor");
    QTest::addColumn<bool>("withDots");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("removed");

    // removed is FitLabel's return: "Calculating" cut to "Calcul" removes 11 - 6 = 5, dropping a
    // label's own dots counts as 0, and in "Open file now" the blank bared by cutting "now" is not
    // counted, giving 3.
    QTest::newRow("fits exactly") << "Calculating" << "Calculating" << false << "Calculating" << 0;
    QTest::newRow("own dots dropped though it fits") << "Loading..." << "Loading..." << true << "Loading" << 0;
    QTest::newRow("cut to the longest start that fits") << "Calculating" << "Calcul" << true << "Calcul..." << 5;
    QTest::newRow("blanks bared by a cut go with it") << "Open file now" << "Open file" << true << "Open file..." << 3;
    QTest::newRow("no room keeps the first character") << "Calculating" << QString() << false << "C..." << 10;
    QTest::newRow("too short for cutting to help") << "Wi" << QString() << false << "Wi" << -2;
    QTest::newRow("empty") << "" << QString() << false << "" << 0;
}

void ProgressDisplayTest::fitLabel()
{
    QFETCH(QString, label);
    QFETCH(QString, availFor);
    QFETCH(bool, withDots);
    QFETCH(QString, expected);
    QFETCH(int, removed);

    const QFontMetrics metrics(QApplication::font());
    // The same reserve goes into avail and into FitLabel, so it cancels and only the text widths
    // decide.
    constexpr int kReserve = 20;
    const int avail = availFor.isNull() ? 0
        : metrics.horizontalAdvance(availFor) + (withDots ? metrics.horizontalAdvance(QStringLiteral("...")) / 2 : 0)
            + kReserve;
    QString text = label;
    // FitLabel changes text in place and returns the count it reports as removed.
    QCOMPARE(uiProgressWindow::FitLabel(text, avail, kReserve, metrics), removed);
    QCOMPARE(text, expected);
}

void ProgressDisplayTest::paneShowsLabelAndPercentage()
{
    Window window;
    QStatusBar& bar = window.Bar();
    {
        // Constructing the display shows the label with 0%.
        uiProgressWindow progress(bar, QStringLiteral("Calculating"));
        QCOMPARE(bar.currentMessage(), QStringLiteral("Calculating (0%)"));

        // The bar lies right of the text and left of the Cancel button, which sits before the
        // permanent pane.
        const QFontMetrics metrics = bar.fontMetrics();
        QVERIFY(progress.isVisible());
        // The bar starts at least 6 pixels plus the message's width from the left.
        QVERIFY(progress.x() >= 6 + metrics.horizontalAdvance(bar.currentMessage()));
        auto* cancel = bar.findChild<uiCancelButton*>();
        QVERIFY(cancel && cancel->isVisible());
        QCOMPARE(cancel->accessibleName(), QStringLiteral("Cancel"));
        QVERIFY(progress.geometry().right() < cancel->x());
        QVERIFY(cancel->geometry().right() < window.sizePane.x());

        // SetPos returns the previous position and clamps the new one to 0..100: 150 shows 100%
        // and is then returned as 100, and -5 shows 0%.
        QCOMPARE(progress.SetPos(40, true), 0);
        QCOMPARE(bar.currentMessage(), QStringLiteral("Calculating (40%)"));
        QCOMPARE(progress.SetPos(150, true), 40);
        QCOMPARE(bar.currentMessage(), QStringLiteral("Calculating (100%)"));
        QCOMPARE(progress.SetPos(-5, true), 100);
        QCOMPARE(bar.currentMessage(), QStringLiteral("Calculating (0%)"));

        // Without redraw the pane keeps its text until the next refresh, which the timer brings.
        progress.SetPos(7, false);
        QCOMPARE(bar.currentMessage(), QStringLiteral("Calculating (0%)"));
        // Waits up to 2000 ms for the periodic refresh.
        QTRY_COMPARE_WITH_TIMEOUT(bar.currentMessage(), QStringLiteral("Calculating (7%)"), 2000);

        // A status tip that overwrites the pane is replaced again by the timer.
        bar.showMessage(QStringLiteral("Open an image"));
        QTRY_COMPARE_WITH_TIMEOUT(bar.currentMessage(), QStringLiteral("Calculating (7%)"), 2000);
    }
    // Leaving the scope destroys the display, which restores "Ready" and removes its bar and
    // button.
    QCOMPARE(bar.currentMessage(), QStringLiteral("Ready"));
    QVERIFY(!bar.findChild<uiProgressWindow*>());
    QVERIFY(!bar.findChild<uiCancelButton*>());
}

void ProgressDisplayTest::longLabelIsCutToThePane()
{
    Window window;
    QStatusBar& bar = window.Bar();
    // Repeated six times, the label is far wider than the room left of the pane.
    const QString label = QStringLiteral("Calculating the carving of an uncommonly large picture ").repeated(6);
    uiProgressWindow progress(bar, label);
    const QString shown = bar.currentMessage();
    QVERIFY2(shown.endsWith(QStringLiteral("... (0%)")), qPrintable(shown));
    // What remains after taking off "... (0%)" is a start of the label.
    QVERIFY(label.startsWith(shown.chopped(QStringLiteral("... (0%)").size())));
    QVERIFY(6 + bar.fontMetrics().horizontalAdvance(shown) < window.sizePane.x());
}

void ProgressDisplayTest::barGeometry_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("barEnd");
    QTest::addColumn<int>("rightBorder");

    // Cells are 10 wide: the end cap moves over width - 20 pixels from 10 to the right border.
    QTest::newRow("start") << 210 << 0 << 10 << 200;
    QTest::newRow("forty per cent") << 210 << 40 << 86 << 200;
    QTest::newRow("done: end cap over the right border") << 210 << 100 << 200 << 200;
    QTest::newRow("integer division") << 215 << 50 << 107 << 205;
    QTest::newRow("beyond the end is the end") << 215 << 130 << 205 << 205;
}

void ProgressDisplayTest::barGeometry()
{
    QFETCH(int, width);
    QFETCH(int, pos);
    QFETCH(int, barEnd);
    QFETCH(int, rightBorder);

    uiProgressBarCanvas canvas(16);
    // Layout returns true when the geometry changed; once Paint has run, the same Layout returns
    // false.
    QVERIFY(canvas.Layout(width, pos, 100));
    QCOMPARE(canvas.CellWidth(), 10);
    QCOMPARE(canvas.BarStartPx(), 0);
    QCOMPARE(canvas.BarEndPx(), barEnd);
    QCOMPARE(canvas.RightBorderPx(), rightBorder);
    canvas.Paint();
    QVERIFY(!canvas.Layout(width, pos, 100));
}

void ProgressDisplayTest::barCellsFollowPosition()
{
    uiProgressBarCanvas canvas(16);
    const auto row = [&canvas](int pos) {
        canvas.Layout(210, pos, 100);
        canvas.Paint();
    };
    // Samples row 12 of the painted image.
    const auto at = [&canvas](int x) { return canvas.Image().pixel(x, 12); };
    // At the start only the two caps show at the left end of the track.
    row(0);
    QCOMPARE(canvas.Image().size(), QSize(210, 16));
    QVERIFY(IsBlue(at(5)));
    QVERIFY(IsBlue(at(12)));
    QVERIFY(IsGrey(at(25)));
    QVERIFY(IsGrey(at(150)));
    // At forty per cent the bar reaches the end cap at 86.
    row(40);
    QVERIFY(IsBlue(at(50)));
    QVERIFY(IsBlue(at(88)));
    QVERIFY(IsGrey(at(100)));
    QVERIFY(IsGrey(at(205)));
    // When done, the end cap lies over the right border cell.
    row(100);
    QVERIFY(IsBlue(at(150)));
    QVERIFY(IsBlue(at(203)));
}

void ProgressDisplayTest::changePaintMatchesFullPaint()
{
    uiProgressBarCanvas canvas(18);
    // Positions go up, down, repeat neighbours and return to 0, so every kind of change is
    // compared with a fresh full paint.
    for (const int pos : {0, 37, 38, 90, 12, 100, 99, 0, 55}) {
        canvas.Layout(333, pos, 100);
        canvas.Paint();
        uiProgressBarCanvas fresh(18);
        fresh.Layout(333, pos, 100);
        // A canvas painted for the first time reports its whole area as changed.
        QCOMPARE(fresh.Paint(), QRegion(0, 0, 333, 18));
        QVERIFY2(canvas.Image() == fresh.Image(), qPrintable(QStringLiteral("position %1").arg(pos)));
    }
}

void ProgressDisplayTest::changePaintTouchesOnlyTheMovedCells()
{
    uiProgressBarCanvas canvas(16);
    canvas.Layout(210, 40, 100);
    QCOMPARE(canvas.Paint(), QRegion(0, 0, 210, 16));
    // A second Paint without a new Layout changes nothing and returns an empty region.
    QVERIFY(canvas.Paint().isEmpty());

    canvas.Layout(210, 60, 100); // the end moves from 86 to 124
    const QRegion changed = canvas.Paint();
    QVERIFY(changed.contains(QPoint(86, 8)));
    // 124 + 15 lies in the shaded track just after the new end cap, which must also be repainted.
    QVERIFY(changed.contains(QPoint(124 + 15, 8))); // the shaded track after the new cap
    QVERIFY(!changed.intersects(QRect(0, 0, 10, 16)));   // left border
    QVERIFY(!changed.intersects(QRect(150, 0, 60, 16))); // track beyond, right border
    // The changed region is narrower than 150 pixels, well short of the whole 210.
    QVERIFY(changed.boundingRect().width() < 150);
}

void ProgressDisplayTest::cancelClickIsSignalledOnce()
{
    Window window;
    uiProgressFactory factory(&window.Bar());
    {
        // Open returns the display as a unique_ptr, and the factory reports it open while it
        // exists.
        std::unique_ptr<uiProgressWindow> progress = factory.Open("Calculating");
        QVERIFY(progress);
        QVERIFY(factory.IsOpen());
        QSignalSpy pressed(progress.get(), &uiProgressWindow::CancelPressed);
        auto* cancel = window.Bar().findChild<uiCancelButton*>();
        QVERIFY(cancel);

        progress->SetPos(40, true);
        QCOMPARE(window.Bar().currentMessage(), QStringLiteral("Calculating (40%)"));
        QVERIFY(!progress->IsCancelled());
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(progress->IsCancelled());
        // The first click sets the cancelled state and emits CancelPressed once.
        QCOMPARE(pressed.count(), 1);
        // The job is told once; a second click or the window's own Cancel adds nothing.
        QTest::mouseClick(cancel, Qt::LeftButton);
        progress->Cancel();
        QCOMPARE(pressed.count(), 1);
    }
    // Destroying the display closes it in the factory too and restores "Ready".
    QVERIFY(!factory.IsOpen());
    QCOMPARE(window.Bar().currentMessage(), QStringLiteral("Ready"));
}

void ProgressDisplayTest::factoryWithoutStatusBarOpensNothing()
{
    // With no status bar, Open returns null and CancelOpen runs with nothing open.
    uiProgressFactory factory(nullptr);
    QVERIFY(!factory.Open("Calculating"));
    QVERIFY(!factory.IsOpen());
    factory.CancelOpen();
}

void ProgressDisplayTest::factoryCancelsTheOpenDisplay()
{
    Window window;
    uiProgressFactory factory(&window.Bar());
    std::unique_ptr<uiProgressWindow> first = factory.Open("Simulate Toolpath");
    QVERIFY(!first->IsCancelled());
    QSignalSpy pressed(first.get(), &uiProgressWindow::CancelPressed);
    // CancelOpen cancels the open display as a click would, emitting CancelPressed once.
    factory.CancelOpen();
    QVERIFY(first->IsCancelled());
    QCOMPARE(pressed.count(), 1);
    // Destroying the display is what makes the factory no longer open.
    first.reset();
    QVERIFY(!factory.IsOpen());

    // A new calculation starts uncancelled.
    std::unique_ptr<uiProgressWindow> second = factory.Open("Calculating");
    QVERIFY(!second->IsCancelled());
}

QTEST_MAIN(ProgressDisplayTest)
#include "ProgressDisplayTest.moc"
