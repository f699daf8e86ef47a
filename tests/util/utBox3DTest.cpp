#include "util/utBox3D.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

void ExpectNear(const utVector3D& actual, const utVector3D& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-12) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-12) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-12) << what;
}

TEST(Box3D, GrowsFromEmptyByIncludedPoints)
{
    utBox3D box;
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_EQ(box.Width(), 0);
    EXPECT_EQ(box.Height(), 0);
    EXPECT_EQ(box.Thickness(), 0);

    box.Include(1, 2, 3);
    EXPECT_FALSE(box.IsEmpty());
    EXPECT_EQ(box.Thickness(), 0);
    box.Include(utVector3D(-1, 5, 2));
    box.Include(utBox3D(utVector3D(0, 0, 10), utVector3D(0.5, 0.5, 9)));
    box.Include(utBox3D()); // adds nothing
    EXPECT_EQ(box.minX, -1);
    EXPECT_EQ(box.minY, 0);
    EXPECT_EQ(box.minZ, 2);
    EXPECT_EQ(box.maxX, 1);
    EXPECT_EQ(box.maxY, 5);
    EXPECT_EQ(box.maxZ, 10);
    EXPECT_EQ(box.Width(), 2);
    EXPECT_EQ(box.Height(), 5);
    EXPECT_EQ(box.Thickness(), 8);

    box.minX = UNSET;
    EXPECT_TRUE(box.IsEmpty());
    box.Reset();
    EXPECT_TRUE(IsUnset(box.maxZ));
}

TEST(Box3D, CornersRunRoundTheBottomThenTheTop)
{
    const utBox3D box(utVector3D(3, 4, 6), utVector3D(1, 2, 5));
    const utVector3D expected[8] = {{1, 2, 5}, {3, 2, 5}, {3, 4, 5}, {1, 4, 5},
                                    {1, 2, 6}, {3, 2, 6}, {3, 4, 6}, {1, 4, 6}};
    const auto corners = box.Corners();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], expected[i]) << "corner " << i;
}

struct SegmentCase {
    const char* name;
    utVector3D origin;
    utVector3D direction;
    bool hit;
    utVector3D entry;
    utVector3D exit;
};

TEST(Box3D, IntersectSegment)
{
    const utBox3D box(utVector3D(1, 1, 1), utVector3D(3, 3, 3));
    const utVector3D none(0, 0, 0);
    const SegmentCase cases[] = {
        {"through along x", {0, 2, 2}, {4, 0, 0}, true, {1, 2, 2}, {3, 2, 2}},
        {"through against x", {4, 2, 2}, {-4, 0, 0}, true, {3, 2, 2}, {1, 2, 2}},
        {"through the diagonal", {0, 0, 0}, {4, 4, 4}, true, {1, 1, 1}, {3, 3, 3}},
        {"in through x, out through y", {0, 1.5, 2}, {4, 3, 0}, true, {1, 2.25, 2}, {2, 3, 2}},
        {"starting inside", {2, 2, 2}, {0, 0, 2}, true, {2, 2, 2}, {2, 2, 3}},
        {"ending inside", {2, 2, -1}, {0, 0, 3}, true, {2, 2, 1}, {2, 2, 2}},
        {"sliding along a face", {0, 3, 2}, {4, 0, 0}, true, {1, 3, 2}, {3, 3, 2}},
        {"tiny y component counts as parallel", {0, 2, 2}, {4, 5e-15, 0}, true, {1, 2, 2}, {3, 2, 2}},
        {"wholly inside", {1.5, 1.5, 1.5}, {1, 1, 1}, false, none, none},
        {"inside, touching a face", {2, 2, 2}, {1, 0, 0}, false, none, none},
        {"parallel to y outside its slab", {0, 5, 2}, {4, 0, 0}, false, none, none},
        {"tiny y component outside the slab", {0, 5, 2}, {4, 5e-15, 0}, false, none, none},
        {"parallel to x outside its slab", {0.5, 0, 2}, {0, 4, 0}, false, none, none},
        {"stopping short", {-3, 2, 2}, {2, 0, 0}, false, none, none},
        {"pointing away", {4, 2, 2}, {2, 0, 0}, false, none, none},
        {"passing beside", {0, 0, 2}, {4, -4, 0}, false, none, none},
        {"passing over the corner", {0, 3.5, 2}, {2, 2, 0}, false, none, none},
        {"zero length inside", {2, 2, 2}, {0, 0, 0}, false, none, none},
    };
    for (const SegmentCase& k : cases) {
        utVector3D entry(-7, -7, -7);
        utVector3D exit(-7, -7, -7);
        ASSERT_EQ(box.IntersectSegment(k.origin, k.direction, entry, exit), k.hit) << k.name;
        if (k.hit) {
            ExpectNear(entry, k.entry, std::string(k.name) + ": entry");
            ExpectNear(exit, k.exit, std::string(k.name) + ": exit");
        }
    }
}

} // namespace
