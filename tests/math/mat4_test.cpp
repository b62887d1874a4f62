// SPDX-License-Identifier: MIT
// qel_mat4: layout, products, the adjugate inverse and their rounding, aliasing.
#include "float_bits.h"
#include "gl_test_context.h"
#include "qel_mat4.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace {

using elements = std::array<float, 16>;

// 2^30: its square 2^60 swallows a 1 in double, so the order of a sum decides its result.
constexpr float big = 1073741824.0f;

// Found by search. Row 3 is row 1 + row 2 up to about 1e-4, so the minors that keep rows 1
// to 3 cancel heavily: keeping a minor or the determinant in double, forming them in float,
// rounding each triple product, reordering the six Sarrus terms, expanding along the first
// row or multiplying by a float reciprocal each change at least one element of the inverse.
constexpr elements telling = {
    0x1.1a804p-4f,  0x1.f225f8p+0f, 0x1.7c34bp+1f,  0x1.cefcfp-2f,
    0x1.2d2afp+0f,  0x1.7c9ae8p+1f, 0x1.24c52p+0f,  0x1.15376p-1f,
    0x1.77071cp+1f, 0x1.b3abd8p-1f, 0x1.8c73ep-1f,  0x1.c77618p-1f,
    0x1.06ceb6p+2f, 0x1.e986fap+1f, 0x1.eb020cp+0f, 0x1.6e575ep+0f,
};
// Found by search: with `telling` on the left, summing in float or rounding a partial sum
// changes at least one product element; the point does the same for transform_point.
constexpr elements telling_right = {
    -0x1.893f5p-2f,  -0x1.e3b6c4p+0f, -0x1.6c16b2p+1f, 0x1.4b6c6p+1f,
    0x1.31205p-2f,   0x1.57db6cp+1f,  -0x1.8d611p-2f,  -0x1.76ce4p-4f,
    -0x1.e942ap-2f,  -0x1.13a7f2p+0f, -0x1.049b1p+0f,  -0x1.09667cp+1f,
    -0x1.c5a8e2p+0f, 0x1.3174p+0f,    0x1.6e668p-1f,   -0x1.23e0c4p+1f,
};
const qel_vec3 telling_point(-0x1.33bafep+0f, -0x1.6c51p-4f, -0x1.66273ep+0f);

qel_mat4 matrix_of(const elements& e)
{
    qel_mat4 m;
    for (int k = 0; k < 16; ++k)
        m.m[k] = e[k];
    return m;
}

// The inverse restated from its definition: each minor by Sarrus in double, terms in the
// order aei + bfg + cdh - ceg - bdi - afh, rounded to float; the determinant along the first
// column in double, rounded to float; each element the signed minor over the determinant.
elements reference_inverse(const elements& a)
{
    auto minor = [&a](int row, int col) {
        int rows[3], cols[3];
        for (int k = 0, n = 0; k < 4; ++k)
            if (k != row)
                rows[n++] = k;
        for (int k = 0, n = 0; k < 4; ++k)
            if (k != col)
                cols[n++] = k;
        auto e = [&](int r, int c) { return double(a[4 * rows[r] + cols[c]]); };
        double sum = e(0, 0) * e(1, 1) * e(2, 2);
        sum += e(0, 1) * e(1, 2) * e(2, 0);
        sum += e(0, 2) * e(1, 0) * e(2, 1);
        sum -= e(0, 2) * e(1, 1) * e(2, 0);
        sum -= e(0, 1) * e(1, 0) * e(2, 2);
        sum -= e(0, 0) * e(1, 2) * e(2, 1);
        return float(sum);
    };
    double det = double(a[0]) * double(minor(0, 0));
    det -= double(a[4]) * double(minor(1, 0));
    det += double(a[8]) * double(minor(2, 0));
    det -= double(a[12]) * double(minor(3, 0));
    const float rounded_det = float(det);
    elements out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const float m = minor(c, r);
            out[4 * r + c] = ((r + c) & 1 ? -m : m) / rounded_det;
        }
    return out;
}

// Result element by element, in double, rounded once; the sum in its stated order.
elements reference_product(const elements& a, const elements& b)
{
    elements out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += double(a[4 * r + k]) * double(b[4 * k + c]);
            out[4 * r + c] = float(sum);
        }
    return out;
}

::testing::AssertionResult same_elements(const qel_mat4& actual, const elements& expected)
{
    for (int k = 0; k < 16; ++k) {
        const ::testing::AssertionResult r = same_bits(actual.m[k], expected[k]);
        if (!r)
            return ::testing::AssertionFailure() << "element " << k << ": " << r.message();
    }
    return ::testing::AssertionSuccess();
}

// Value comparison (so -0 equals 0), for results that are exact by hand.
::testing::AssertionResult equal_elements(const qel_mat4& actual, const elements& expected)
{
    for (int k = 0; k < 16; ++k)
        if (actual.m[k] != expected[k])
            return ::testing::AssertionFailure()
                   << "element " << k << " is " << actual.m[k] << ", expected " << expected[k];
    return ::testing::AssertionSuccess();
}

constexpr elements identity_elements = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

} // namespace

TEST(Mat4, NewAndResetMatricesAreTheIdentity)
{
    EXPECT_TRUE(same_elements(qel_mat4(), identity_elements)) << "a new matrix is not the identity";
    qel_mat4 m = matrix_of(telling);
    m.identity();
    EXPECT_TRUE(same_elements(m, identity_elements)) << "identity() did not reset every element";
    EXPECT_EQ(sizeof(qel_mat4), 16 * sizeof(float)) << "qel_mat4 is not sixteen packed floats";
}

TEST(Mat4, TransposeSwapsRowsAndColumnsAndTwiceRestores)
{
    qel_mat4 m;
    for (int k = 0; k < 16; ++k)
        m.m[k] = float(k);
    m.transpose();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m.m[4 * r + c], float(4 * c + r)) << "element (" << r << ", " << c << ") after transpose";
    m.transpose();
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(m.m[k], float(k)) << "transpose twice did not restore element " << k;
}

TEST(Mat4, GlMatrixTransposedHasTranslationAtThreeSevenEleven)
{
    REQUIRE_GL();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(5.0f, 6.0f, 7.0f);
    qel_mat4 m;
    glGetFloatv(GL_MODELVIEW_MATRIX, m.m);
    glPopMatrix();
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "reading the modelview matrix raised a GL error";
    m.transpose();
    EXPECT_TRUE(equal_elements(m, {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1}))
        << "a GL matrix, transposed, does not keep its translation at indices 3, 7 and 11";
}

TEST(Mat4, MultiplyGivesTheTrueProductEvenWhenAliased)
{
    // Small integers: every product is exact, so the reference is integer arithmetic.
    const elements a = {1, 2, 0, -1, 3, 0, 1, 2, 0, -2, 4, 1, 1, 1, 1, 1};
    const elements b = {2, 0, 1, 3, -1, 1, 0, 2, 0, 3, 1, -2, 4, 0, -3, 1};
    auto exact = [](const elements& x, const elements& y) {
        elements out{};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                std::int64_t sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += std::int64_t(x[4 * r + k]) * std::int64_t(y[4 * k + c]);
                out[4 * r + c] = float(sum);
            }
        return out;
    };
    qel_mat4 separate;
    separate.multiply(matrix_of(a), matrix_of(b));
    EXPECT_TRUE(equal_elements(separate, exact(a, b))) << "a x b into a separate matrix";

    qel_mat4 left = matrix_of(a);
    left.multiply(left, matrix_of(b));
    EXPECT_TRUE(equal_elements(left, exact(a, b))) << "a x b with this = a was partly updated";

    qel_mat4 right = matrix_of(b);
    right.multiply(matrix_of(a), right);
    EXPECT_TRUE(equal_elements(right, exact(a, b))) << "a x b with this = b was partly updated";

    qel_mat4 both = matrix_of(a);
    both.multiply(both, both);
    EXPECT_TRUE(equal_elements(both, exact(a, a))) << "a x a with this = a = b was partly updated";
}

TEST(Mat4, MultiplyRoundsOnceAfterTheOrderedDoubleSum)
{
    qel_mat4 m;
    m.multiply(matrix_of(telling), matrix_of(telling_right));
    EXPECT_TRUE(same_elements(m, reference_product(telling, telling_right)))
        << "product elements are not float(((a0*b0 + a1*b1) + a2*b2) + a3*b3) in double";

    // Row 0 times column 0 is ((1 + 2^60) - 2^60) + 0 = 0; any other grouping keeps the 1.
    elements a = identity_elements, b = identity_elements;
    a[0] = 1, a[1] = big, a[2] = big, a[3] = 0;
    b[0] = 1, b[4] = big, b[8] = -big, b[12] = 0;
    m.multiply(matrix_of(a), matrix_of(b));
    EXPECT_EQ(m.m[0], 0.0f) << "product terms were not summed first to last";
}

TEST(Mat4, TransformPointReadsRowsZeroToTwoOnly)
{
    qel_mat4 m = matrix_of(telling);
    const qel_vec3 origin = m.transform_point({0, 0, 0});
    EXPECT_TRUE(same_bits(origin, {telling[3], telling[7], telling[11]}))
        << "the origin does not map to the elements at indices 3, 7 and 11";

    const qel_vec3 before = m.transform_point(telling_point);
    for (int k = 12; k < 16; ++k)
        m.m[k] = 1e30f;
    EXPECT_TRUE(same_bits(m.transform_point(telling_point), before))
        << "changing the last row changed transform_point";

    qel_vec3 expected;
    float* out[3] = {&expected.x, &expected.y, &expected.z};
    const double p[3] = {telling_point.x, telling_point.y, telling_point.z};
    for (int r = 0; r < 3; ++r) {
        double sum = 0.0;
        for (int c = 0; c < 3; ++c)
            sum += double(telling[4 * r + c]) * p[c];
        *out[r] = float(sum + double(telling[4 * r + 3]));
    }
    EXPECT_TRUE(same_bits(before, expected))
        << "transform_point is not float(((m0*x + m1*y) + m2*z) + m3) in double";

    // ((1 + 2^60) - 2^60) + 0 = 0 only in the stated order.
    qel_mat4 t;
    t.m[0] = 1, t.m[1] = big, t.m[2] = big, t.m[3] = 0;
    EXPECT_EQ(t.transform_point({1, big, -big}).x, 0.0f) << "transform_point terms not summed first to last";
}

TEST(Mat4, InvertOfExactCases)
{
    struct Case {
        elements source, inverse;
        const char* what;
    };
    const Case cases[] = {
        {identity_elements, identity_elements, "identity"},
        {{1, 0, 0, 3, 0, 1, 0, -4, 0, 0, 1, 5.5f, 0, 0, 0, 1},
         {1, 0, 0, -3, 0, 1, 0, 4, 0, 0, 1, -5.5f, 0, 0, 0, 1},
         "pure translation"},
        // Determinant 1, so the integer inverse is exact: [[2 1] [1 1]] and a shear by 3.
        {{2, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 3, 0, 0, 0, 1},
         {1, -1, 0, 0, -1, 2, 0, 0, 0, 0, 1, -3, 0, 0, 0, 1},
         "unimodular integer matrix"},
        // Determinant -8, reached only through a(1, 0): needs the alternating signs and M(c, r).
        {{0, 2, 0, 0, 1, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1},
         {0, 1, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1},
         "scaled row swap"},
    };
    for (const Case& c : cases) {
        qel_mat4 m;
        m.invert(matrix_of(c.source));
        EXPECT_TRUE(equal_elements(m, c.inverse)) << "inverse of the " << c.what;
    }
}

TEST(Mat4, InvertMatchesTheStagedAdjugateBitForBit)
{
    qel_mat4 m;
    m.invert(matrix_of(telling));
    EXPECT_TRUE(same_elements(m, reference_inverse(telling)))
        << "invert is not the float minors over the float first-column determinant";
    m.invert(matrix_of(telling_right));
    EXPECT_TRUE(same_elements(m, reference_inverse(telling_right)))
        << "invert of a well-conditioned matrix is not the staged adjugate";
}

TEST(Mat4, InvertInPlaceGivesTheSameElements)
{
    qel_mat4 separate;
    separate.invert(matrix_of(telling));
    qel_mat4 in_place = matrix_of(telling);
    in_place.invert(in_place);
    EXPECT_TRUE(same_elements(in_place, std::to_array(separate.m)))
        << "inverting a matrix into itself read elements it had already overwritten";
}

TEST(Mat4, InvertOfASingularMatrixCompletesWithSpecialValues)
{
    // Rows 0 and 1 are equal: the determinant is 0, and some minors are not.
    const elements singular = {1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 2, 5, 0, 1, 1};
    qel_mat4 m;
    m.invert(matrix_of(singular));
    bool saw_infinity = false;
    for (int k = 0; k < 16; ++k) {
        EXPECT_FALSE(std::isfinite(m.m[k])) << "element " << k << " of a singular inverse is finite";
        saw_infinity = saw_infinity || std::isinf(m.m[k]);
    }
    EXPECT_TRUE(saw_infinity) << "a non-zero minor over a zero determinant must give an infinity";
}
