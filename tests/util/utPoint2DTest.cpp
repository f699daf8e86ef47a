#include "util/utPoint2D.hpp"

#include <gtest/gtest.h>

namespace {

void ExpectPoint(const utPoint2D& actual, double x, double y)
{
    EXPECT_DOUBLE_EQ(actual.x, x);
    EXPECT_DOUBLE_EQ(actual.y, y);
}

TEST(Point2D, ArithmeticIsComponentWise)
{
    const utPoint2D a(1, 2);
    const utPoint2D b(4, -3);
    ExpectPoint(a + b, 5, -1);
    ExpectPoint(a - b, -3, 5);
    ExpectPoint(-a, -1, -2);
    ExpectPoint(a * 3, 3, 6);
    ExpectPoint(3 * a, 3, 6);
    ExpectPoint(b / 2, 2, -1.5);
    EXPECT_DOUBLE_EQ(Dot(a, b), -2);
    EXPECT_DOUBLE_EQ(Cross(a, b), -11);

    utPoint2D c = a;
    c *= -2;
    ExpectPoint(c, -2, -4);
    c /= 4;
    ExpectPoint(c, -0.5, -1);
}

TEST(Point2D, LengthNormalizeAndPerpendicular)
{
    utPoint2D v(3, -4);
    EXPECT_DOUBLE_EQ(v.LengthSquared(), 25);
    EXPECT_DOUBLE_EQ(v.Length(), 5);

    v.Normalize();
    ExpectPoint(v, 0.6, -0.8);

    // Turned clockwise: (1, 0) points down, and the turn is a right angle.
    ExpectPoint(utPoint2D(1, 0).Perpendicular(), 0, -1);
    const utPoint2D w(2, 5);
    EXPECT_DOUBLE_EQ(Dot(w, w.Perpendicular()), 0);
    EXPECT_LT(Cross(w, w.Perpendicular()), 0);
}

TEST(Point2D, ResetMarksBothCoordinatesUnset)
{
    utPoint2D p(1, 2);
    p.Reset();
    EXPECT_TRUE(IsUnset(p.x));
    EXPECT_TRUE(IsUnset(p.y));
    p.Set(7, 8);
    ExpectPoint(p, 7, 8);
}

TEST(Point2D, TransformUsesTheFirstTwoRows)
{
    // A quarter turn anticlockwise, then a shift by (5, 7); the third row must not matter.
    const utTransform2D t{0, -1, 5, 1, 0, 7, 100, 200, 300};
    ExpectPoint(utPoint2D(2, 3).Transformed(t), 2, 9);
}

TEST(Point2D, WithinDistanceIsStrict)
{
    const utPoint2D p(0, 0);
    const utPoint2D q(3, 4);
    EXPECT_FALSE(WithinDistance(p, q, 5));
    EXPECT_TRUE(WithinDistance(p, q, 5.000001));
    EXPECT_FALSE(WithinDistance(p, q, 4.999999));
}

struct SideCase {
    utPoint2D a, b, c;
    int side;
};

TEST(Point2D, SideTestGivesTheSignOfTheTurnWithATolerance)
{
    const SideCase cases[] = {
        {{0, 1}, {0, 0}, {1, 0}, 1},       // a to the left of b -> c
        {{0, -1}, {0, 0}, {1, 0}, -1},     // a to the right
        {{2, 2}, {0, 0}, {1, 1}, 0},       // collinear
        {{-3, -3}, {0, 0}, {1, 1}, 0},     // collinear, behind b
        {{1, 5e-15}, {0, 0}, {1, 0}, 0},   // within 1e-14 of the line
        {{1, 2e-14}, {0, 0}, {1, 0}, 1},   // just beyond it
        {{1, -2e-14}, {0, 0}, {1, 0}, -1},
    };
    for (const SideCase& k : cases) {
        EXPECT_EQ(SideTest(k.a, k.b, k.c), k.side) << k.a.x << ", " << k.a.y;
        EXPECT_EQ(SideTest(k.c, k.b, k.a), -k.side) << "swapped, " << k.a.x << ", " << k.a.y;
    }
}

struct SegmentCase {
    utPoint2D p, a, b;
    double parameter;
};

TEST(Point2D, ProjectionOntoASegment)
{
    const utPoint2D o(0, 0);
    const utPoint2D e(4, 0);
    const SegmentCase cases[] = {
        {{1, 3}, o, e, 0.25},
        {{2, -0.5}, o, e, 0.5},
        {{2, 0}, o, e, 0.5},
        {{-1, 3}, o, e, 0},          // behind the start
        {{0, 2}, o, e, 0},           // foot on the start
        {{4, 1}, o, e, 1},           // foot on the end
        {{5, -2}, o, e, 1},          // beyond the end
        {{2, 0}, {0, 0}, {2, 2}, 0.5},
        {{3, 3}, {1, 1}, {1, 1}, 0}, // zero-length segment
    };
    for (const SegmentCase& k : cases)
        EXPECT_EQ(ProjectionParameter(k.p, k.a, k.b), k.parameter) << k.p.x << ", " << k.p.y;
}

} // namespace
