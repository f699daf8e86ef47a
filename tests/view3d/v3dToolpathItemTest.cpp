/*
 * Tests that a toolpath item's bounding box covers the moves of every child of a composite
 * toolpath, and that the item paints feed moves only during a paint pass. FeedThrough builds each
 * move list in two passes over one lambda. The first pass counts the bytes, and the second fills a
 * buffer of that size. The first test reads the extent through an item built before any child
 * existed, so the box must follow later changes to the toolpath.
 */
#include "view3d/v3dToolpathItem.hpp"

#include "machining/mcCompositeToolpath.hpp"
#include "machining/mcMoveList.hpp"
#include "v3dRenderTestSupport.hpp"
#include "view3d/v3dToolpathDrawing.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A toolpath of feed moves through the points.
std::unique_ptr<mcToolpath> FeedThrough(const std::vector<mcPoint3F>& points)
{
    // Both passes run this same lambda, so the counted size matches the bytes written. Points must
    // not be empty, because front and back are read without a check.
    const auto write = [&](mcMoveWriter& writer) {
        writer.Write(mcMoveRecord::kToolpathStart, points.front(), points.front());
        for (std::size_t i = 1; i < points.size(); ++i)
            writer.Write(mcMoveRecord::kFeed, points[i - 1], points[i]);
        writer.Write(mcMoveRecord::kToolpathEnd, points.back(), points.back());
    };
    mcMoveWriter counter;
    write(counter);
    // The writer made with no buffer supplies ByteCount, and that count sizes the buffer the
    // second writer fills.
    std::vector<std::uint8_t> bytes(counter.ByteCount());
    mcMoveWriter filler(bytes);
    write(filler);
    auto toolpath = std::make_unique<mcToolpath>();
    toolpath->SetMoves(*mcMoveList::FromBytes(std::move(bytes)));
    return toolpath;
}

} // namespace

TEST(ToolpathItem, ExtentIsThatOfTheMovesOfEveryPart)
{
    mcCompositeToolpath composite;
    const v3dToolpathItem item(composite);
    EXPECT_TRUE(item.BoundingBox().IsEmpty());
    EXPECT_FALSE(item.IsRelief());

    composite.AddChild(FeedThrough({{0, 0, 5}, {10, 2, -1}}));
    composite.AddChild(FeedThrough({{-4, 8, 5}, {3, 20, -3}}));
    // X takes 0, 10, -4 and 3, giving -4 to 10. Y takes 0, 2, 8 and 20, giving 0 to 20. Z takes 5,
    // -1, 5 and -3, giving -3 to 5.
    const utBox3D box = item.BoundingBox();
    EXPECT_EQ(box.minX, -4);
    EXPECT_EQ(box.minY, 0);
    EXPECT_EQ(box.minZ, -3);
    EXPECT_EQ(box.maxX, 10);
    EXPECT_EQ(box.maxY, 20);
    EXPECT_EQ(box.maxZ, 5);

    // New moves give a new extent.
    mcToolpath& first = *composite.Children().front();
    first.SetMoves(FeedThrough({{0, 0, 5}, {50, 2, -1}})->Moves());
    // A new item on the first child sees its replaced moves, which now reach X = 50.
    const v3dToolpathItem firstItem(first);
    EXPECT_EQ(firstItem.BoundingBox().maxX, 50);
}

TEST(ToolpathItem, DrawsOnlyDuringAPaint)
{
    v3dRenderFixture fixture;
    const std::unique_ptr<mcToolpath> toolpath = FeedThrough({{-30, -20, -1}, {30, 20, -1}});
    v3dToolpathItem item(*toolpath);
    fixture.scene.Add(item, false);
    fixture.Open(80, 60);
    EXPECT_EQ(fixture.view.LinePainter(), nullptr);
    // Before the view opens a paint, LinePainter is null, yet Draw still returns true.
    EXPECT_TRUE(item.Draw(fixture.view)) << "outside a paint there is nothing to draw on, and the walk goes on";
    const QImage image = fixture.view.PaintImage();
    // The middle of the diagonal, (0, 0, -1), must carry the feed colour once the alpha byte is
    // masked off.
    EXPECT_EQ(image.pixel(fixture.view.WorldToPixel({0, 0, -1})) & 0xFFFFFF, v3dToolpathDrawing::kFeedColour);
}
