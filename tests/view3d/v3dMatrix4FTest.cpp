/*
 * Tests v3dQuaternion and v3dMatrix4F: the Hamilton product, axis-angle construction with a
 * normalised axis, counter-clockwise rotation matrices and composition of products, and for
 * matrices the identity default, right-to-left order, the perspective divide, the inverse, the glm
 * round trip, transposition and row-major storage.
 */
#include "view3d/v3dMatrix4F.hpp"
#include "view3d/v3dQuaternion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr float kTolerance = 1e-5f;

void ExpectNear(const v3dVector3F& actual, const v3dVector3F& expected, float tolerance = kTolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void ExpectNear(const v3dMatrix4F& actual, const v3dMatrix4F& expected, float tolerance = kTolerance)
{
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t column = 0; column < 4; ++column)
            EXPECT_NEAR(actual.At(row, column), expected.At(row, column), tolerance) << row << "," << column;
}

TEST(Quaternion, HamiltonProductOfTheUnitQuaternions)
{
    // Components are given w first, as i * i = -1 in the first slot shows.
    const v3dQuaternion i{0, 1, 0, 0};
    const v3dQuaternion j{0, 0, 1, 0};
    const v3dQuaternion k{0, 0, 0, 1};
    EXPECT_EQ(i * j, k);
    EXPECT_EQ(j * i, (v3dQuaternion{0, 0, 0, -1}));
    EXPECT_EQ(j * k, i);
    EXPECT_EQ(k * i, j);
    EXPECT_EQ(i * i, (v3dQuaternion{-1, 0, 0, 0}));
}

TEST(Quaternion, AxisAngleHalvesTheAngleAndNormalisesTheAxis)
{
    // The axis (0, 0, 3) is not unit length; a quarter turn gives w = cos(pi/4) and z = sin(pi/4),
    // both sqrt(0.5).
    const v3dQuaternion q = v3dQuaternion::FromAxisAngle(std::numbers::pi_v<float> / 2, {0, 0, 3});
    EXPECT_NEAR(q.w, std::sqrt(0.5f), kTolerance);
    EXPECT_NEAR(q.z, std::sqrt(0.5f), kTolerance);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_NEAR(q.Length(), 1.0f, kTolerance);
}

TEST(Quaternion, RotationMatrixTurnsCounterClockwiseAboutTheAxis)
{
    struct Case {
        v3dVector3F axis;
        v3dVector3F point;
        v3dVector3F turned;
    };
    // Each case follows the right-hand rule: x to y about Z, y to z about X, z to x about Y.
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        const v3dMatrix4F m = v3dQuaternion::FromAxisAngle(std::numbers::pi_v<float> / 2, c.axis).RotationMatrix();
        ExpectNear(m.TransformPoint(c.point), c.turned);
    }
}

TEST(Quaternion, RotationMatrixOfAProductIsTheProductOfTheMatrices)
{
    const v3dQuaternion a = v3dQuaternion::FromAxisAngle(0.3f, {1, 2, 3});
    const v3dQuaternion b = v3dQuaternion::FromAxisAngle(-1.1f, {0, 1, -1});
    ExpectNear((a * b).RotationMatrix(), a.RotationMatrix() * b.RotationMatrix());
}

TEST(Matrix4F, DefaultIsTheIdentityAndProductsComposeLeftToRight)
{
    const v3dMatrix4F identity;
    const v3dMatrix4F move = v3dMatrix4F::Translation({1, 2, 3});
    const v3dMatrix4F turn = v3dQuaternion::FromAxisAngle(std::numbers::pi_v<float> / 2, {0, 0, 1}).RotationMatrix();
    EXPECT_EQ(identity * move, move);
    EXPECT_EQ(move * identity, move);
    // The right-hand matrix acts first.
    ExpectNear((move * turn).TransformPoint({1, 0, 0}), {1, 3, 3});
    ExpectNear((turn * move).TransformPoint({1, 0, 0}), {-2, 2, 3});
}

TEST(Matrix4F, TransformPointDividesByTheFourthComponent)
{
    // The last diagonal entry makes w 2, so (2, 4, 6) becomes (2, 4, 6, 2) and dividing gives (1,
    // 2, 3).
    const v3dMatrix4F m({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2});
    EXPECT_EQ(m.TransformPoint({2, 4, 6}), (v3dVector3F{1, 2, 3}));
}

TEST(Matrix4F, InverseAndTransposeAndGlmRoundTrip)
{
    // Translation, rotation and non-uniform scale together, so the inverse is more than a
    // transpose.
    const v3dMatrix4F m = v3dMatrix4F::Translation({5, -7, 11}) *
                         v3dQuaternion::FromAxisAngle(0.7f, {1, 1, 0}).RotationMatrix() *
                         v3dMatrix4F({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1});
    ExpectNear(m * m.Inverse(), v3dMatrix4F());
    EXPECT_EQ(v3dMatrix4F::FromGlm(m.ToGlm()), m);
    EXPECT_EQ(m.Transposed().Transposed(), m);
    EXPECT_EQ(m.Transposed().At(0, 3), m.At(3, 0));
    // Index 7 of a row-major 4 by 4 array is row 1, column 3.
    EXPECT_EQ(m.RowMajor()[7], m.At(1, 3));
}

} // namespace
