// SPDX-License-Identifier: MIT
#include "qel_math_extras.h"

#include <GL/gl.h>

#include <cmath>
#include <limits>

namespace {
// 2^31: the first double whose truncation no longer fits a signed 32-bit integer.
constexpr double int32_range_end = 2147483648.0;
}

double distance(const qel_vec3& v, float px, float py, float pz)
{
    const double dx = double(px) - double(v.x);
    const double dy = double(py) - double(v.y);
    const double dz = double(pz) - double(v.z);
    return std::sqrt((dx * dx + dy * dy) + dz * dz);
}

qel_vec4 make_vec4(double x, double y, double z, double w)
{
    return {float(x), float(y), float(z), float(w)};
}

qel_vec3 viewport_size()
{
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Entries 0 and 1 of the viewport are its origin and are left out.
    return {float(viewport[2]), float(viewport[3]), 0.0f};
}

float max_of(float a, float b)
{
    return a >= b ? a : b;
}

float min_of(float a, float b)
{
    return b >= a ? a : b;
}

float clamp(float value, float low, float high)
{
    // The upper bound is applied last, so it wins when low > high. A NaN value fails the
    // comparison in max_of and comes out as low, given low <= high.
    return min_of(max_of(value, low), high);
}

std::int32_t round_to_int(float x)
{
    // The half is added in double because a float sum could round up: 0.49999997f + 0.5f gives 1
    // in float, but stays below 1 here and truncates to 0. For negatives, -2.5 becomes -3.0 and so
    // -3.
    const double shifted = x >= 0.0f ? double(x) + 0.5 : double(x) - 0.5;
    // Converting a double outside the 32-bit range is undefined: saturate instead, and let
    // a NaN round to 0.
    if (std::isnan(shifted))
        return 0;
    if (shifted >= int32_range_end)
        return std::numeric_limits<std::int32_t>::max();
    if (shifted <= -int32_range_end)
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(shifted);
}

double round_to_decimals(float x, int n)
{
    const double p = std::pow(10.0, double(n));
    // With x = 1.25 and n = 1, 12.5 rounds to 13 and the result is 1.3. The scaled value is bound
    // by round_to_int's saturation: 3000 with n = 6 gives 2147.483647.
    const std::int32_t k = round_to_int(float(double(x) * p));
    return double(k) / p;
}

void normalize_single(qel_vec3& v)
{
    const float length = float(std::sqrt((double(v.x) * double(v.x) + double(v.y) * double(v.y))
                                         + double(v.z) * double(v.z)));
    // A zero vector makes r infinite and every component NaN.
    const float r = float(1.0 / double(length));
    v.x = v.x * r;
    v.y = v.y * r;
    v.z = v.z * r;
}

void invert_matrix(const qel_mat4& source, qel_mat4& destination)
{
    destination.invert(source);
}

void transform_affine(const float (&m)[12], const qel_vec3& in, qel_vec3& out)
{
    // Input is copied and results are gathered in r first, so in and out may be the same vector.
    const qel_vec3 p = in;
    float r[3];
    for (int k = 0; k < 3; ++k)
        r[k] = float(((double(m[4 * k]) * double(p.x) + double(m[4 * k + 1]) * double(p.y))
                      + double(m[4 * k + 2]) * double(p.z))
                     + double(m[4 * k + 3]));
    out = {r[0], r[1], r[2]};
}

void transform_3x3(const float (&m)[9], const qel_vec3& in, qel_vec3& out)
{
    const qel_vec3 p = in;
    float r[3];
    // Row i is gathered with a stride of 3: for m = 1..9, the input (1, 0, 0) yields the first
    // column, (1, 2, 3).
    for (int i = 0; i < 3; ++i)
        r[i] = float((double(m[i]) * double(p.x) + double(m[i + 3]) * double(p.y))
                     + double(m[i + 6]) * double(p.z));
    out = {r[0], r[1], r[2]};
}

void triangle_normal(const float (&p)[9], float& nx, float& ny, float& nz)
{
    const qel_vec3 p1(p[0], p[1], p[2]);
    const qel_vec3 u = qel_vec3(p[3], p[4], p[5]).subtract(p1);
    const qel_vec3 v = qel_vec3(p[6], p[7], p[8]).subtract(p1);
    qel_vec3 n;
    // The order u, v sets the direction: (0,0,0), (1,0,0), (0,1,0) gives (0, 0, 1), and swapping
    // p2 and p3 flips it.
    n.cross(u, v);
    nx = n.x;
    ny = n.y;
    nz = n.z;
}
