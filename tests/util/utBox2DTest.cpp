#include "util/utBox2D.hpp"

#include <gtest/gtest.h>

namespace {

void ExpectBox(const utBox2D& box, double minX, double minY, double maxX, double maxY)
{
    EXPECT_FALSE(box.IsEmpty());
    EXPECT_EQ(box.minX, minX);
    EXPECT_EQ(box.minY, minY);
    EXPECT_EQ(box.maxX, maxX);
    EXPECT_EQ(box.maxY, maxY);
}

TEST(Box2D, GrowsFromEmptyByIncludedPoints)
{
    utBox2D box;
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_EQ(box.Width(), 0);
    EXPECT_EQ(box.Height(), 0);
    EXPECT_EQ(box.LargerSide(), 0);

    box.Include(2, 3);
    ExpectBox(box, 2, 3, 2, 3);
    EXPECT_EQ(box.LargerSide(), 0);

    box.Include(utPoint2D(-1, 7));
    ExpectBox(box, -1, 3, 2, 7);
    box.Include(5, -2);
    ExpectBox(box, -1, -2, 5, 7);
    box.Include(0, 0); // inside: no change
    ExpectBox(box, -1, -2, 5, 7);
    EXPECT_EQ(box.Width(), 6);
    EXPECT_EQ(box.Height(), 9);
    EXPECT_EQ(box.LargerSide(), 9);

    box.Reset();
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_TRUE(IsUnset(box.minY) && IsUnset(box.maxX) && IsUnset(box.maxY));
}

TEST(Box2D, FromTwoPointsInAnyOrder)
{
    const utBox2D box(utPoint2D(3, -1), utPoint2D(-1, 0.5));
    ExpectBox(box, -1, -1, 3, 0.5);
    EXPECT_EQ(box.LargerSide(), 4);
}

TEST(Box2D, OnlyMinXDecidesEmptiness)
{
    utBox2D box;
    box.minY = 1;
    box.maxX = 2;
    box.maxY = 3;
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_EQ(box.Width(), 0);
    EXPECT_EQ(box.Height(), 0);

    // The first point replaces whatever the other fields held.
    box.Include(10, 20);
    ExpectBox(box, 10, 20, 10, 20);

    utBox2D unsetMinOnly(utPoint2D(0, 0), utPoint2D(1, 1));
    unsetMinOnly.minX = UNSET;
    EXPECT_TRUE(unsetMinOnly.IsEmpty());
}

TEST(Box2D, IncludeBox)
{
    utBox2D box(utPoint2D(0, 0), utPoint2D(1, 1));
    box.Include(utBox2D(utPoint2D(-2, 0.5), utPoint2D(0.5, 4)));
    ExpectBox(box, -2, 0, 1, 4);

    // An empty box adds nothing, and an empty box takes on what it includes.
    box.Include(utBox2D());
    ExpectBox(box, -2, 0, 1, 4);
    utBox2D empty;
    empty.Include(box);
    ExpectBox(empty, -2, 0, 1, 4);
}

struct ContainsCase {
    utPoint2D p;
    double margin;
    bool inside;
};

TEST(Box2D, ContainsIncludesEdgesAndMargin)
{
    const utBox2D box(utPoint2D(0, 0), utPoint2D(4, 2));
    const ContainsCase cases[] = {
        {{2, 1}, 0, true},
        {{0, 0}, 0, true},       // corner
        {{4, 1}, 0, true},       // edge
        {{2, 2}, 0, true},
        {{4.25, 1}, 0, false},
        {{2, -0.25}, 0, false},
        {{4.5, 1}, 0.5, true},   // exactly the margin outside
        {{-0.5, 2.5}, 0.5, true},
        {{4.75, 1}, 0.5, false},
        {{2, -0.75}, 0.5, false},
    };
    for (const ContainsCase& k : cases)
        EXPECT_EQ(box.Contains(k.p, k.margin), k.inside) << k.p.x << ", " << k.p.y << " margin " << k.margin;
}

TEST(Box2D, EmptyBoxContainsNothing)
{
    const utBox2D empty;
    utPoint2D unset;
    unset.Reset();
    EXPECT_FALSE(empty.Contains(unset));
    EXPECT_FALSE(empty.Contains(utPoint2D(0, 0), UNSET));
}

} // namespace
