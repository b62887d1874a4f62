// SPDX-License-Identifier: MIT
// qel_mat4: sixteen 32-bit floats in row-major order.
//
// Element (r, c) is at index 4r + c, so an affine transform keeps its translation at indices
// 3, 7 and 11, and transform_point reads rows 0 to 2 only. OpenGL hands matrices out column by
// column (element (r, c) at 4c + r): transpose a matrix read with glGetFloatv before use.
// Results are computed in double and rounded to float once per element (see qel_vec3.h).
#pragma once

#include "qel_vec3.h"

struct qel_mat4 {
    float m[16];

    qel_mat4() { identity(); }

    void identity();
    void transpose();
    // this = a * b; a and b may be this matrix: the product goes through a temporary.
    void multiply(const qel_mat4& a, const qel_mat4& b);
    // this = inverse of src by the adjugate; src may be this matrix. The determinant is not
    // tested: a singular src yields infinities and NaNs.
    void invert(const qel_mat4& src);
    // Rows 0 to 2 applied to (p, 1); no homogeneous division.
    qel_vec3 transform_point(qel_vec3 p) const;

    float at(int r, int c) const { return m[4 * r + c]; }
};
