/*
 * Tests how toolpath moves are painted into the view. Each move kind gets its own colour, with
 * rapid, plunge and retract moves switched by the draw options, and finished feed runs can be
 * marked with crosses. Composite toolpaths are drawn through their children. The ToolpathDrawing
 * fixture puts a v3dToolpathItem over an empty toolpath into the scene and opens a 240 x 180
 * isometric view; each test then sets moves and paints. The last test draws into a device that
 * only counts segments, to show that drawing cost follows what is visible rather than the number
 * of moves.
 */
#include "view3d/v3dToolpathDrawing.hpp"
#include "machining/mcCompositeToolpath.hpp"
#include "machining/mcToolpath.hpp"
#include "v3dRenderTestSupport.hpp"
#include "view3d/v3dDrawOptions.hpp"
#include "view3d/v3dLinePainter.hpp"
#include "view3d/v3dToolpathItem.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <vector>

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 180;
constexpr QRgb kWhite = 0xFFFFFFFF;

// Each Move holds only its end; its start is the end of the move before it, and the first move
// starts at the origin.
struct Move {
    std::int32_t kind;
    mcPoint3F end;
};

// A move list whose records run from the previous end to their own end.
mcMoveList MakeMoves(const std::vector<Move>& moves)
{
    // The same writing pass runs twice. The first pass only counts bytes, and the second fills a
    // buffer of exactly that size.
    const auto write = [&](mcMoveWriter& writer) {
        mcPoint3F at{};
        for (const Move& move : moves) {
            writer.Write(move.kind, at, move.end);
            at = move.end;
        }
    };
    mcMoveWriter counter;
    write(counter);
    std::vector<std::uint8_t> bytes(counter.ByteCount());
    mcMoveWriter filler(bytes);
    write(filler);
    return *mcMoveList::FromBytes(std::move(bytes));
}

// Sets alpha to 0xFF so colours compare equal to QImage::pixel values; for example, 0x00FF00
// becomes 0xFF00FF00.
QRgb Opaque(std::uint32_t colour) { return 0xFF000000 | colour; }

constexpr mcPoint3F kSafe{0, 0, 10};
// kAbove lies above kStart and kLift lies above kEnd, so plunges and retracts are vertical.
constexpr mcPoint3F kAbove{-30, -20, 10};
constexpr mcPoint3F kStart{-30, -20, -1};
constexpr mcPoint3F kMiddle{0, 25, -2};
constexpr mcPoint3F kEnd{30, -20, -1};
constexpr mcPoint3F kLift{30, -20, 10};

struct ToolpathDrawing : v3dRenderFixture, testing::Test {
    mcToolpath toolpath;
    v3dToolpathItem item{toolpath};

    ToolpathDrawing()
    {
        scene.Add(item, false);
        Open(kWidth, kHeight);
        view.ViewIsometric();
    }
    // Maps a world point to the pixel the view projects it onto, and reads that pixel.
    QRgb At(const QImage& image, const mcPoint3F& p) const { return image.pixel(view.WorldToPixel({p.x, p.y, p.z})); }
    static int CountOf(const QImage& image, std::uint32_t colour)
    {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) == Opaque(colour);
        return count;
    }
};

TEST_F(ToolpathDrawing, MovesAreDrawnInTheirColoursAsTheOptionsAllow)
{
    toolpath.SetMoves(MakeMoves({{mcMoveRecord::kToolpathStart, kSafe},
                                 {mcMoveRecord::kRapid, kAbove},
                                 {mcMoveRecord::kContourStart, kAbove},
                                 {mcMoveRecord::kPlunge, kStart},
                                 {mcMoveRecord::kFeed, kMiddle},
                                 {mcMoveRecord::kFeed, kEnd},
                                 {mcMoveRecord::kContourEnd, kEnd},
                                 {mcMoveRecord::kRetract, kLift},
                                 {mcMoveRecord::kToolpathEnd, kLift}}));
    const QImage all = view.PaintImage();
    EXPECT_EQ(At(all, kMiddle), Opaque(v3dToolpathDrawing::kFeedColour));
    EXPECT_EQ(At(all, kStart), Opaque(v3dToolpathDrawing::kFeedColour)); // the run begins where the plunge ends
    EXPECT_GT(CountOf(all, v3dToolpathDrawing::kRapidColour), 0);
    EXPECT_GT(CountOf(all, v3dToolpathDrawing::kPlungeColour), 0);
    EXPECT_GT(CountOf(all, v3dToolpathDrawing::kRetractColour), 0);

    struct Case {
        bool* option;
        std::uint32_t colour;
    };
    // Each option is turned off in turn and then restored, so each case sees the other two kinds
    // drawn. Feed moves must stay visible throughout.
    for (const Case& c : {Case{&options.drawRapidMoves, v3dToolpathDrawing::kRapidColour},
                          Case{&options.drawPlungeMoves, v3dToolpathDrawing::kPlungeColour},
                          Case{&options.drawRetractMoves, v3dToolpathDrawing::kRetractColour}}) {
        *c.option = false;
        // The redraw request makes the next paint render again with the changed option.
        view.RequestRedraw();
        const QImage without = view.PaintImage();
        EXPECT_EQ(CountOf(without, c.colour), 0) << std::hex << c.colour;
        EXPECT_EQ(At(without, kMiddle), Opaque(v3dToolpathDrawing::kFeedColour));
        *c.option = true;
    }

    item.SetShowMoves(false);
    const QImage hidden = view.PaintImage();
    // With moves hidden, every pixel is the white background.
    EXPECT_EQ(CountOf(hidden, 0xFFFFFF), kWidth * kHeight);
}

TEST_F(ToolpathDrawing, LastFeedRunIsDrawnAtTheEndMarker)
{
    toolpath.SetMoves(MakeMoves({{mcMoveRecord::kToolpathStart, kStart},
                                 {mcMoveRecord::kFeed, kMiddle},
                                 {mcMoveRecord::kFeed, kEnd},
                                 {mcMoveRecord::kToolpathEnd, kEnd}}));
    const QImage image = view.PaintImage();
    for (const mcPoint3F& p : {kStart, kMiddle, kEnd})
        EXPECT_EQ(At(image, p), Opaque(v3dToolpathDrawing::kFeedColour));
}

TEST_F(ToolpathDrawing, CutBandMarksTheFeedPointsOfFinishedRuns)
{
    item.SetShowMoves(false);
    item.SetShowFeedPoints(true);
    const mcPoint3F late{10, 40, -1};
    toolpath.SetMoves(MakeMoves({{mcMoveRecord::kToolpathStart, kStart},
                                 {mcMoveRecord::kFeed, kMiddle},
                                 {mcMoveRecord::kFeed, kEnd},
                                 {mcMoveRecord::kRetract, kLift},
                                 {mcMoveRecord::kRapid, kAbove},
                                 {mcMoveRecord::kPlunge, kStart},
                                 {mcMoveRecord::kFeed, late},
                                 {mcMoveRecord::kToolpathEnd, late}}));
    const QImage image = view.PaintImage();
    for (const mcPoint3F& p : {kStart, kMiddle, kEnd}) {
        const QPoint centre = view.WorldToPixel({p.x, p.y, p.z});
        // Each cross has arms reaching 2 pixels from its centre; the diagonal pixel at (2, 2)
        // stays white.
        for (const QPoint& arm : {QPoint(-2, 0), QPoint(2, 0), QPoint(0, -2), QPoint(0, 2)})
            EXPECT_EQ(image.pixel(centre + arm), Opaque(v3dToolpathDrawing::kFeedColour));
        EXPECT_EQ(image.pixel(centre + QPoint(2, 2)), kWhite);
    }
    // The last run ends at the end marker, not at a retract: it gets no crosses.
    EXPECT_EQ(At(image, late), kWhite);
    // Three crosses of 9 pixels each (the centre plus two pixels on each of four arms) make 27.
    EXPECT_EQ(CountOf(image, v3dToolpathDrawing::kFeedColour), 3 * 9);
}

TEST_F(ToolpathDrawing, CompositeDrawsItsChildren)
{
    // The plain item is removed, so only the composite's children can colour the image.
    scene.Remove(item, false);
    mcCompositeToolpath composite;
    for (const auto& [from, to] : {std::pair{kStart, kMiddle}, std::pair{kMiddle, kEnd}}) {
        auto child = std::make_unique<mcToolpath>();
        child->SetMoves(MakeMoves(
            {{mcMoveRecord::kToolpathStart, from}, {mcMoveRecord::kFeed, to}, {mcMoveRecord::kToolpathEnd, to}}));
        composite.AddChild(std::move(child));
    }
    v3dToolpathItem compositeItem(composite);
    scene.Add(compositeItem, false);
    const QImage image = view.PaintImage();
    for (const mcPoint3F& p : {kStart, kMiddle, kEnd})
        EXPECT_EQ(At(image, p), Opaque(v3dToolpathDrawing::kFeedColour));
}

} // namespace

namespace {

// A paint device that draws nothing and counts the line segments and crosses it is asked to draw.
class CountingEngine final : public QPaintEngine {
public:
    // The engine accepts every call and draws nothing; only line and polygon calls are counted.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    Type type() const override { return User; }
    void drawLines(const QLine* lines, int count) override { segments += count; (void)lines; }
    void drawLines(const QLineF*, int count) override { segments += count; }
    // A polyline of n points has n - 1 segments, so 5 points count as 4.
    void drawPolygon(const QPoint*, int count, PolygonDrawMode) override { segments += count - 1; }
    void drawPolygon(const QPointF*, int count, PolygonDrawMode) override { segments += count - 1; }
    long long segments = 0;
};

class CountingDevice final : public QPaintDevice {
public:
    CountingDevice(int width, int height) : m_width(width), m_height(height) {}
    // The engine is mutable because paintEngine is const.
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable CountingEngine engine;

protected:
    // Reports the given size, 96 dpi and a pixel ratio of 1, so painter coordinates match the
    // view's pixels one to one.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_width;
        case PdmHeight: return m_height;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return 1;
        }
    }

private:
    int m_width;
    int m_height;
};

} // namespace

TEST_F(ToolpathDrawing, ManyLongMovesCostWhatShowsInTheWindowNotTheirNumber)
{
    // Back and forth across the window, then far to its left where nothing shows.
    const mcPoint3F farA{-5000, -20, -1};
    const mcPoint3F farB{-5000, 3000, -1};
    // Each loop adds 100000 feed moves, so a cost that grew with the number of moves would exceed
    // the bound below by far.
    constexpr int kTrips = 50000;
    std::vector<Move> moves{{mcMoveRecord::kToolpathStart, kStart}};
    for (int i = 0; i < kTrips; ++i) {
        moves.push_back({mcMoveRecord::kFeed, kEnd});
        moves.push_back({mcMoveRecord::kFeed, kStart});
    }
    moves.push_back({mcMoveRecord::kRapid, farA});
    for (int i = 0; i < kTrips; ++i) {
        moves.push_back({mcMoveRecord::kFeed, farB});
        moves.push_back({mcMoveRecord::kFeed, farA});
    }
    const mcPoint3F lifted{farA.x, farA.y, 10};
    moves.push_back({mcMoveRecord::kRetract, lifted});
    moves.push_back({mcMoveRecord::kToolpathEnd, lifted});
    toolpath.SetMoves(MakeMoves(moves));
    item.SetShowFeedPoints(true);
    // This check confirms that the far moves really project outside the window, on its left.
    ASSERT_LT(view.WorldToPixel({farB.x, farB.y, farB.z}).x(), 0);

    CountingDevice device(kWidth, kHeight);
    {
        QPainter painter(&device);
        v3dLinePainter lines(view, painter);
        // Painting goes straight to the counting device, so the count is exactly the segments the
        // drawing code asks for.
        v3dToolpathDrawing::DrawMoves(toolpath.Moves(), lines, options);
        v3dToolpathDrawing::DrawFeedPoints(toolpath.Moves(), lines);
    }
    // There and back once and the rapid out of the window; a cross of five segments at each of the
    // two pixels the feed points in the window fall on.
    EXPECT_LE(device.engine.segments, 3 + 2 * 5);

    // What shows is what the moves draw one by one.
    const QImage many = view.PaintImage();
    // The same path made of single trips must paint the identical image.
    toolpath.SetMoves(MakeMoves({{mcMoveRecord::kToolpathStart, kStart},
                                 {mcMoveRecord::kFeed, kEnd},
                                 {mcMoveRecord::kFeed, kStart},
                                 {mcMoveRecord::kRapid, farA},
                                 {mcMoveRecord::kFeed, farB},
                                 {mcMoveRecord::kFeed, farA},
                                 {mcMoveRecord::kRetract, lifted},
                                 {mcMoveRecord::kToolpathEnd, lifted}}));
    // Many repeated trips paint exactly what a single trip paints.
    EXPECT_EQ(view.PaintImage(), many);
}
