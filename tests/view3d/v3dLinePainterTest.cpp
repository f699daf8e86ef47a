/*
 * Tests drawing with v3dLinePainter, which draws polylines, crosses and tool outlines through a
 * QPainter and places each world point with the view's WorldToPixel, together with the view's own
 * painting of the origin marker and the simulated tool. The fixture opens a 200 by 150 view, turns
 * it isometric and fills the image white, so counting the pixels of a colour shows exactly what
 * was drawn. Painting happens in an inner scope, so the QPainter is finished before the pixels are
 * read.
 */
#include "view3d/v3dLinePainter.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "v3dRenderTestSupport.hpp"
#include "view3d/v3dDrawOptions.hpp"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 150;
constexpr QRgb kWhite = 0xFFFFFFFF;

// A pixel read from an RGB32 image always has full alpha, so pen colours are compared with the
// alpha bits set.
QRgb Opaque(std::uint32_t colour) { return 0xFF000000 | colour; }

struct LinePainter : v3dRenderFixture, testing::Test {
    QImage window{kWidth, kHeight, QImage::Format_RGB32};

    LinePainter()
    {
        Open(kWidth, kHeight);
        view.ViewIsometric();
        window.fill(Qt::white);
    }
    int CountOf(QRgb colour) const
    {
        int count = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                count += window.pixel(x, y) == colour;
        return count;
    }
};

TEST_F(LinePainter, PolylineJoinsThePixelsOfItsPoints)
{
    const utVector3D points[] = {{-30, -20, 0}, {25, -10, 5}, {10, 35, -10}};
    {
        QPainter painter(&window);
        v3dLinePainter lines(view, painter);
        EXPECT_EQ(lines.PenColour(), v3dLinePainter::kDefaultPen);
        lines.SetPenColour(0x0000B4);
        lines.DrawPolyline(points);
        // A span of one point gives no segment, so nothing more is drawn.
        lines.DrawPolyline(std::span(points, 1)); // a single point draws nothing
    }
    for (const utVector3D& point : points)
        EXPECT_EQ(window.pixel(view.WorldToPixel(point)), Opaque(0x0000B4));
    // Only the pen's colour was drawn, and only along the lines.
    const QPoint a = view.WorldToPixel(points[0]);
    const QPoint b = view.WorldToPixel(points[1]);
    const QPoint c = view.WorldToPixel(points[2]);
    // A one-pixel line over a segment of n steps, measured along its longer axis, lights n + 1
    // pixels, and the two segments share b, so the total is the sum of the steps plus one at most.
    const int longest = std::max(std::abs(a.x() - b.x()), std::abs(a.y() - b.y())) +
        std::max(std::abs(b.x() - c.x()), std::abs(b.y() - c.y()));
    EXPECT_EQ(CountOf(Opaque(0x0000B4)) + CountOf(kWhite), kWidth * kHeight);
    EXPECT_GE(CountOf(Opaque(0x0000B4)), longest);
    EXPECT_LE(CountOf(Opaque(0x0000B4)), longest + 1);
}

TEST_F(LinePainter, CrossesHaveArmsOfTheHalfSize)
{
    const utVector3D point{5, 5, 0};
    {
        QPainter painter(&window);
        // A half size of 2 gives arms reaching two pixels each way; the two arms share the centre,
        // so 5 + 5 - 1 = 9 pixels.
        v3dLinePainter(view, painter).DrawCrosses(std::span(&point, 1), 2);
    }
    const QPoint p = view.WorldToPixel(point);
    const QRgb pen = Opaque(v3dLinePainter::kDefaultPen);
    for (int d = -2; d <= 2; ++d) {
        EXPECT_EQ(window.pixel(p + QPoint(d, 0)), pen) << d;
        EXPECT_EQ(window.pixel(p + QPoint(0, d)), pen) << d;
    }
    EXPECT_EQ(window.pixel(p + QPoint(1, 1)), kWhite);
    EXPECT_EQ(window.pixel(p + QPoint(3, 0)), kWhite);
    EXPECT_EQ(CountOf(pen), 9);
}

TEST_F(LinePainter, ToolOutlineIsGreyAndAnswersItsPixels)
{
    const utVector3D outline[] = {{-3, 0, 6}, {0, 0, 0}, {3, 0, 6}};
    const utVector3D offset{20, 10, 0};
    QRect covered;
    {
        QPainter painter(&window);
        v3dLinePainter lines(view, painter);
        // The returned rectangle covers the outline's pixels, and the pen reverts to the default
        // afterwards, so the outline's grey does not leak into later drawing.
        covered = lines.DrawToolOutline(outline, offset);
        EXPECT_EQ(lines.PenColour(), v3dLinePainter::kDefaultPen);
    }
    QRect expected;
    for (const utVector3D& point : outline)
        expected |= QRect(view.WorldToPixel(point + offset), QSize(1, 1));
    EXPECT_EQ(covered, expected);
    EXPECT_EQ(window.pixel(view.WorldToPixel(offset)), Opaque(v3dLinePainter::kToolOutlinePen));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (!covered.contains(x, y)) {
                ASSERT_EQ(window.pixel(x, y), kWhite);
            }
        }
}

TEST_F(LinePainter, OriginMarkerFollowsTheJobUnitsInThePaint)
{
    options.drawOrigin = true;
    // Looking down Z, the X and Y arrows lie flat in the image.
    view.ViewDownZ();
    // The units of the job's block as they are at each paint, switched while the view stays open.
    mcMaterialBlock material;
    view.SetMaterial(material);
    struct Case {
        bool inMM;
        double tip;
    };
    // The third case goes back to millimetres, so a tip length kept from an earlier paint would
    // fail here.
    for (const Case& c : {Case{true, 15.75}, Case{false, 0.525}, Case{true, 15.75}}) {
        material.SetUnits(c.inMM, true);
        window = view.PaintImage();
        const QRgb pen = Opaque(v3dLinePainter::kDefaultPen);
        // Seen from above, the arrows point along X and Y.
        EXPECT_EQ(window.pixel(view.WorldToPixel({c.tip, 0, 0})), pen) << c.inMM;
        EXPECT_EQ(window.pixel(view.WorldToPixel({0, c.tip, 0})), pen) << c.inMM;
        // Two pixels past the X arrow's tip stays white, so the arrow stops at its tip.
        const QPoint beyond = view.WorldToPixel({c.tip, 0, 0}) + QPoint(2, 0);
        EXPECT_EQ(window.pixel(beyond), kWhite) << c.inMM;
    }
    options.drawOrigin = false;
    window = view.PaintImage();
    // With the marker off and the scene empty, every pixel is white.
    EXPECT_EQ(CountOf(kWhite), kWidth * kHeight);
}

TEST_F(LinePainter, SimulatedToolIsPaintedUntilClearedAndItsPixelsRepainted)
{
    std::vector<QRect> repainted;
    view.SetRectRepaintHandler([&](const QRect& rect) { repainted.push_back(rect); });
    const std::vector<utVector3D> outline{{-3, 0, 6}, {0, 0, 0}, {3, 0, 6}};
    const utVector3D first{10, 0, 0};
    const utVector3D second{-20, 5, 0};
    view.SetToolOutline(outline, first);
    window = view.PaintImage();
    EXPECT_EQ(window.pixel(view.WorldToPixel(first)), Opaque(v3dLinePainter::kToolOutlinePen));

    // Moving the tool erases it from its old place, and the repaint rectangle covers both the old
    // and the new position.
    view.SetToolOutline(outline, second);
    window = view.PaintImage();
    EXPECT_EQ(window.pixel(view.WorldToPixel(first)), kWhite);
    EXPECT_EQ(window.pixel(view.WorldToPixel(second)), Opaque(v3dLinePainter::kToolOutlinePen));
    ASSERT_EQ(repainted.size(), 2u);
    EXPECT_TRUE(repainted[1].contains(view.WorldToPixel(first)));
    EXPECT_TRUE(repainted[1].contains(view.WorldToPixel(second)));

    // Clearing asks for one more repaint, over the place where the tool was last drawn.
    view.ClearToolOutline();
    window = view.PaintImage();
    EXPECT_EQ(CountOf(kWhite), kWidth * kHeight);
    ASSERT_EQ(repainted.size(), 3u);
    EXPECT_TRUE(repainted[2].contains(view.WorldToPixel(second)));
}

} // namespace
