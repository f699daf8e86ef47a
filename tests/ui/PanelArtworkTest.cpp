/*
 * Checks the program's artwork and the panel widgets that show it: toolbar icons grey until
 * hovered, every SVG resource parses with its expected default size and draws something, and the
 * colour-pick cursor's hot spot sits on its tip. Further tests cover panel dialogs that turn Enter
 * and Escape into OnOK and OnCancel, pictures addressed by control id, the panel background
 * colour, and the centred logo in the MDI work area. Most checks grab a widget or render an image
 * and compare it through two helpers: DrawnArea bounds the pixels differing from a background, and
 * HasColour says whether any pixel is far from grey.
 */
#include "ui/QuillonMdiClient.hpp"
#include "ui/uiArtwork.hpp"
#include "ui/uiPanelDialog.hpp"
#include "ui/uiToolbarIcon.hpp"

#include <QDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A form that counts what Enter and Escape asked of it.
class CountingPanel final : public uiPanelDialog {
public:
    // Return and Enter each add to oks and Escape adds to cancels, so the key test expects 2 and
    // 1.
    int oks = 0;
    int cancels = 0;

protected:
    void OnOK() override { ++oks; }
    void OnCancel() override { ++cancels; }
};

// The bounding box of the pixels that differ from the background.
QRect DrawnArea(const QImage& image, QRgb background)
{
    // A default QRect is null, and uniting a null rect with another gives the other, so an image
    // that is all background returns an invalid rect, which the tests read as nothing drawn.
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                area |= QRect(x, y, 1, 1);
    return area;
}

// True when any pixel's red or green differs from its blue by more than 40; alpha is ignored, and
// a pure grey pixel has equal channels and never counts.
bool HasColour(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // For the artwork blue qRgb(47, 127, 224), |47 - 224| = 177 exceeds 40, so the pixel
            // counts as colour, while 137, 137, 137 gives 0 on both tests.
            if (qAbs(qRed(pixel) - qBlue(pixel)) > 40 || qAbs(qGreen(pixel) - qBlue(pixel)) > 40)
                return true;
        }
    return false;
}

} // namespace

class PanelArtworkTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before every test function, so the resource paths used below resolve.
    void initTestCase() { uiArtwork::LoadResources(); }
    void greyImage_data();
    void greyImage();
    void toolbarIconIsGreyUntilHovered();
    void artworkResources_data();
    void artworkResources();
    void colourPickCursorPointsWithItsTip();
    void enterAndEscapeNeverCloseAPanel();
    void picturesByControlId();
    void panelBackgroundColour();
    void workAreaLogoIsCentred_data();
    void workAreaLogoIsCentred();
    void workAreaRefusesAnUnreadablePicture();
};

void PanelArtworkTest::greyImage_data()
{
    // Each row pairs an opaque colour with the grey level GreyToolbarImage must give it; mid grey
    // 128 maps to 137, so the output is lighter than a plain channel average.
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<int>("grey");

    QTest::newRow("white") << qRgb(255, 255, 255) << 255;
    QTest::newRow("black") << qRgb(0, 0, 0) << 0;
    QTest::newRow("red") << qRgb(255, 0, 0) << 86;
    QTest::newRow("green") << qRgb(0, 255, 0) << 157;
    QTest::newRow("blue") << qRgb(0, 0, 255) << 36;
    QTest::newRow("mid grey is lightened") << qRgb(128, 128, 128) << 137;
    QTest::newRow("artwork blue") << qRgb(47, 127, 224) << 123;
    QTest::newRow("artwork amber") << qRgb(242, 163, 58) << 181;
}

void PanelArtworkTest::greyImage()
{
    QFETCH(QRgb, colour);
    QFETCH(int, grey);

    // Top-left is the background; a second background pixel elsewhere stays as it is, and the
    // alpha of a half-covered pixel is kept.
    const QRgb background = qRgb(255, 0, 255);
    // Four pixels: background, the opaque colour, background again, and the colour at half alpha.
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, background);
    image.setPixel(1, 0, colour);
    image.setPixel(2, 0, background);
    image.setPixel(3, 0, qRgba(qRed(colour), qGreen(colour), qBlue(colour), 128));

    const QImage result = GreyToolbarImage(image);
    QCOMPARE(result.pixel(0, 0), background);
    QCOMPARE(result.pixel(1, 0), qRgb(grey, grey, grey));
    QCOMPARE(result.pixel(2, 0), background);
    // The half-covered pixel gets the same grey as the opaque one but keeps alpha 128.
    QCOMPARE(result.pixel(3, 0), qRgba(grey, grey, grey, 128));
}

void PanelArtworkTest::toolbarIconIsGreyUntilHovered()
{
    // The Normal mode of the icon must be grey and its Active mode coloured; the toolbar part then
    // checks that hovering switches between them.
    const QIcon icon = ToolbarIcon(QString::fromLatin1(uiArtwork::kViewIsometric), uiArtwork::kViewIconSize);
    QVERIFY(!HasColour(icon.pixmap(uiArtwork::kViewIconSize, QIcon::Normal).toImage()));
    QVERIFY(HasColour(icon.pixmap(uiArtwork::kViewIconSize, QIcon::Active).toImage()));

    // A toolbar's buttons show the active image while the pointer is over them.
    QToolBar toolbar;
    toolbar.setIconSize(uiArtwork::kViewIconSize);
    QAction* action = toolbar.addAction(icon, QStringLiteral("View Isometric"));
    toolbar.move(400, 400); // away from the pointer
    toolbar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toolbar));
    auto* button = qobject_cast<QToolButton*>(toolbar.widgetForAction(action));
    // The hover switch is checked on a toolbar button with autoRaise set, so the test requires it.
    QVERIFY(button && button->autoRaise());
    QVERIFY(!HasColour(button->grab().toImage()));
    QTest::mouseMove(button);
    // Hover state arrives through queued events, so the check retries until the button reports the
    // pointer over it.
    QTRY_VERIFY(button->underMouse());
    QVERIFY(HasColour(button->grab().toImage()));
}

void PanelArtworkTest::artworkResources_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");

    // The application icon must have a 256 by 256 default size; the other rows use the size
    // constant that goes with each group.
    QTest::newRow("application icon") << uiArtwork::kAppIcon << QSize(256, 256);
    QTest::newRow("logo") << uiArtwork::kLogo << uiArtwork::kLogoSize;
    for (const char* step : {uiArtwork::kStepOpenImage, uiArtwork::kStepMaterialSize,
                             uiArtwork::kStepCuttingParameters, uiArtwork::kStepPreviewSave})
        QTest::newRow(step) << step << uiArtwork::kStepIconSize;
    for (const char* view : {uiArtwork::kViewDownZ, uiArtwork::kViewIsometric, uiArtwork::kZoomToFit})
        QTest::newRow(view) << view << uiArtwork::kViewIconSize;
    for (const char* diagram : {uiArtwork::kZZeroTop, uiArtwork::kZZeroBottom})
        QTest::newRow(diagram) << diagram << uiArtwork::kMaterialDiagramSize;
    for (const char* tool : {uiArtwork::kToolVBit, uiArtwork::kToolEngraving, uiArtwork::kToolBallNose,
                             uiArtwork::kToolEndMill})
        QTest::newRow(tool) << tool << uiArtwork::kToolPictureSize;
    for (const char* icon : {uiArtwork::kFillOn, uiArtwork::kFillOff, uiArtwork::kAnimateOn, uiArtwork::kAnimateOff,
                             uiArtwork::kPlainMaterial, uiArtwork::kPreviewToolpath, uiArtwork::kPreviewAll,
                             uiArtwork::kDeleteWaste, uiArtwork::kResetPreview, uiArtwork::kSaveImage})
        QTest::newRow(icon) << icon << uiArtwork::kPreviewIconSize;
    QTest::newRow("colour-pick cursor") << uiArtwork::kColourPickCursor << QSize(32, 32);
}

void PanelArtworkTest::artworkResources()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);

    // An invalid renderer means the resource path is wrong or the SVG fails to parse; defaultSize
    // comes from the SVG's own width and height.
    QSvgRenderer renderer(file);
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.defaultSize(), size);
    const QImage image = RenderSvg(file, size);
    // Rendered onto transparency, a valid drawn area proves the picture is not empty.
    QVERIFY(DrawnArea(image, qRgba(0, 0, 0, 0)).isValid());
}

void PanelArtworkTest::colourPickCursorPointsWithItsTip()
{
    const QCursor cursor = uiArtwork::ColourPickCursor();
    QCOMPARE(cursor.shape(), Qt::BitmapCursor);
    const QImage image = cursor.pixmap().toImage();
    QCOMPARE(image.size(), QSize(32, 32));
    // The hot spot at (2, 30) in a 32 by 32 image lies near the lower-left corner.
    QCOMPARE(cursor.hotSpot(), QPoint(2, 30));
    // The hot spot pixel itself must be painted, not transparent.
    QVERIFY(qAlpha(image.pixel(cursor.hotSpot())) > 0);
    // The tip is the drawing's lowest, leftmost point.
    const QRect drawn = DrawnArea(image, qRgba(0, 0, 0, 0));
    // drawn.bottom() is the last painted row, so both edges of the drawing must lie within one
    // pixel of the hot spot.
    QVERIFY(qAbs(drawn.left() - cursor.hotSpot().x()) <= 1);
    QVERIFY(qAbs(drawn.bottom() - cursor.hotSpot().y()) <= 1);
}

void PanelArtworkTest::enterAndEscapeNeverCloseAPanel()
{
    // The panel sits in a dialog with a default button, which Enter would otherwise press and
    // Escape would otherwise close.
    QDialog host;
    // The layout reparents the panel and button to host, which then deletes them.
    auto* panel = new CountingPanel;
    auto* edit = new QLineEdit(panel);
    auto* okButton = new QPushButton(QStringLiteral("OK"));
    // As default button it would accept the dialog on Enter unless the panel takes the key first.
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, &host, &QDialog::accept);
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(panel);
    layout->addWidget(okButton);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    edit->setFocus();

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(edit, key);
        QVERIFY(host.isVisible());
        QVERIFY(panel->isVisible());
        // The result stays Rejected because accept is never reached through the default button.
        QCOMPARE(host.result(), int(QDialog::Rejected));
    }
    QCOMPARE(panel->oks, 2);
    QCOMPARE(panel->cancels, 1);

    // Other keys still reach the edit.
    QTest::keyClicks(edit, QStringLiteral("0.75"));
    // Only Enter, Return and Escape are taken; digits and the point still reach the edit.
    QCOMPARE(edit->text(), QStringLiteral("0.75"));
}

void PanelArtworkTest::picturesByControlId()
{
    // Ids are plain ints; 99 is never added and tests the unknown-id paths.
    constexpr int kTop = 208;
    constexpr int kBottom = 209;
    constexpr int kMissing = 210;
    const QRgb background = qRgb(0xdd, 0xe6, 0xf2);
    const QRect place(QPoint(20, 10), uiArtwork::kMaterialDiagramSize);

    uiPanelDialog panel;
    panel.resize(300, 200);
    panel.SetBackgroundColour(QColor(background));
    // The fourth argument is the starting visibility: the later SetPictureVisible calls return
    // true for kTop and kMissing and false for kBottom, which is the state before each call.
    panel.AddPicture(kTop, QString::fromLatin1(uiArtwork::kZZeroTop), place, true);
    panel.AddPicture(kBottom, QString::fromLatin1(uiArtwork::kZZeroBottom), place, false);
    // This picture is added visible, yet its file cannot be read, so it draws nothing.
    panel.AddPicture(kMissing, QStringLiteral(":/lumora/no-such-picture.svg"), QRect(150, 100, 40, 40), true);

    // SetBackgroundColour above makes the panel paint exactly the colour DrawnArea compares with.
    const auto drawn = [&] { return DrawnArea(panel.grab().toImage(), background); };
    const QRect shown = drawn();
    QVERIFY(place.contains(shown));
    // More than half the place's width is drawn, so the picture is scaled to its place rather than
    // drawn tiny.
    QVERIFY(shown.width() > place.width() / 2);

    // Swap the pictures as the Z-zero choice does: the other one is drawn in the same place.
    const QImage top = panel.grab().toImage();
    QCOMPARE(panel.SetPictureVisible(kTop, false, true), true);
    // SetPictureVisible returns the visibility before the call: kTop was shown, kBottom hidden.
    QCOMPARE(panel.SetPictureVisible(kBottom, true, true), false);
    const QImage bottom = panel.grab().toImage();
    QVERIFY(place.contains(drawn()));
    QVERIFY(top != bottom);

    const QRect beforeMove = drawn();
    // MovePicture shifts by the given offset: from (20, 10) the drawing moves exactly 100 and 50,
    // not to (100, 50).
    QVERIFY(panel.MovePicture(kBottom, 100, 50));
    QCOMPARE(drawn(), beforeMove.translated(100, 50));
    // An unknown id is refused.
    QVERIFY(!panel.MovePicture(99, 1, 1));

    panel.SetPictureVisible(kBottom, false, true);
    QVERIFY(!drawn().isValid()); // the picture without an image draws nothing
    QCOMPARE(panel.SetPictureVisible(kMissing, false, true), true);
    // For an unknown id the call returns false.
    QCOMPARE(panel.SetPictureVisible(99, true, true), false);
    QVERIFY(!drawn().isValid());
}

void PanelArtworkTest::panelBackgroundColour()
{
    // Labels and radio buttons show the host's colour through; edits keep their own.
    QWidget host;
    // The host must fill its own background for its colour to show through the panel.
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, QColor(0x20, 0x40, 0x60));
    host.setPalette(palette);
    host.resize(200, 100);
    uiPanelDialog panel(&host);
    panel.setGeometry(0, 0, 200, 100);
    auto* edit = new QLineEdit(&panel);
    edit->setGeometry(10, 60, 100, 24);

    // Before a colour is set, the panel paints nothing of its own at (150, 20) and the host's
    // colour shows.
    QCOMPARE(host.grab().toImage().pixel(150, 20), qRgb(0x20, 0x40, 0x60));
    panel.SetBackgroundColour(QColor(0xe4, 0xee, 0xfa));
    const QImage image = host.grab().toImage();
    QCOMPARE(image.pixel(150, 20), qRgb(0xe4, 0xee, 0xfa));
    // (60, 72) lies inside the edit's rect (10..109, 60..83), which keeps its Base colour.
    QCOMPARE(image.pixel(60, 72), edit->palette().color(QPalette::Base).rgb());
}

void PanelArtworkTest::workAreaLogoIsCentred_data()
{
    // The odd sizes check the integer halving of the offset; the small client gives a negative
    // offset, so the logo is clipped on each side.
    QTest::addColumn<QSize>("client");

    QTest::newRow("roomy") << QSize(700, 500);
    QTest::newRow("odd sizes") << QSize(601, 333);
    QTest::newRow("narrower than the logo: centred and clipped") << QSize(300, 200);
}

void PanelArtworkTest::workAreaLogoIsCentred()
{
    QFETCH(QSize, client);

    QuillonMdiClient area;
    QVERIFY(area.SetBackgroundPicture(QString::fromLatin1(uiArtwork::kLogo), uiArtwork::kLogoSize));
    // Adding the frame's extra size makes the viewport exactly client, which the next check
    // confirms.
    area.resize(client + (area.size() - area.viewport()->size()));
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QCOMPARE(area.viewport()->size(), client);

    const QImage view = area.viewport()->grab().toImage();
    // The top-left pixel is taken as background, so the logo must not reach that corner.
    const QRgb background = view.pixel(0, 0);
    // The logo's own drawn area, from a render onto transparency (0).
    const QRect logo = DrawnArea(RenderSvg(QString::fromLatin1(uiArtwork::kLogo), uiArtwork::kLogoSize), 0);
    // C++ integer division truncates toward zero, so for odd or negative differences the offset is
    // rounded toward zero.
    const QPoint offset((client.width() - uiArtwork::kLogoSize.width()) / 2,
                        (client.height() - uiArtwork::kLogoSize.height()) / 2);
    // Intersecting with the viewport rect accounts for clipping when the client is smaller than
    // the logo.
    QCOMPARE(DrawnArea(view, background), logo.translated(offset) & QRect(QPoint(0, 0), client));
}

void PanelArtworkTest::workAreaRefusesAnUnreadablePicture()
{
    QuillonMdiClient area;
    // A picture that cannot be read is refused, and a valid one is still accepted afterwards.
    QVERIFY(!area.SetBackgroundPicture(QStringLiteral(":/lumora/no-such-logo.svg"), uiArtwork::kLogoSize));
    QVERIFY(area.SetBackgroundPicture(QString::fromLatin1(uiArtwork::kLogo), uiArtwork::kLogoSize));
}

QTEST_MAIN(PanelArtworkTest)
#include "PanelArtworkTest.moc"
