// SPDX-License-Identifier: MIT
// Further functions of the math kit. Nothing in the tunnel calls them; they are part of the
// framework that other modules build on. Same precision rule as qel_vec3.h.
#pragma once

#include "qel_mat4.h"
#include "qel_vec3.h"

#include <cstdint>

struct qel_vec4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

// Distance from v to (px, py, pz): differences in double, double square root.
double distance(const qel_vec3& v, float px, float py, float pz);
qel_vec4 make_vec4(double x, double y, double z, double w);
// (viewport width, viewport height, 0) from GL_VIEWPORT; needs a current GL context.
qel_vec3 viewport_size();
// An unordered comparison (a NaN) gives b.
float max_of(float a, float b);
float min_of(float a, float b);
float clamp(float value, float low, float high);
// Halves go away from zero. Results beyond the 32-bit range saturate; a NaN gives 0.
std::int32_t round_to_int(float x);
double round_to_decimals(float x, int n);
// Like normalize, but with the reciprocal rounded to float before the multiplications.
void normalize_single(qel_vec3& v);
// The arithmetic of qel_mat4::invert, arguments in the order source, destination.
void invert_matrix(const qel_mat4& source, qel_mat4& destination);
// m is 3x4 row-major with the translation at 3, 7 and 11.
void transform_affine(const float (&m)[12], const qel_vec3& in, qel_vec3& out);
// m is 3x3 stored column by column.
void transform_3x3(const float (&m)[9], const qel_vec3& in, qel_vec3& out);
// (p2 - p1) x (p3 - p1), not normalized; p holds p1, p2, p3 as x, y, z each.
void triangle_normal(const float (&p)[9], float& nx, float& ny, float& nz);
