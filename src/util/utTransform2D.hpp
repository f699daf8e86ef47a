#pragma once

// A 3x3 matrix applied to planar points, stored row by row; its owner fills it.
struct utTransform2D {
    double m00, m01, m02;
    double m10, m11, m12;
    double m20, m21, m22;
};
