// SPDX-License-Identifier: MIT
// The kit's further functions: one table per group of functions.
#include "float_bits.h"
#include "gl_test_context.h"
#include "qel_math_extras.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// These tests feed small tables or hand-worked inputs to free functions and compare the results
// exactly, so the stage at which a value is rounded is part of what they check. Where the sign of
// a zero or a NaN matters they use same_bits instead of ==. Only the viewport test needs a GL
// context; the others share no state and can run in any order.
constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
// 2^25: 2^25 - 1 is not a float, so a difference formed in float would be off by one.
constexpr float two_to_25 = 33554432.0f;

} // namespace

TEST(MathExtras, DistanceHoldsTheDifferencesInDouble)
{
    struct Case {
        qel_vec3 v;
        float px, py, pz;
        double expected;
        const char* why;
    };
    // The first row has differences 3, 4 and 12, and 9 + 16 + 144 = 169 is 13 squared. In the
    // second, floats just below 2^25 are 2 apart, so the odd value 33554431 survives only if the
    // subtraction is done in double.
    const Case cases[] = {
        {{1, 2, 3}, 4, 6, 15, 13.0, "distance from (1, 2, 3) to (4, 6, 15) is not 13"},
        {{two_to_25, 0, 0}, 1, 0, 0, 33554431.0, "the difference was rounded to float"},
        {{0, 0, 0}, 0, 0, 0, 0.0, "distance from a point to itself is not 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(distance(c.v, c.px, c.py, c.pz), c.expected) << c.why;
}

TEST(MathExtras, Vec4DefaultsToTheHomogeneousOriginAndMakeVec4KeepsOrder)
{
    const qel_vec4 d;
    EXPECT_TRUE(d.x == 0 && d.y == 0 && d.z == 0 && d.w == 1) << "default qel_vec4 is not (0, 0, 0, 1)";
    // Each argument loses something different on its way to float: 1e-50 lies below the smallest
    // subnormal, about 1.4e-45, and the last digits of 3.0000000001 are far finer than the float
    // spacing near 3, about 2.4e-7.
    const qel_vec4 v = make_vec4(0.1, -2.0, 1e-50, 3.0000000001);
    EXPECT_TRUE(same_bits(v.x, static_cast<float>(0.1))) << "x is not 0.1 rounded to float";
    EXPECT_TRUE(same_bits(v.y, -2.0f)) << "y is not the second argument";
    EXPECT_TRUE(same_bits(v.z, 0.0f)) << "z: 1e-50 must round to +0 in float";
    EXPECT_TRUE(same_bits(v.w, 3.0f)) << "w is not 3.0000000001 rounded to float";
}

TEST(MathExtras, ViewportSizeIsWidthAndHeightOfTheGlViewport)
{
    REQUIRE_GL();
    // The viewport is context state, so it is saved here and put back before the expectation; a
    // failing check then still leaves the context as it was found.
    GLint saved[4];
    glGetIntegerv(GL_VIEWPORT, saved);
    glViewport(5, 7, 40, 24);
    const qel_vec3 size = viewport_size();
    glViewport(saved[0], saved[1], saved[2], saved[3]);
    EXPECT_TRUE(same_bits(size, {40, 24, 0}))
        << "viewport_size is not (third, fourth, 0) of GL_VIEWPORT (5, 7, 40, 24)";
}

TEST(MathExtras, MaxMinClampFollowTheirComparisons)
{
    struct Case {
        const char* what;
        float result, expected;
    };
    // The NaN and tie rows fix the form of the comparisons: a is returned when it compares greater
    // (or less) or equal, and b otherwise, which includes every comparison with NaN. The last
    // clamp row also fixes the order inside clamp: max_of(NaN, 0) gives 0 and min_of(0, 1) keeps
    // it, whereas taking the minimum first would give 1.
    const Case cases[] = {
        {"max_of(1, 2)", max_of(1, 2), 2},
        {"max_of(2, 1)", max_of(2, 1), 2},
        {"max_of(NaN, 1) gives b", max_of(nan_value, 1), 1},
        {"max_of(1, NaN) gives b", max_of(1, nan_value), nan_value},
        {"max_of(-0, +0) keeps a on a tie", max_of(-0.0f, 0.0f), -0.0f},
        {"min_of(1, 2)", min_of(1, 2), 1},
        {"min_of(2, 1)", min_of(2, 1), 1},
        {"min_of(NaN, 1) gives b", min_of(nan_value, 1), 1},
        {"min_of(1, NaN) gives b", min_of(1, nan_value), nan_value},
        {"min_of(-0, +0) keeps a on a tie", min_of(-0.0f, 0.0f), -0.0f},
        {"clamp(5, 0, 1)", clamp(5, 0, 1), 1},
        {"clamp(-1, 0, 1)", clamp(-1, 0, 1), 0},
        {"clamp(0.5, 0, 1)", clamp(0.5f, 0, 1), 0.5f},
        {"clamp(NaN, 0, 1) takes low through max_of", clamp(nan_value, 0, 1), 0},
    };
    // With == the two zeros would count as equal and a NaN would never match itself, so these rows
    // need the comparison by bits.
    for (const Case& c : cases)
        EXPECT_TRUE(same_bits(c.result, c.expected)) << c.what;
}

TEST(MathExtras, RoundToIntGoesAwayFromZeroOnHalves)
{
    struct Case {
        float x;
        std::int32_t expected;
        const char* why;
    };
    // Halves move away from zero because 0.5 is added or subtracted by sign and the sum then
    // truncated: 2.5 + 0.5 = 3, -2.5 - 0.5 = -3. Casting an out-of-range float or a NaN to an
    // integer is undefined in C++, so the last five rows need results chosen before any cast.
    const Case cases[] = {
        {2.5f, 3, "2.5 rounds up"},
        {-2.5f, -3, "-2.5 rounds down"},
        {2.4999998f, 2, "below a half rounds toward zero"},
        {-0.0f, 0, "-0 rounds to 0"},
        // 0.5 - 2^-25: adding 0.5 in float would round up to 1.
        {0.49999997f, 0, "the half was not added in double"},
        {-0.49999997f, 0, "the half was not subtracted in double"},
        {2147483520.0f, 2147483520, "the largest float below 2^31 converts exactly"},
        {-2147483648.0f, std::numeric_limits<std::int32_t>::min(), "-2^31 converts exactly"},
        {3e9f, std::numeric_limits<std::int32_t>::max(), "beyond the 32-bit range saturates"},
        {-3e9f, std::numeric_limits<std::int32_t>::min(), "below the 32-bit range saturates"},
        {infinity, std::numeric_limits<std::int32_t>::max(), "+infinity saturates"},
        {-infinity, std::numeric_limits<std::int32_t>::min(), "-infinity saturates"},
        {nan_value, 0, "NaN rounds to 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(round_to_int(c.x), c.expected) << c.why << " (x = " << float_text(c.x) << ")";
}

TEST(MathExtras, RoundToDecimalsRoundsTheScaledFloat)
{
    struct Case {
        float x;
        int n;
        double expected;
        const char* why;
    };
    // Scale, round, divide back: 1.2345 x 100 = 123.45 becomes 123, and 1234.5 x 0.01 = 12.345
    // becomes 12. The expected values are written as the same quotients, since the comparison is
    // exact and 12.0 / 0.01 need not have the same bits as a typed-in 1200.
    const Case cases[] = {
        {1.2345f, 2, 123.0 / 100.0, "1.2345 to two decimals"},
        {-1.25f, 1, -13.0 / 10.0, "-12.5 tenths round away from zero"},
        {2.5f, 0, 3.0, "no decimals"},
        {1234.5f, -2, 12.0 / 0.01, "negative n rounds to hundreds"},
        // 0.015f is just below 0.015; x * 100 in double is below 1.5 but rounds to 1.5 in float.
        {0.015f, 2, 2.0 / 100.0, "x * 10^n was not rounded to float before rounding to int"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(round_to_decimals(c.x, c.n), c.expected) << c.why;
}

TEST(MathExtras, NormalizeSingleRoundsTheReciprocal)
{
    // (-11, -12, -5) was found by search: the rounded and the unrounded reciprocal give
    // different components, so this also tells normalize_single from qel_vec3::normalize.
    const float x = -11, y = -12, z = -5;
    // The squares sum to 121 + 144 + 25 = 290 exactly, so the first rounding that matters is that
    // of the root to float. The reciprocal is then rounded a second time, and each product a
    // third.
    const float length = float(std::sqrt((double(x) * x + double(y) * y) + double(z) * z));
    const float reciprocal = float(1.0 / double(length));
    qel_vec3 v(x, y, z);
    normalize_single(v);
    EXPECT_TRUE(same_bits(v, {x * reciprocal, y * reciprocal, z * reciprocal}))
        << "normalize_single does not multiply by float(1 / float length)";
}

TEST(MathExtras, MatrixAndPointHelpers)
{
    // invert_matrix: source first, destination second, source left alone.
    qel_mat4 source;
    source.m[3] = 2, source.m[7] = -3, source.m[11] = 4;
    qel_mat4 destination;
    // A new matrix is already the identity, so without this 9 a skipped write to element 0 would
    // go unnoticed.
    destination.m[0] = 9;
    invert_matrix(source, destination);
    EXPECT_TRUE(destination.m[0] == 1 && destination.m[3] == -2 && destination.m[7] == 3 && destination.m[11] == -4)
        << "invert_matrix did not write the inverse of its first argument into its second";
    EXPECT_TRUE(source.m[0] == 1 && source.m[3] == 2) << "invert_matrix changed its source";

    // transform_affine: rows of four with the translation last.
    const float affine[12] = {1, 2, 3, 10, 4, 5, 6, 20, 7, 8, 9, 30};
    qel_vec3 out;
    // The first row gives 1 + 2 + 3 x 2 + 10 = 19, the second 4 + 5 + 12 + 20 = 41, the third 7 +
    // 8 + 18 + 30 = 63.
    transform_affine(affine, {1, 1, 2}, out);
    EXPECT_TRUE(same_bits(out, {19, 41, 63})) << "transform_affine does not use rows of four with the translation at 3, 7, 11";

    // transform_3x3: stored column by column, so (1, 0, 0) picks the first three floats.
    const float columns[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    transform_3x3(columns, {1, 0, 0}, out);
    EXPECT_TRUE(same_bits(out, {1, 2, 3})) << "transform_3x3 does not read its matrix by columns";
    // By columns x is 1 x 1 + 4 x 2 + 7 x 3 = 30; reading the nine floats by rows would give 14
    // instead.
    transform_3x3(columns, {1, 2, 3}, out);
    EXPECT_TRUE(same_bits(out, {30, 36, 42})) << "transform_3x3 of (1, 2, 3)";
    qel_vec3 same(1, 2, 3);
    // All three inputs must be read before the first output is stored, or y would be computed from
    // an x that is already 30.
    transform_3x3(columns, same, same);
    EXPECT_TRUE(same_bits(same, {30, 36, 42})) << "transform_3x3 with input and output the same vector";

    // triangle_normal: (p2 - p1) x (p3 - p1), not normalized.
    float nx, ny, nz;
    // The edges from the first corner are (3, 0, 0) and (0, 2, 0), so the cross product is (0, 0,
    // 3 x 2), twice the triangle's area in length.
    const float triangle[9] = {1, 1, 1, 4, 1, 1, 1, 3, 1};
    triangle_normal(triangle, nx, ny, nz);
    EXPECT_TRUE(same_bits({nx, ny, nz}, {0, 0, 6})) << "triangle_normal of a counter-clockwise 3 by 2 right triangle";
    const float reversed[9] = {1, 1, 1, 1, 3, 1, 4, 1, 1};
    triangle_normal(reversed, nx, ny, nz);
    EXPECT_TRUE(same_bits({nx, ny, nz}, {0, 0, -6})) << "triangle_normal does not flip with the winding";
}
