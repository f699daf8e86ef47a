/*
 * Tests GraphicsViewWidget, the ViewActions bound to it and the shaded-image saving functions by
 * sending synthetic Qt events and checking the state of the v3dGraphicsView behind the widget.
 * Most tests build a ViewFixture, which is a flat relief in a scene shown in a 400 x 300 widget.
 * They then drive it with mouse, wheel and key events and read back the camera distance, pan
 * offsets, trackball orientation and whether the pixel buffer is up to date. The save tests answer
 * the modal message boxes and file dialogs that a call opens by polling with 10 ms timers, and
 * they read the remembered image type back from a utQSettingsStore.
 */
#include "relief/rlfRelief.hpp"
#include "ui/GraphicsViewWidget.hpp"
#include "ui/ShadedImageDialog.hpp"
#include "ui/ViewActions.hpp"
#include "util/utQSettingsStore.hpp"
#include "view3d/v3dDrawOptions.hpp"
#include "view3d/v3dPreviewSettings.hpp"
#include "view3d/v3dReliefItem.hpp"
#include "view3d/v3dScene.hpp"
#include "view3d/v3dShadedImage.hpp"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>

// Lets QSignalSpy hold the std::optional<utVector3D> argument of PointUnderMouse, so the test can
// unpack it with QVariant::value.
Q_DECLARE_METATYPE(std::optional<utVector3D>)

namespace {

// The fixture's widget size; saved images are expected to come out at exactly these dimensions.
constexpr int kWidth = 400;
constexpr int kHeight = 300;

// A flat relief 100 units square centred on the origin, in a window of its own with its own options.
struct ViewFixture {
    v3dScene scene;
    v3dPreviewSettings settings;
    v3dDrawOptions options;
    // Members are built in declaration order, so the relief exists before the item that takes it,
    // and the scene, settings and options exist before the widget that takes them.
    rlfRelief relief{50, 50, 100.0f, 100.0f};
    v3dReliefItem item{relief};
    GraphicsViewWidget widget{scene, settings, options};

    ViewFixture()
    {
        relief.Fill(0.0f, true);
        // Moving the origin by half the size puts the square over -50..50 on both axes, so world
        // point (0, 0, 0) is its centre and the tests can map known world points to pixels.
        relief.SetOrigin(-50.0f, -50.0f);
        scene.Add(item, false);
        // Resized before show so that the view's first layout and render already use 400 x 300.
        widget.resize(kWidth, kHeight);
        widget.show();
    }
    // The destructor body runs before any member is destroyed, so the scene drops the item while
    // both still exist.
    ~ViewFixture() { scene.Remove(item, false); }

    v3dGraphicsView& View() { return widget.View(); }
    // The camera's z position. The zoom tests compare it against exact factors of 0.9 and 1.1.
    float Distance() { return View().Camera().Position().z; }
    // Paints the widget as the screen would and answers its picture.
    QImage Paint() { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// Sends synchronously, so the view's state can be checked on the very next line. Following Qt's
// convention, button is the one that changed and buttons is the set held after the event.
void SendMouse(QWidget& widget, QEvent::Type type, QPoint pixel, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, QPointF(pixel), widget.mapToGlobal(QPointF(pixel)), button, buttons, modifiers);
    QApplication::sendEvent(&widget, &event);
}

// Only the vertical angle delta is set, and the pixel delta stays empty; 120 is one wheel notch.
void SendWheel(QWidget& widget, QPoint pixel, int delta)
{
    QWheelEvent event(QPointF(pixel), widget.mapToGlobal(QPointF(pixel)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
}

// Exact float comparison. The tests only ask whether any turn happened at all, or whether a preset
// orientation was restored exactly.
bool SameOrientation(const v3dQuaternion& a, const v3dQuaternion& b)
{
    return a.w == b.w && a.x == b.x && a.y == b.y && a.z == b.z;
}

// Answers each message box that a call opens with OK, keeping its text.
class MessageBoxAnswerer {
public:
    // Polls every 10 ms. Because the timer keeps firing inside the box's own event loop, each box
    // is closed and its text recorded while the call that opened it is still running.
    MessageBoxAnswerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        m_timer.start(10);
    }
    // Texts of the answered boxes, in the order they appeared.
    QStringList texts;

private:
    QTimer m_timer;
};

// Counts the paint events a widget receives.
class PaintSpy : public QObject {
public:
    explicit PaintSpy(QWidget& widget) { widget.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The bool adds 1 for each paint event and 0 for anything else.
        count += event->type() == QEvent::Paint;
        // False lets every event, paints included, go on to the widget.
        return false;
    }
};

} // namespace

class GraphicsViewWidgetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void FitsInsideAMainWindow();
    void MouseButtonsAndModifiersChooseTheMode();
    void WheelZoomsAtThePointer();
    void KeysTurnTheModel();
    void TabChangesTheAxisOnlyWhileDragging();
    void PointUnderTheMouseIsReported();
    void ClickHandlerTakesOneClick();
    void UnchangedRepaintReusesTheBuffer();
    void MiddleDragShowsThePanAsItMoves();
    void CheckMarksFollowTheView();
    void CommandsNeedAView();
    void SaveShadedImageNeedsAnUpToDateBuffer();
    void ExtensionRule();
    void SaveShadedImageWritesTheChosenType();
    void SaveDialogOpensAtTheTypeUsedLast();
};

// Uses a sunken relief at z = -2 with no origin shift, so the centring is checked against the
// scene's visible box rather than the world origin.
void GraphicsViewWidgetTest::FitsInsideAMainWindow()
{
    // A relief off the origin, in a view that spans the whole width of its main window.
    v3dScene scene;
    v3dPreviewSettings settings;
    v3dDrawOptions options;
    rlfRelief relief(40, 40, 127.0f, 127.0f);
    relief.Fill(-2.0f, true);
    v3dReliefItem item(relief);
    scene.Add(item, false);
    QMainWindow window;
    auto* view = new GraphicsViewWidget(scene, settings, options);
    window.setCentralWidget(view);
    window.resize(kWidth, kHeight);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // As the central widget, the view spans the whole width of its main window.
    QCOMPARE(view->width(), window.width());

    const utBox3D box = scene.VisibleBox();
    const utVector3D centre{(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2, (box.minZ + box.maxZ) / 2};
    const auto centred = [&] {
        const QPoint pixel = view->View().WorldToPixel(centre);
        // Allows one pixel for rounding. Here the target is 400 / 2 = 200 by 300 / 2 = 150.
        return std::abs(pixel.x() - view->width() / 2) <= 1 && std::abs(pixel.y() - view->height() / 2) <= 1;
    };
    QVERIFY(centred());
    view->View().ViewIsometric();
    QVERIFY(centred());
    // Fitting again changes nothing.
    const float distance = view->View().Camera().Position().z;
    view->View().ZoomToFit();
    QVERIFY(centred());
    // ZoomToFit is idempotent: the distance must match exactly, not just approximately.
    QCOMPARE(view->View().Camera().Position().z, distance);
    window.resize(kWidth + 100, kHeight - 50);
    // The view's own width updates only when the resize event arrives, so the test waits for it
    // before checking the centring again.
    QVERIFY(QTest::qWaitFor([&] { return view->View().Width() == view->width(); }));
    QVERIFY(centred());
    // Removed while the item is still alive, since the item is destroyed before the scene at the
    // end of the function.
    scene.Remove(item, false);
}

void GraphicsViewWidgetTest::MouseButtonsAndModifiersChooseTheMode()
{
    enum class Effect { Rotate, Pan, Zoom, None };
    struct Case {
        const char* name;
        Qt::MouseButtons buttons; // pressed in the order left, right, middle
        Qt::KeyboardModifiers modifiers;
        Effect effect;
        v3dTrackball::ConstraintSet constraint; // of the drag a left press starts
    };
    using Set = v3dTrackball::ConstraintSet;
    const Case cases[] = {
        {"left", Qt::LeftButton, Qt::NoModifier, Effect::Rotate, Set::None},
        {"left+shift", Qt::LeftButton, Qt::ShiftModifier, Effect::Rotate, Set::BodyAxes},
        {"left+ctrl", Qt::LeftButton, Qt::ControlModifier, Effect::Pan, Set::CameraAxes},
        {"left+right", Qt::LeftButton | Qt::RightButton, Qt::NoModifier, Effect::Pan, Set::None},
        {"right", Qt::RightButton, Qt::NoModifier, Effect::Zoom, Set::None},
        {"right+shift", Qt::RightButton, Qt::ShiftModifier, Effect::Zoom, Set::None},
        {"right+ctrl", Qt::RightButton, Qt::ControlModifier, Effect::Pan, Set::None},
        {"middle", Qt::MiddleButton, Qt::NoModifier, Effect::Pan, Set::None},
        {"none", Qt::NoButton, Qt::ControlModifier, Effect::None, Set::None},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case, so neither orientation, offsets nor drag state carry over
        // from the case before.
        ViewFixture f;
        f.View().ViewIsometric();
        const QPoint start(200, 200);
        const QPoint end(227, 140); // 60 pixels up: two zoom steps' worth, of which one is taken
        Qt::MouseButtons held;
        // Presses go out one at a time, and each carries the buttons already held, so left+right
        // arrives as a left press followed by a right press with both held.
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
            if (c.buttons.testFlag(button)) {
                held |= button;
                SendMouse(f.widget, QEvent::MouseButtonPress, start, button, held, c.modifiers);
            }
        // Only a left press starts a trackball drag, so the constraint is checked only for those
        // cases.
        if (c.buttons.testFlag(Qt::LeftButton))
            QVERIFY2(f.View().Trackball().Constraint() == c.constraint, c.name);

        const v3dQuaternion orientation = f.View().Trackball().Orientation();
        const int offsetX = f.View().OffsetX();
        const int offsetY = f.View().OffsetY();
        const float distance = f.Distance();
        // A move reports no changed button but keeps the held set, which is what selects the mode.
        SendMouse(f.widget, QEvent::MouseMove, end, Qt::NoButton, held, c.modifiers);

        const bool turned = !SameOrientation(f.View().Trackball().Orientation(), orientation);
        const bool panned = f.View().OffsetX() != offsetX || f.View().OffsetY() != offsetY;
        const bool zoomed = f.Distance() != distance;
        QVERIFY2(turned == (c.effect == Effect::Rotate), c.name);
        QVERIFY2(zoomed == (c.effect == Effect::Zoom), c.name);
        QVERIFY2(panned == (c.effect == Effect::Pan), c.name);
        if (c.effect == Effect::Pan) {
            // Panning follows the pointer pixel for pixel. The pointer moved +27 in x and -60 in
            // rows, and OffsetY rose by 60, so OffsetY counts opposite to pixel rows.
            QCOMPARE(f.View().OffsetX(), offsetX + 27);
            QCOMPARE(f.View().OffsetY(), offsetY + 60);
        }
        // Exactly one zoom step of 0.9 is applied, even though the 60-pixel move would be worth
        // two.
        if (c.effect == Effect::Zoom)
            QCOMPARE(f.Distance(), distance * 0.9f);
        // While a drag holds the mouse the reliefs are rendered at the coarse quality.
        QCOMPARE(f.View().IsDragging(), c.buttons != Qt::NoButton);

        // Releases go in the same order as the presses, and each one carries the buttons still
        // held after it.
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
            if (held.testFlag(button)) {
                held &= ~Qt::MouseButtons(button);
                SendMouse(f.widget, QEvent::MouseButtonRelease, end, button, held, c.modifiers);
            }
        // After the last release, neither the view nor its trackball may remain in a drag.
        QVERIFY2(!f.View().IsDragging(), c.name);
        QVERIFY2(!f.View().Trackball().IsDragging(), c.name);
    }
}

void GraphicsViewWidgetTest::WheelZoomsAtThePointer()
{
    ViewFixture f;
    f.View().ViewIsometric();
    // Two points away from the centre plus the centre itself, so zooming about the pointer is not
    // confused with zooming about the middle.
    const QPoint pixels[] = {{100, 80}, {kWidth / 2, kHeight / 2}, {330, 250}};
    for (const QPoint& pixel : pixels)
        for (int delta : {120, -120}) {
            // Read before the zoom, so the test can check afterwards that the same ground point
            // stays under the pointer.
            const std::optional<utVector3D> ground = f.View().GroundPointUnderPixel(pixel.x(), pixel.y());
            QVERIFY(ground);
            const float before = f.Distance();
            SendWheel(f.widget, pixel, delta);
            // A positive delta zooms in by 0.9 and a negative one zooms out by 1.1. For example, a
            // distance of 200 becomes 180 or 220.
            QCOMPARE(f.Distance(), before * (delta > 0 ? 0.9f : 1.1f));
            // The ground point must still project to within one pixel of the pointer, so the zoom
            // is centred on it.
            const QPoint moved = f.View().WorldToPixel(*ground);
            QVERIFY(std::abs(moved.x() - pixel.x()) <= 1);
            QVERIFY(std::abs(moved.y() - pixel.y()) <= 1);
        }
    // Sideways scrolling does not zoom.
    const float before = f.Distance();
    // Only the horizontal angle delta is set here.
    QWheelEvent sideways(QPointF(50, 50), f.widget.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(120, 0),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&f.widget, &sideways);
    QCOMPARE(f.Distance(), before);
}

void GraphicsViewWidgetTest::KeysTurnTheModel()
{
    ViewFixture f;
    // Paints first, so that the buffer is current and the key's effect on it can be seen.
    f.Paint();
    QVERIFY(f.View().IsBufferUpToDate());
    const v3dQuaternion plan = f.View().Trackball().Orientation();
    QTest::keyClick(&f.widget, Qt::Key_Left);
    QVERIFY(!SameOrientation(f.View().Trackball().Orientation(), plan));
    // A turn from the keyboard marks the rendered buffer as stale.
    QVERIFY(!f.View().IsBufferUpToDate());
    // Keypad 5 returns the view to the fixture's starting orientation.
    QTest::keyClick(&f.widget, Qt::Key_5, Qt::KeypadModifier);
    QVERIFY(SameOrientation(f.View().Trackball().Orientation(), plan));

    // Space switches the trackball into arcball mode from the fixture's starting mode.
    QTest::keyClick(&f.widget, Qt::Key_Space);
    QVERIFY(f.View().Trackball().IsArcballMode());
}

void GraphicsViewWidgetTest::TabChangesTheAxisOnlyWhileDragging()
{
    v3dScene scene;
    v3dPreviewSettings settings;
    v3dDrawOptions options;
    // Uses a real active window holding two widgets, so that Tab has somewhere to move the focus.
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* view = new GraphicsViewWidget(scene, settings, options);
    auto* edit = new QLineEdit;
    layout->addWidget(view);
    layout->addWidget(edit);
    window.resize(kWidth, kHeight);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    view->setFocus();

    // While a drag is held to the body axes, Tab moves it to the next axis and the focus stays.
    SendMouse(*view, QEvent::MouseButtonPress, {100, 150}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Tab);
    // During a Shift drag, Tab steps the constraint axis to index 1 and is not used for focus.
    QCOMPARE(view->View().Trackball().ConstraintAxisIndex(), 1);
    QVERIFY(view->hasFocus());
    SendMouse(*view, QEvent::MouseButtonRelease, {100, 150}, Qt::LeftButton, Qt::NoButton);

    // Otherwise Tab moves the focus on.
    QTest::keyClick(view, Qt::Key_Tab);
    // With no drag held, the axis index stays at 1 and Tab goes to Qt's focus chain instead.
    QCOMPARE(view->View().Trackball().ConstraintAxisIndex(), 1);
    QVERIFY(edit->hasFocus());
}

void GraphicsViewWidgetTest::PointUnderTheMouseIsReported()
{
    ViewFixture f;
    QSignalSpy spy(&f.widget, &GraphicsViewWidget::PointUnderMouse);
    // On the flat relief at z = 0, this pixel lies over the world point (10, -20, 0).
    const QPoint centre = f.View().WorldToPixel({10, -20, 0});
    SendMouse(f.widget, QEvent::MouseMove, centre, Qt::NoButton, Qt::NoButton);
    // A pixel near the corner is off the relief and reports an empty point.
    SendMouse(f.widget, QEvent::MouseMove, {2, 2}, Qt::NoButton, Qt::NoButton);
    // Each of the two moves emits one signal, including the one over empty space.
    QCOMPARE(spy.count(), 2);
    const auto over = spy.at(0).at(0).value<std::optional<utVector3D>>();
    QVERIFY(over);
    QVERIFY(std::abs(over->x - 10) < 1.5 && std::abs(over->y + 20) < 1.5 && std::abs(over->z) < 1e-6);
    QVERIFY(!spy.at(1).at(0).value<std::optional<utVector3D>>());

    // Each coordinate takes 8 characters with four decimals. For example, 1.5 becomes "  1.5000"
    // and -22.25 becomes "-22.2500".
    QCOMPARE(GraphicsViewWidget::PointText(utVector3D{1.5, -22.25, 0.125}), QString("X:  1.5000 Y:-22.2500 Z:  0.1250"));
    // No point gives a single space, not an empty string.
    QCOMPARE(GraphicsViewWidget::PointText(std::nullopt), QString(" "));
}

void GraphicsViewWidgetTest::ClickHandlerTakesOneClick()
{
    ViewFixture f;
    QList<GraphicsViewWidget::Click> clicks;
    const QPoint pixel = f.View().WorldToPixel({-30, 25, 0});
    const v3dQuaternion plan = f.View().Trackball().Orientation();

    // Arming the handler also sets the cursor that shows a click is awaited.
    f.widget.ArmClickHandler([&](const GraphicsViewWidget::Click& click) { clicks << click; }, Qt::CrossCursor);
    QVERIFY(f.widget.IsClickHandlerArmed());
    QCOMPARE(f.widget.cursor().shape(), Qt::CrossCursor);
    // A Shift press followed by a 40 x 30 drag and a release counts as one click.
    SendMouse(f.widget, QEvent::MouseButtonPress, pixel, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    SendMouse(f.widget, QEvent::MouseMove, pixel + QPoint(40, 30), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    SendMouse(f.widget, QEvent::MouseButtonRelease, pixel + QPoint(40, 30), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(clicks.size(), 1);
    // The click reports the press pixel, not the release pixel, together with the press's
    // modifiers.
    QCOMPARE(clicks[0].pixel, pixel);
    QCOMPARE(clicks[0].modifiers, Qt::KeyboardModifiers(Qt::ShiftModifier));
    QVERIFY(clicks[0].worldPoint);
    // The world point lies under the press pixel, within 1.5 units on each axis.
    QVERIFY(std::abs(clicks[0].worldPoint->x + 30) < 1.5 && std::abs(clicks[0].worldPoint->y - 25) < 1.5);
    // The click was taken: the model did not turn, the hook is gone and the arrow is back.
    QVERIFY(SameOrientation(f.View().Trackball().Orientation(), plan));
    QVERIFY(!f.widget.IsClickHandlerArmed());
    QCOMPARE(f.widget.cursor().shape(), Qt::ArrowCursor);

    // The next click turns the model again.
    SendMouse(f.widget, QEvent::MouseButtonPress, pixel, Qt::LeftButton, Qt::LeftButton);
    SendMouse(f.widget, QEvent::MouseMove, pixel + QPoint(40, 30), Qt::NoButton, Qt::LeftButton);
    SendMouse(f.widget, QEvent::MouseButtonRelease, pixel + QPoint(40, 30), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(clicks.size(), 1);
    QVERIFY(!SameOrientation(f.View().Trackball().Orientation(), plan));

    // A click off the relief is still taken, without a world point; a handler may arm the next one.
    f.widget.ArmClickHandler(
        [&](const GraphicsViewWidget::Click& click) {
            clicks << click;
            f.widget.ArmClickHandler([&](const GraphicsViewWidget::Click& again) { clicks << again; },
                                     Qt::PointingHandCursor);
        },
        Qt::CrossCursor);
    // Pixel (1, 1) is off the relief.
    SendMouse(f.widget, QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(f.widget, QEvent::MouseButtonRelease, {1, 1}, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(clicks.size(), 2);
    QVERIFY(!clicks[1].worldPoint);
    QVERIFY(f.widget.IsClickHandlerArmed());
    QCOMPARE(f.widget.cursor().shape(), Qt::PointingHandCursor);

    // A cancelled handler takes nothing.
    f.widget.CancelClickHandler();
    QCOMPARE(f.widget.cursor().shape(), Qt::ArrowCursor);
    SendMouse(f.widget, QEvent::MouseButtonPress, pixel, Qt::LeftButton, Qt::LeftButton);
    SendMouse(f.widget, QEvent::MouseButtonRelease, pixel, Qt::LeftButton, Qt::NoButton);
    // The count stays at 2: the click after cancelling reached no handler.
    QCOMPARE(clicks.size(), 2);
}

void GraphicsViewWidgetTest::UnchangedRepaintReusesTheBuffer()
{
    ViewFixture f;
    const QPoint pixel = f.View().WorldToPixel({0, 0, 0});
    // The shaded colour at the relief's centre, taken from a fresh render.
    const QRgb shaded = f.Paint().pixel(pixel);
    QVERIFY(f.View().IsBufferUpToDate());
    const QRgb marker = qRgb(255, 0, 0);
    QVERIFY(shaded != marker);
    // A pixel changed behind the renderer's back shows as long as nothing asks for a new render.
    f.View().GetOrCreatePixelBuffer()->WritableRows().Row(pixel.y())[pixel.x()] = marker;
    QCOMPARE(f.Paint().pixel(pixel), marker);
    // update() alone repaints from the existing buffer, so the marker survives.
    f.widget.update();
    QCOMPARE(f.Paint().pixel(pixel), marker);
    // RequestRedraw makes the next paint render again, which overwrites the marker.
    f.View().RequestRedraw();
    QCOMPARE(f.Paint().pixel(pixel), shaded);
}

void GraphicsViewWidgetTest::MiddleDragShowsThePanAsItMoves()
{
    ViewFixture f;
    // The plan view keeps the row through the origin crossing the relief's left edge.
    f.View().ViewDownZ();
    const int row = f.View().WorldToPixel({0, 0, 0}).y();
    // The first column of the relief in the row through its centre.
    const auto reliefLeftEdge = [&](const QImage& image) {
        // Compares exact colours along one row. This works only because column 0's colour holds
        // along the row until the relief begins; -1 means the relief was never reached.
        const QRgb background = image.pixel(0, row);
        for (int x = 1; x < image.width(); ++x)
            if (image.pixel(x, row) != background)
                return x;
        return -1;
    };
    const int before = reliefLeftEdge(f.Paint());
    QVERIFY(before > 0);

    // Installed after the first paint, so only paints that follow the press are counted.
    PaintSpy paints(f.widget);
    SendMouse(f.widget, QEvent::MouseButtonPress, {200, row}, Qt::MiddleButton, Qt::MiddleButton);
    // The move is 40 pixels to the right, so the edge is expected at before + 40.
    SendMouse(f.widget, QEvent::MouseMove, {240, row}, Qt::NoButton, Qt::MiddleButton);
    // The window is painted again while the button is still down, showing the relief moved along.
    QTRY_VERIFY(paints.count > 0);
    QVERIFY(std::abs(reliefLeftEdge(f.Paint()) - (before + 40)) <= 1); // a drag renders 2 x 2 blocks
    SendMouse(f.widget, QEvent::MouseButtonRelease, {240, row}, Qt::MiddleButton, Qt::NoButton);
    // After the release, the full-quality render puts the edge exactly 40 pixels on.
    QCOMPARE(reliefLeftEdge(f.Paint()), before + 40);
}

void GraphicsViewWidgetTest::CheckMarksFollowTheView()
{
    ViewFixture f;
    QTemporaryDir folder;
    utQSettingsStore settings(folder.filePath("settings.ini"));
    ViewActions actions(settings);
    actions.SetView(&f.widget);
    v3dGraphicsView& view = f.View();

    struct Toggle {
        int id;
        std::function<bool()> state;
    };
    // Pairs each checkable action's id with a reader of the state it toggles.
    const Toggle toggles[] = {
        {ViewActions::kShadedMode, [&] { return view.IsShaded(); }},
        {ViewActions::kGradientBackground, [&] { return view.HasGradientBackground(); }},
        {ViewActions::kLightFollowsViewer, [&] { return f.settings.lightFollowsViewer; }},
        {ViewActions::kDrawRapidMoves, [&] { return f.options.drawRapidMoves; }},
        {ViewActions::kDrawPlungeMoves, [&] { return f.options.drawPlungeMoves; }},
        {ViewActions::kDrawRetractMoves, [&] { return f.options.drawRetractMoves; }},
        {ViewActions::kDrawOrigin, [&] { return f.options.drawOrigin; }},
    };
    // Each toggle is triggered twice. The state flips and then returns, and the check mark matches
    // the state after every trigger.
    for (const Toggle& toggle : toggles) {
        QAction* action = actions.Action(toggle.id);
        QVERIFY(action);
        // Each action's data holds its own id.
        QCOMPARE(action->data().toInt(), toggle.id);
        QVERIFY(action->isCheckable());
        const bool before = toggle.state();
        QCOMPARE(action->isChecked(), before);
        action->trigger();
        QCOMPARE(toggle.state(), !before);
        QCOMPARE(action->isChecked(), !before);
        action->trigger();
        QCOMPARE(toggle.state(), before);
        QCOMPARE(action->isChecked(), before);
    }
    for (int id : {ViewActions::kZoomToFit, ViewActions::kViewDownZ, ViewActions::kViewIsometric,
                   ViewActions::kSaveShadedImage})
        QVERIFY(!actions.Action(id)->isCheckable());
    // An id with no action gives null rather than failing.
    QVERIFY(!actions.Action(12345));
    // Draw feed moves, Auto Optimise and Optimise Bottom To Top would change nothing: they are not offered.
    for (int id : {32909, 32910, 32911})
        QVERIFY(!actions.Action(id));
    // 11 actions: the 7 toggles above plus the 4 commands that are not checkable.
    QCOMPARE(actions.Actions().size(), 11);

    // A change made elsewhere shows at the view's next redraw: reading a project switches the light off.
    f.settings.lightFollowsViewer = true;
    // The check mark catches up with a setting changed directly only when the view redraws.
    view.RequestRedraw();
    QVERIFY(actions.Action(ViewActions::kLightFollowsViewer)->isChecked());

    // The view keys: Z looks down, I isometric.
    f.widget.activateWindow();
    // Activated so that the key clicks reach the widget's key handling.
    QVERIFY(QTest::qWaitForWindowActive(&f.widget));
    struct Key {
        Qt::Key key;
        v3dQuaternion orientation;
    };
    for (const Key& key : {Key{Qt::Key_I, v3dTrackball::IsometricView()}, Key{Qt::Key_Z, v3dTrackball::PlanView()}}) {
        QTest::keyClick(&f.widget, key.key);
        QVERIFY(SameOrientation(view.Trackball().Orientation(), key.orientation));
    }
    QCOMPARE(actions.Action(ViewActions::kZoomToFit)->shortcut(), QKeySequence(Qt::Key_F));
    QCOMPARE(actions.Action(ViewActions::kViewDownZ)->text(), QString("View Down Z"));
}

void GraphicsViewWidgetTest::CommandsNeedAView()
{
    QTemporaryDir folder;
    utQSettingsStore settings(folder.filePath("settings.ini"));
    ViewActions actions(settings);
    // With no view bound, every action starts out disabled.
    for (QAction* action : actions.Actions())
        QVERIFY(!action->isEnabled());
    {
        // Scoped, so the widget is destroyed before the checks that follow.
        ViewFixture f;
        actions.SetView(&f.widget);
        QVERIFY(actions.Action(ViewActions::kZoomToFit)->isEnabled());
        QVERIFY(actions.Action(ViewActions::kShadedMode)->isChecked());
    }
    // Destroying the widget unbinds it from the actions.
    QVERIFY(!actions.View());
    for (QAction* action : actions.Actions()) {
        QVERIFY(!action->isEnabled());
        // Qt ignores trigger() on a disabled action, so every action is triggered without any view
        // behind it.
        action->trigger();
    }
}

void GraphicsViewWidgetTest::SaveShadedImageNeedsAnUpToDateBuffer()
{
    ViewFixture f;
    QTemporaryDir folder;
    utQSettingsStore settings(folder.filePath("settings.ini"));
    ViewActions actions(settings);
    actions.SetView(&f.widget);
    QAction* save = actions.Action(ViewActions::kSaveShadedImage);
    // Disabled until the first paint has produced a current buffer.
    QVERIFY(!save->isEnabled());
    f.Paint();
    QVERIFY(save->isEnabled());
    // Turning the model asks for a new render: disabled until it has been painted.
    QTest::keyClick(&f.widget, Qt::Key_Up);
    QVERIFY(!save->isEnabled());
    f.Paint();
    QVERIFY(save->isEnabled());
    // A new size discards the buffer.
    f.widget.resize(kWidth + 20, kHeight);
    QVERIFY(!save->isEnabled());
    f.Paint();
    QVERIFY(save->isEnabled());
    // The shaded mode only shows or hides the buffer.
    actions.Action(ViewActions::kShadedMode)->trigger();
    QVERIFY(save->isEnabled());
}

void GraphicsViewWidgetTest::ExtensionRule()
{
    struct Case {
        const char* path;
        int type;
        const char* expected;
    };
    const Case cases[] = {
        {"/tmp/relief", 1, "/tmp/relief.bmp"},   {"/tmp/relief", 2, "/tmp/relief.jpg"},
        {"/tmp/relief", 3, "/tmp/relief.gif"},   {"/tmp/relief", 4, "/tmp/relief.png"},
        {"/tmp/relief", 5, "/tmp/relief"},       {"/tmp/a.b/relief", 1, "/tmp/a.b/relief.bmp"},
        {"/tmp/relief.JPG", 1, "/tmp/relief.JPG"}, {"/tmp/relief.jpeg", 2, "/tmp/relief.jpeg"},
    };
    for (const Case& c : cases)
        QCOMPARE(WithImageTypeExtension(c.path, c.type), QString(c.expected));
    // Filter n - 1 belongs to type n. The dialog test relies on this when it picks
    // ShadedImageFilters()[type - 1].
    QCOMPARE(ShadedImageFilters(), QStringList({"Windows Bitmap (*.bmp)", "JPEG Image (*.jpg)", "GIF Image (*.gif)",
                                                "PNG Image (*.png)"}));
    // Type 0 has no extension.
    QCOMPARE(ImageTypeExtension(0), QString());
}

void GraphicsViewWidgetTest::SaveShadedImageWritesTheChosenType()
{
    ViewFixture f;
    QTemporaryDir folder;
    const QString iniPath = folder.filePath("settings.ini");
    // Held by pointer, so that a new store can be opened on the same file later to check what was
    // written.
    auto settings = std::make_unique<utQSettingsStore>(iniPath);
    f.Paint();
    // Stays alive for the rest of the test and answers every box that opens.
    MessageBoxAnswerer answerer;

    // The extension decides, without regard to case; the type chosen in the dialog is remembered.
    const QString jpeg = folder.filePath("shaded.JPG");
    // The file name "shaded.JPG" and type 1 (bmp) give a JPEG file, so the extension outranks the
    // type. Type 1 is still remembered.
    QVERIFY(SaveShadedImageToFile(f.View(), *settings, &f.widget, jpeg, 1));
    QImageReader reader(jpeg);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QCOMPARE(reader.size(), QSize(kWidth, kHeight));
    QCOMPARE(settings->ReadInt(kSaveImageSection, kImageTypeEntry, 0), 1);

    // An unknown extension is refused and not remembered.
    const QString refused = folder.filePath("shaded.jpeg");
    // ".jpeg" is not one of the four extensions, so the file is refused with a box. The type is
    // not remembered, so it stays 1.
    QVERIFY(!SaveShadedImageToFile(f.View(), *settings, &f.widget, refused, 2));
    QVERIFY(!QFile::exists(refused));
    QCOMPARE(answerer.texts, QStringList({"Unknown image type selected"}));
    QCOMPARE(settings->ReadInt(kSaveImageSection, kImageTypeEntry, 0), 1);

    // A plain background gives no warning; the first GIF from a gradient does, the next one not.
    f.View().SetBackground(v3dGraphicsView::kDefaultTopBackground, v3dGraphicsView::kDefaultTopBackground);
    f.View().RequestRedraw();
    f.Paint();
    QVERIFY(SaveShadedImageToFile(f.View(), *settings, &f.widget, folder.filePath("plain.gif"), 3));
    // Still 1: only the earlier refusal has produced a box.
    QCOMPARE(answerer.texts.size(), 1);
    f.View().ToggleGradientBackground();
    f.Paint();
    // The gradient background gives one warning before the GIF is written.
    QVERIFY(SaveShadedImageToFile(f.View(), *settings, &f.widget, folder.filePath("gradient.gif"), 3));
    QCOMPARE(answerer.texts.size(), 2);
    QVERIFY(answerer.texts[1].startsWith("<h2><font color='maroon'>Shaded background gives poor results"));
    // A second GIF from the same gradient writes without a new warning.
    QVERIFY(SaveShadedImageToFile(f.View(), *settings, &f.widget, folder.filePath("again.gif"), 3));
    QCOMPARE(answerer.texts.size(), 2);
    QCOMPARE(QImageReader(folder.filePath("again.gif")).format(), QByteArray("gif"));

    // The type outlives the run.
    settings->Sync();
    settings = std::make_unique<utQSettingsStore>(iniPath);
    QCOMPARE(settings->ReadInt(kSaveImageSection, kImageTypeEntry, 0), 3);

    // A stale buffer writes nothing.
    f.View().RequestRedraw();
    QVERIFY(!SaveShadedImageToFile(f.View(), *settings, &f.widget, folder.filePath("stale.png"), 4));
    QVERIFY(!QFile::exists(folder.filePath("stale.png")));
}

void GraphicsViewWidgetTest::SaveDialogOpensAtTheTypeUsedLast()
{
    ViewFixture f;
    QTemporaryDir folder;
    utQSettingsStore settings(folder.filePath("settings.ini"));
    // Sets GIF as the type used last before the dialog first opens.
    settings.WriteInt(kSaveImageSection, kImageTypeEntry, 3);
    // A plain background, so that no GIF warning comes between.
    f.View().SetBackground(v3dGraphicsView::kDefaultTopBackground, v3dGraphicsView::kDefaultTopBackground);
    f.Paint();

    // Answers the dialog with a file name, in the filter given, if any; keeps the filter it opened with.
    const auto saveAs = [&](const QString& name, std::optional<int> filter) {
        QString openedWith;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                openedWith = dialog->selectedNameFilter();
                if (filter)
                    dialog->selectNameFilter(ShadedImageFilters()[*filter - 1]);
                dialog->selectFile(folder.filePath(name));
                static_cast<QDialog*>(dialog)->accept();
            }
        });
        answer.start(10);
        SaveShadedImageWithDialog(f.View(), settings, &f.widget);
        return openedWith;
    };

    // A name without an extension takes that of the type used last.
    QCOMPARE(saveAs("shot", std::nullopt), QString("GIF Image (*.gif)"));
    QCOMPARE(QImageReader(folder.filePath("shot.gif")).format(), QByteArray("gif"));
    QCOMPARE(settings.ReadInt(kSaveImageSection, kImageTypeEntry, 0), 3);

    // The filter chosen is remembered, and the dialog opens with it next time.
    QCOMPARE(saveAs("other.png", 4), QString("GIF Image (*.gif)"));
    QImageReader reader(folder.filePath("other.png"));
    QCOMPARE(reader.format(), QByteArray("png"));
    QCOMPARE(reader.size(), QSize(kWidth, kHeight));
    QCOMPARE(settings.ReadInt(kSaveImageSection, kImageTypeEntry, 0), 4);
    // The dialog now opens at PNG, but the ".bmp" in the name decides the format written.
    QCOMPARE(saveAs("third.bmp", std::nullopt), QString("PNG Image (*.png)"));
    QCOMPARE(QImageReader(folder.filePath("third.bmp")).format(), QByteArray("bmp"));
}

// QTEST_MAIN builds the QApplication that the widgets, timers and dialogs need, then runs the
// slots.
QTEST_MAIN(GraphicsViewWidgetTest)
#include "GraphicsViewWidgetTest.moc"
