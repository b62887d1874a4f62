// SPDX-License-Identifier: MIT
// qel_vec3: exact results, the double-precision intermediates and where they are rounded.
#include "float_bits.h"
#include "qel_vec3.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// 4097 squared is 16785409, which needs 25 bits: a float product or sum would lose the last 1.
constexpr float wide_square_root = 4097.0f;
// 2^30 squared is 2^60, which swallows a 1 in double: the summation order decides the result.
constexpr float big = 1073741824.0f;

// The length as stated: sum of squares in double, double square root, rounded once.
float reference_length(float x, float y, float z)
{
    const double sum = (double(x) * double(x) + double(y) * double(y)) + double(z) * double(z);
    return float(std::sqrt(sum));
}

// normalize as stated: the length rounded to float, its reciprocal kept in double.
qel_vec3 reference_normalized(float x, float y, float z)
{
    const double reciprocal = 1.0 / double(reference_length(x, y, z));
    return {float(double(x) * reciprocal), float(double(y) * reciprocal),
            float(double(z) * reciprocal)};
}

} // namespace

TEST(Vec3, ConstructionOrderAndDefault)
{
    const qel_vec3 v(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(v.x, 1.0f) << "first constructor argument is not x";
    EXPECT_EQ(v.y, 2.0f) << "second constructor argument is not y";
    EXPECT_EQ(v.z, 3.0f) << "third constructor argument is not z";
    const qel_vec3 zero;
    EXPECT_TRUE(zero.x == 0.0f && zero.y == 0.0f && zero.z == 0.0f)
        << "a default vector is not (0, 0, 0)";
    EXPECT_EQ(sizeof(qel_vec3), 3 * sizeof(float)) << "qel_vec3 is not three packed floats";
}

TEST(Vec3, DotIsSummedInDoubleInTheStatedOrderAndNotRounded)
{
    struct Case {
        qel_vec3 a, b;
        double expected;
        const char* why;
    };
    const Case cases[] = {
        {{1, 2, 3}, {4, -5, 6}, 12.0, "plain scalar product"},
        {{wide_square_root, 0, 0}, {wide_square_root, 0, 0}, 16785409.0,
         "result was rounded to float (16785409 is not a float)"},
        {{1, big, big}, {1, big, -big}, 0.0,
         "not summed as (x*x' + y*y') + z*z' (the 1 must be absorbed by 2^60 first)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.dot(c.b), c.expected) << c.why;
}

TEST(Vec3, LengthIsExactForPythagoreanComponents)
{
    EXPECT_EQ(qel_vec3(3, 4, 12).length(), 13.0f) << "length of (3, 4, 12) is not exactly 13";
    EXPECT_EQ(qel_vec3(0, 0, 0).length(), 0.0f) << "length of the zero vector is not 0";
}

TEST(Vec3, LengthRoundsOnlyTheDoubleSquareRoot)
{
    // Found by search: a float sum of squares, or a float square root of the rounded sum,
    // each land one unit in the last place above the correctly staged result.
    const float x = 0x1.f2263ap+0f, y = 0x1.578dbp+0f, z = 0x1.f0ba2p+0f;
    EXPECT_TRUE(same_bits(qel_vec3(x, y, z).length(), reference_length(x, y, z)))
        << "length is not float(sqrt((x*x + y*y) + z*z)) computed in double";
}

TEST(Vec3, CrossIsRightHandedAndRoundedPerComponent)
{
    qel_vec3 c;
    c.cross({1, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(same_bits(c, {0, 0, 1})) << "x cross y is not z";
    c.cross({0, 1, 0}, {1, 0, 0});
    EXPECT_TRUE(same_bits(c, {0, 0, -1})) << "y cross x is not -z";

    // 4097*4097 - 4096*4096 = 8193 in double; in float the first product rounds to 16785408.
    c.cross({0, wide_square_root, 4096}, {0, 4096, wide_square_root});
    EXPECT_EQ(c.x, 8193.0f) << "cross component was not formed in double before rounding";
}

TEST(Vec3, CrossMayOverwriteItsOwnOperand)
{
    qel_vec3 a(1, 2, 3);
    const qel_vec3 b(4, 5, 6);
    a.cross(a, b);
    // (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4)
    EXPECT_TRUE(same_bits(a, {-3, 6, -3})) << "cross with this as first operand used a half-updated vector";
    qel_vec3 d(4, 5, 6);
    d.cross(qel_vec3(1, 2, 3), d);
    EXPECT_TRUE(same_bits(d, {-3, 6, -3})) << "cross with this as second operand used a half-updated vector";
}

TEST(Vec3, NormalizeUsesTheRoundedLengthAndAnUnroundedReciprocal)
{
    qel_vec3 v(3, 0, 4);
    v.normalize();
    EXPECT_TRUE(v.x == 0.6f && v.y == 0.0f && v.z == 0.8f) << "(3, 0, 4) did not become (0.6, 0, 0.8)";

    // Found by search: keeping the length in double, or rounding the reciprocal to float,
    // each changes a component of (1, 0, 6).
    qel_vec3 u(1, 0, 6);
    u.normalize();
    EXPECT_TRUE(same_bits(u, reference_normalized(1, 0, 6)))
        << "normalize is not float(c * (1 / double(length()))) for each component";
}

TEST(Vec3, NormalizeOfZeroGivesNotANumber)
{
    qel_vec3 v;
    v.normalize();
    EXPECT_TRUE(std::isnan(v.x) && std::isnan(v.y) && std::isnan(v.z))
        << "zero vector scaled by an infinite reciprocal must give NaN components";
}

TEST(Vec3, AddSubtractScaleAreSingleFloatOperationsAndLeaveThisAlone)
{
    const qel_vec3 v(1.5f, -2.0f, 0.1f);
    const qel_vec3 w(0.25f, 4.0f, 0.2f);
    EXPECT_TRUE(same_bits(v.add(w), {1.5f + 0.25f, -2.0f + 4.0f, 0.1f + 0.2f})) << "add is not one float addition per component";
    EXPECT_TRUE(same_bits(v.subtract(w), {1.5f - 0.25f, -2.0f - 4.0f, 0.1f - 0.2f})) << "subtract is not one float subtraction per component";
    EXPECT_TRUE(same_bits(v.scale(0.3f), {1.5f * 0.3f, -2.0f * 0.3f, 0.1f * 0.3f})) << "scale is not one float multiplication per component";
    EXPECT_TRUE(same_bits(v, {1.5f, -2.0f, 0.1f})) << "add, subtract or scale changed the vector they were called on";
}
