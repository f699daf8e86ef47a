#include "util/utVector3D.hpp"

#include <gtest/gtest.h>

namespace {

void ExpectVector(const utVector3D& actual, const utVector3D& expected)
{
    EXPECT_DOUBLE_EQ(actual.x, expected.x);
    EXPECT_DOUBLE_EQ(actual.y, expected.y);
    EXPECT_DOUBLE_EQ(actual.z, expected.z);
}

TEST(Vector3D, ArithmeticIsComponentWise)
{
    const utVector3D a(1, 2, 3);
    const utVector3D b(4, 5, 6);
    ExpectVector(a + b, {5, 7, 9});
    ExpectVector(a - b, {-3, -3, -3});
    ExpectVector(-a, {-1, -2, -3});
    ExpectVector(a * 2, {2, 4, 6});
    ExpectVector(2 * a, {2, 4, 6});
    ExpectVector(b / 4, {1, 1.25, 1.5});
    EXPECT_DOUBLE_EQ(Dot(a, b), 32);

    utVector3D c = a;
    c *= 4;
    c /= 8;
    ExpectVector(c, {0.5, 1, 1.5});
}

TEST(Vector3D, CrossIsRightHanded)
{
    const utVector3D x(1, 0, 0);
    const utVector3D y(0, 1, 0);
    const utVector3D z(0, 0, 1);
    ExpectVector(Cross(x, y), z);
    ExpectVector(Cross(y, z), x);
    ExpectVector(Cross(z, x), y);

    const utVector3D a(1, 2, 3);
    const utVector3D b(4, 5, 6);
    ExpectVector(Cross(a, b), {-3, 6, -3});
    ExpectVector(Cross(b, a), {3, -6, 3});
}

TEST(Vector3D, LengthNormalizeAndReset)
{
    utVector3D v(2, -3, 6);
    EXPECT_DOUBLE_EQ(v.LengthSquared(), 49);
    EXPECT_DOUBLE_EQ(v.Length(), 7);
    v.Normalize();
    ExpectVector(v, {2.0 / 7, -3.0 / 7, 6.0 / 7});

    v.Reset();
    EXPECT_TRUE(IsUnset(v.x) && IsUnset(v.y) && IsUnset(v.z));
}

TEST(Vector3D, WithinDistanceIsStrict)
{
    const utVector3D p(1, 1, 1);
    const utVector3D q(3, 4, 7); // 7 away
    EXPECT_FALSE(WithinDistance(p, q, 7));
    EXPECT_TRUE(WithinDistance(p, q, 7.000001));
}

TEST(Vector3D, TransformIgnoresZ)
{
    const utTransform2D t{1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (double z : {0.0, 99.0, -5.0})
        ExpectVector(utVector3D(2, 3, z).Transformed(t), {11, 29, 47});
}

struct ClosestCase {
    utVector3D a, b, p, closest;
};

TEST(Vector3D, ClosestPointOnSegment)
{
    const utVector3D a(0, 0, 0);
    const utVector3D b(2, 0, 0);
    const ClosestCase cases[] = {
        {a, b, {1, 5, -2}, {1, 0, 0}},
        {a, b, {-1, 1, 1}, a},   // behind the start
        {a, b, {0, 1, 1}, a},    // foot on the start
        {a, b, {2, 1, 0}, b},    // foot on the end
        {a, b, {3, 1, 0}, b},    // beyond the end
        {{1, 1, 1}, {3, 3, 3}, {3, 1, 2}, {2, 2, 2}},
        {{1, 1, 1}, {1, 1, 1}, {5, 0, 0}, {1, 1, 1}}, // zero length
    };
    for (const ClosestCase& k : cases)
        ExpectVector(ClosestPointOnSegment(k.a, k.b, k.p), k.closest);
}

} // namespace
