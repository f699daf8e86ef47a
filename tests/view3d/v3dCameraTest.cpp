/*
 * Checks that v3dCamera builds the usual perspective matrix from its vertical field of view,
 * aspect ratio and clip distances, and that a new camera has the stated defaults and a view matrix
 * that is only a translation by minus its position.
 */
#include "view3d/v3dCamera.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Camera, ProjectionIsThePerspectiveOfFieldOfViewAspectAndClipDistances)
{
    struct Case {
        float fovY;
        float aspect;
        float far;
    };
    const Case cases[] = {{0.785398163f, 4.0f / 3.0f, 500.0f}, {0.5f, 0.6f, 2000.0f}, {1.2f, 2.0f, 150.0f}};
    for (const Case& c : cases) {
        v3dCamera camera;
        camera.SetFovY(c.fovY);
        camera.SetAspectRatio(c.aspect);
        camera.SetFarClipDistance(c.far);
        // The cotangent of half the vertical field of view: for pi/4 it is 1 / tan(pi/8), about
        // 2.414.
        const float f = 1.0f / std::tan(c.fovY / 2.0f);
        // The near distance is never set here, so the expected matrix relies on the default of 100
        // checked in the next test.
        const float n = 100.0f;
        const v3dMatrix4F expected({f / c.aspect, 0, 0, 0,
                                   0, f, 0, 0,
                                   0, 0, -(c.far + n) / (c.far - n), -2 * c.far * n / (c.far - n),
                                   0, 0, -1, 0});
        const v3dMatrix4F actual = camera.ProjectionMatrix();
        for (std::size_t row = 0; row < 4; ++row)
            for (std::size_t column = 0; column < 4; ++column)
                EXPECT_NEAR(actual.At(row, column), expected.At(row, column), 1e-5f) << row << "," << column;
    }
}

TEST(Camera, StartsWithTheDefaultsAndViewsFromItsPosition)
{
    v3dCamera camera;
    EXPECT_NEAR(camera.FovY(), 0.785398163f, 1e-7f);
    EXPECT_EQ(camera.AspectRatio(), 4.0f / 3.0f);
    EXPECT_EQ(camera.NearClipDistance(), 100.0f);
    EXPECT_EQ(camera.FarClipDistance(), 500.0f);

    camera.SetPosition({3, 4, 600});
    EXPECT_EQ(camera.ViewMatrix(), v3dMatrix4F::Translation({-3, -4, -600}));
    // A point straight ahead of the camera at (3, 4, 600) ends up on the view axis, 600 in front
    // of it.
    EXPECT_EQ(camera.ViewMatrix().TransformPoint({3, 4, 0}), (v3dVector3F{0, 0, -600}));
}

} // namespace
