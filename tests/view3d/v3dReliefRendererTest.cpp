/*
 * Checks the shaded relief rendering of v3dGraphicsView pixel by pixel against colours worked out
 * in the test: lit flat cells, the background gradient, inlay and texture colours, cut-through and
 * transparent cells, drag rendering, serial against parallel work, region renders, painting and
 * picking. Each test starts with a flat 100 by 100 cell relief, adds it to the scene and opens a
 * window fitted from above. It then changes cells, colours or the view, renders, and reads window
 * pixels through the fixture.
 */
#include "relief/ConvertPictureToRelief.hpp"
#include "relief/Picture.hpp"
#include "v3dRenderTestSupport.hpp"
#include "view3d/v3dPixelBuffer.hpp"

#include <gtest/gtest.h>

#include <QPainter>

#include <tbb/task_arena.h>

#include <cmath>
#include <filesystem>

namespace {

// A 120 by 90 window over a relief of one unit per cell.
constexpr int kWidth = 120;
constexpr int kHeight = 90;
constexpr float kSize = 100.0f;
constexpr int kCells = 100;

// One channel of a lit colour: c * (ambient + kd * L.N) + ks * (H.N)^7 * 140, capped at 254.
struct Lighting {
    double ambient;
    double kd;
    double ks;
};
// Surface cells use the first set; carved cells shown in the inlay colour use the second.
constexpr Lighting kSurfaceLighting{0.4, 0.55, 0.6};
constexpr Lighting kInlayLighting{0.3, 0.7, 0.8};

// The colour of a flat, upward-facing cell of the relief seen from straight above: the light stands
// above the corner (minX, maxY) at the height of the box's largest extent.
std::uint32_t ExpectedFlatColour(const utBox3D& box, std::uint32_t colour, const Lighting& lighting)
{
    // For the 100 by 100 relief the light direction from the centre is about (-50, 50, 100), so
    // toLight.z is near 0.82 and halfway.z near 0.95, and the highlight adds about 60 per channel;
    // black then comes out near 60, and white would pass 254 and is capped.
    const utVector3D centre{(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2, (box.minZ + box.maxZ) / 2};
    utVector3D toLight = utVector3D{box.minX, box.maxY, std::max(box.Width(), box.Height())} - centre;
    toLight.Normalize();
    utVector3D halfway = toLight + utVector3D{0, 0, 1};
    halfway.Normalize();
    const double highlight = lighting.ks * std::pow(halfway.z, 7) * 140;
    std::uint32_t result = 0;
    for (int shift : {0, 8, 16}) {
        const double value = ((colour >> shift) & 0xFF) * (lighting.ambient + lighting.kd * toLight.z) + highlight;
        result |= static_cast<std::uint32_t>(std::min(value, 254.0)) << shift;
    }
    return result;
}

const Picture& Astronaut()
{
    // Static, so the file is read once and every test attaches the same picture by address; the
    // dereference assumes the file loads.
    static const Picture picture = *Picture::Load(std::filesystem::path(LUMORA_TEST_DATA) / "astronaut.png");
    return picture;
}

struct ReliefRenderer : v3dRenderFixture, testing::Test {
    v3dTestRelief relief = MakeFlatRelief(kCells, kCells, kSize);

    QPoint CentrePixel() const { return {kWidth / 2, kHeight / 2}; }
    // Sets the square of cells from..to-1 in x and y; 30..70 covers the middle, where the centre
    // pixel falls when fitted from above.
    void SetCells(int from, int to, float height)
    {
        for (int y = from; y < to; ++y)
            for (int x = from; x < to; ++x)
                relief->SetCell(x, y, height);
    }
};

TEST_F(ReliefRenderer, FlatReliefSeenFromAboveIsLitByTheSurfaceSet)
{
    scene.Add(relief.item, false);
    Open(kWidth, kHeight);
    // With no material list the relief shows the inlay colour as its fill; white checks the cap of
    // 254 rather than 255.
    const std::uint32_t colours[] = {0x000000, 0x141414, 0xC87828, 0x40A0FF, 0xFFFFFF};
    for (std::uint32_t colour : colours) {
        settings.SetInlayRgb(colour);
        view.RenderReliefWindow(relief.item);
        const std::uint32_t expected = ExpectedFlatColour(relief->BoundingBox(), colour, kSurfaceLighting);
        EXPECT_EQ(Pixel(CentrePixel()), expected) << std::hex << colour;
        for (int shift : {0, 8, 16})
            EXPECT_LE((Pixel(CentrePixel()) >> shift) & 0xFF, 254u);
    }
}

TEST_F(ReliefRenderer, RaysThatMissShowTheBackgroundGradientOnEveryRowAndColumn)
{
    // A small relief in the middle of a large fitted scene leaves the window's border uncovered.
    auto wide = MakeFlatRelief(4, 4, 400.0f);
    // A 400-unit relief from -150 makes the fitted scene much larger than the 100-unit relief,
    // which alone is rendered, so the window border stays uncovered.
    wide->SetOrigin(-150.0f, -150.0f);
    wide.item.SetVisible(false);
    scene.Add(wide.item, false);
    scene.Add(relief.item, false);
    Open(kWidth, kHeight);
    wide.item.SetVisible(true);
    view.RenderReliefWindow(relief.item);

    EXPECT_EQ(Pixel(0, 0), 0xB4B4FFu);
    EXPECT_EQ(Pixel(kWidth - 1, 0), 0xB4B4FFu);
    for (int y = 0; y < kHeight; ++y) {
        EXPECT_EQ(Pixel(0, y), ExpectedBackground(view, y)) << y;
        EXPECT_EQ(Pixel(kWidth - 1, y), ExpectedBackground(view, y)) << y;
    }
    // The last row is the blend of 1/height top colour with the rest bottom colour.
    EXPECT_EQ(Pixel(kWidth - 1, kHeight - 1), 0xE1E1FFu);
    for (int x = 0; x < kWidth; ++x)
        EXPECT_EQ(Pixel(x, kHeight - 1), ExpectedBackground(view, kHeight - 1)) << x;
    EXPECT_NE(Pixel(CentrePixel()), ExpectedBackground(view, kHeight / 2));
}

TEST_F(ReliefRenderer, CarvedCellsShowTheInlayColourAndTheSurfaceTheTexture)
{
    const PictureColour wood{200, 150, 100};
    // The texture has one pixel per cell, all of a single colour.
    const Picture texture = *Picture::Create(kCells, kCells, wood);
    relief->AttachPicture(&texture);
    SetCells(30, 70, -1.0f);
    scene.Add(relief.item, false);
    Open(kWidth, kHeight);
    settings.SetInlayRgb(0x305070);
    const QPoint surfacePixel = view.WorldToPixel({10, 10, 0});
    const std::uint32_t textureColour = 0x6496C8;

    struct Case {
        bool useInlay;
        bool shaded;
        std::uint32_t carved;
        std::uint32_t surface;
    };
    const utBox3D box = relief->BoundingBox();
    // Carved cells at -1 are flat too, so ExpectedFlatColour fits both. With inlay on, carved
    // cells take the inlay colour and its lighting; with it off they show the texture like the
    // surface; unshaded, both show the bare texture colour.
    const Case cases[] = {
        {true, true, ExpectedFlatColour(box, 0x305070, kInlayLighting),
         ExpectedFlatColour(box, textureColour, kSurfaceLighting)},
        {false, true, ExpectedFlatColour(box, textureColour, kSurfaceLighting),
         ExpectedFlatColour(box, textureColour, kSurfaceLighting)},
        {true, false, textureColour, textureColour},
    };
    for (const Case& c : cases) {
        settings.useInlayColour = c.useInlay;
        relief->SetShaded(c.shaded);
        view.RenderReliefWindow(relief.item);
        EXPECT_EQ(Pixel(CentrePixel()), c.carved) << c.useInlay << c.shaded;
        EXPECT_EQ(Pixel(surfacePixel), c.surface) << c.useInlay << c.shaded;
    }
    // The document's picture stays on the relief when the fill colour is chosen.
    EXPECT_TRUE(relief.item.HasTexture());
}

TEST_F(ReliefRenderer, CutThroughCellsOfABlockShowTheBackground)
{
    relief->SetThickness(2.0f);
    struct Case {
        float depth;
        bool throughExpected;
    };
    // The floor lies at 0.999 of the thickness below the top.
    const Case cases[] = {{-1.9995f, true}, {-1.997f, false}, {-1.0f, false}};
    scene.Add(relief.item, false);
    Open(kWidth, kHeight);
    const QPoint centre = CentrePixel();
    for (const Case& c : cases) {
        SetCells(30, 70, c.depth);
        view.RenderReliefWindow(relief.item);
        EXPECT_EQ(Pixel(centre) == ExpectedBackground(view, centre.y()), c.throughExpected) << c.depth;
    }
}

TEST_F(ReliefRenderer, RaysThroughTransparentCellsShowTheBackgroundTinted)
{
    SetCells(30, 70, rlfNoData);
    relief->SetTint(0.2);
    scene.Add(relief.item, false);
    Open(kWidth, kHeight);
    view.RenderReliefWindow(relief.item);
    const QPoint centre = CentrePixel();
    // Each channel is 0.8 of the background plus 0.2 of white, truncated.
    EXPECT_EQ(Pixel(centre), ExpectedBlend(0xFFFFFF, ExpectedBackground(view, centre.y()), 0.2));
}

TEST_F(ReliefRenderer, DragRendersTwoByTwoBlocksAndReleaseRendersEveryPixel)
{
    relief->AttachPicture(&Astronaut());
    // Heights come from the picture, so neighbouring pixels differ and a wrong block copy would
    // show.
    ConvertPictureToRelief(&Astronaut(), relief.get(), 4.0, false, 0, 10.0);
    relief->AttachPicture(&Astronaut());
    scene.Add(relief.item, false);
    // The odd size of 121 by 91 leaves a last column and row whose 2 by 2 blocks are cut to one
    // pixel.
    Open(kWidth + 1, kHeight + 1);
    view.RenderReliefWindow(relief.item);
    const QImage full = view.PixelBuffer()->WindowImage();

    // A right-button press starts a drag, during which only pixels at even x and y are rendered
    // and each is copied over its 2 by 2 block; releasing renders every pixel again.
    view.MousePress(Qt::RightButton, Qt::NoModifier, {5, 5});
    ASSERT_TRUE(view.IsDragging());
    view.RenderReliefWindow(relief.item);
    for (int y = 0; y < view.Height(); ++y)
        for (int x = 0; x < view.Width(); ++x) {
            ASSERT_EQ(Pixel(x, y), Pixel(x & ~1, y & ~1)) << x << "," << y;
            if (x % 2 == 0 && y % 2 == 0) {
                ASSERT_EQ(Pixel(x, y), full.pixel(x, y) & 0xFFFFFF) << x << "," << y;
            }
        }

    view.MouseRelease(Qt::RightButton, {5, 5});
    view.RenderReliefWindow(relief.item);
    EXPECT_EQ(view.PixelBuffer()->WindowImage(), full);
}

TEST_F(ReliefRenderer, ParallelRenderEqualsSerialRender)
{
    relief->AttachPicture(&Astronaut());
    ConvertPictureToRelief(&Astronaut(), relief.get(), 4.0, false, 0, 10.0);
    relief->AttachPicture(&Astronaut());
    // Thickness 6 gives the block sides that the isometric view shows.
    relief->SetThickness(6.0f);
    scene.Add(relief.item, false);
    Open(kWidth, kHeight);
    for (const v3dQuaternion& orientation : {v3dTrackball::PlanView(), v3dTrackball::IsometricView()}) {
        view.Trackball().SetOrientation(orientation);
        view.RecomputeTransforms(true);
        view.FitToScene();
        view.RenderReliefWindow(relief.item);
        const QImage parallel = view.PixelBuffer()->Image().copy();
        // An arena of one thread runs the render's parallel work serially, so the images differ
        // only if the result depends on how the work is split.
        tbb::task_arena serial(1);
        serial.execute([&] { view.RenderReliefWindow(relief.item); });
        EXPECT_EQ(view.PixelBuffer()->Image(), parallel);
    }
}

TEST_F(ReliefRenderer, RegionRenderWritesOnlyTheReliefsPixels)
{
    // The small relief lies over cells 40 to 60 of the large one, inside its pixels.
    auto small = MakeFlatRelief(10, 10, 20.0f);
    small->SetOrigin(40.0f, 40.0f);
    scene.Add(relief.item, false);
    scene.Add(small.item, false);
    Open(kWidth, kHeight);
    view.RenderReliefWindow(relief.item);
    const QImage before = view.PixelBuffer()->WindowImage();

    // A black background and a red inlay make any pixel that the region render rewrites differ
    // from the earlier image.
    view.SetBackground(0x000000, 0x000000);
    settings.SetInlayRgb(0xFF0000);
    view.RenderReliefRegion(small.item);
    const std::optional<QRect> covered = view.PixelRectOfBox(small->BoundingBox());
    ASSERT_TRUE(covered);
    // One pixel of margin around the box's pixel rectangle may change; every pixel outside it must
    // stay.
    const QRect region = covered->adjusted(-1, -1, 1, 1);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (!region.contains(x, y)) {
                ASSERT_EQ(Pixel(x, y), before.pixel(x, y) & 0xFFFFFF) << x << "," << y;
            }
        }
    EXPECT_NE(Pixel(view.WorldToPixel({50, 50, 0})), before.pixel(view.WorldToPixel({50, 50, 0})) & 0xFFFFFF);
}

TEST_F(ReliefRenderer, PaintShowsTheBufferOrPlainWhite)
{
    Open(kWidth, kHeight);
    // Before any drawable is added there is no buffer, and painting gives plain opaque white.
    const QImage empty = view.PaintImage();
    EXPECT_EQ(view.PixelBuffer(), nullptr);
    for (int y = 0; y < kHeight; y += 7) {
        for (int x = 0; x < kWidth; x += 7)
            ASSERT_EQ(empty.pixel(x, y), 0xFFFFFFFFu);
    }

    scene.Add(relief.item, false);
    view.Resize(kWidth, kHeight);
    // Resize alone renders nothing, so no shaded image can be saved until PaintImage renders one.
    EXPECT_FALSE(view.CanSaveShadedImage());
    const QImage shaded = view.PaintImage();
    ASSERT_TRUE(view.CanSaveShadedImage());
    EXPECT_EQ(shaded, view.PixelBuffer()->WindowImage());

    view.ToggleShadedMode();
    const QImage plain = view.PaintImage();
    EXPECT_EQ(plain.pixel(CentrePixel()), 0xFFFFFFFFu);
    view.ToggleShadedMode();
    EXPECT_EQ(view.PaintImage(), shaded);

    // RequestRedraw clears the savable state, and a resize drops the buffer itself.
    view.RequestRedraw();
    EXPECT_FALSE(view.CanSaveShadedImage());
    view.Resize(kWidth / 2, kHeight / 2);
    EXPECT_EQ(view.PixelBuffer(), nullptr);
}

TEST_F(ReliefRenderer, PickPointFindsTheCellUnderThePixel)
{
    // Cells 30..69 sit at -2 with a hole at 45..54; with origin -50, world (-30, -30) is a flat
    // cell, (-10, 15) a carved one and (0, 0) the hole, and (200, 0) lies off the relief.
    SetCells(30, 70, -2.0f);
    SetCells(45, 55, rlfNoData);
    relief->SetOrigin(-50.0f, -50.0f);
    scene.Add(relief.item, false);
    Open(kWidth, kHeight);
    for (const v3dQuaternion& orientation : {v3dTrackball::PlanView(), v3dTrackball::IsometricView()}) {
        view.Trackball().SetOrientation(orientation);
        view.RecomputeTransforms(false);
        struct Case {
            utVector3D target;
            bool hit;
        };
        const Case cases[] = {{{-30, -30, 0}, true}, {{-10, 15, -2}, true}, {{0, 0, -2}, false}, {{200, 0, 0}, false}};
        for (const Case& c : cases) {
            const QPoint pixel = view.WorldToPixel(c.target);
            const std::optional<utVector3D> picked = relief.item.PickPoint(view, pixel.x(), pixel.y());
            ASSERT_EQ(picked.has_value(), c.hit) << c.target.x << "," << c.target.y;
            if (!picked)
                continue;
            // Within a pixel's width of the target, on the cell's height.
            EXPECT_NEAR(picked->x, c.target.x, 2.0);
            EXPECT_NEAR(picked->y, c.target.y, 2.0);
            // z is compared exactly because the picked point takes the cell's height.
            EXPECT_EQ(picked->z, c.target.z);
        }
    }
}

} // namespace
