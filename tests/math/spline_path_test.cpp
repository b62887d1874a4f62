// SPDX-License-Identifier: MIT
// qel_spline_path: the random control points, segment loading and the B-spline blend.
#include "float_bits.h"
#include "qel_random.h"
#include "qel_spline_path.h"
#include "reference_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Checks qel_spline_path by restating its arithmetic separately and comparing results, mostly bit
// for bit. reference_points rebuilds the control points from reference_generator,
// reference_evaluate rebuilds the blend, and loaded_from ties p0..p3 back to the control points
// they should copy. A typical test fills a path, moves it with seek or advance, then looks at
// loaded_segment, local_t and the working points or at the evaluated point. Order matters: the
// working points are copies refreshed when a move enters another segment, so a test that wants to
// see a load must first stand in a different one.
constexpr std::uint32_t mesh_seed = 46;
constexpr int points_per_call = 250;
constexpr float one_sixth = 0.16666667f;
constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();

// The control points restated from their definition: per pass the draws go to z, y, x, each
// component formed in double and rounded once; `calls` passes of 250 from one seeding.
std::vector<qel_vec3> reference_points(std::uint32_t seed, int calls)
{
    // One generator serves all passes, so a second pass continues the draws instead of repeating
    // them. The index i does restart, so point 250 has its y near 0 again, not near 475.
    reference_generator generator(seed);
    auto unit = [&generator] { return 2.0 * (double(generator.next()) / 32767.0) - 1.0; };
    std::vector<qel_vec3> points;
    for (int call = 0; call < calls; ++call)
        for (int i = 0; i < points_per_call; ++i) {
            // Three separate statements fix the draw order z, y, x; drawing inside the braces of
            // push_back would run left to right and hand the first draw to x. unit() maps a draw
            // of 0 to -1 and 32767 to 1.
            const float z = float(unit() * 4.0);
            const float y = float(unit() + 1.9 * double(i));
            const float x = float(unit() * 4.0);
            points.push_back({x, y, z});
        }
    return points;
}

// The blend restated component by component: t2 and t3 rounded to float, the weights formed
// in double from those floats and rounded, then float products, float sums first to last,
// and a float multiplication by the float nearest 1/6.
qel_vec3 reference_evaluate(float t, const qel_vec3 (&p)[4])
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    // The weights are six times the usual B-spline weights, hence the final scaling by one_sixth.
    // At t = 0 they are 1, 4, 1, 0 and at t = 1 they are 0, 1, 4, 1, so the end of one segment
    // meets the start of the next.
    const float w[4] = {
        float(((1.0 - 3.0 * double(t)) + 3.0 * double(t2)) - double(t3)),
        float((4.0 - 6.0 * double(t2)) + 3.0 * double(t3)),
        float(((3.0 * double(t) + 1.0) + 3.0 * double(t2)) - 3.0 * double(t3)),
        t3,
    };
    float out[3];
    for (int axis = 0; axis < 3; ++axis) {
        auto component = [axis](const qel_vec3& v) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
        // The sum starts from the first product, not from 0.0f: adding +0 would turn a product of
        // -0 into +0, and same_bits tells the two apart.
        float sum = component(p[0]) * w[0];
        for (int k = 1; k < 4; ++k)
            sum = sum + component(p[k]) * w[k];
        out[axis] = sum * one_sixth;
    }
    return {out[0], out[1], out[2]};
}

void randomize_from_mesh_seed(qel_spline_path& path)
{
    // A fresh generator per call gives each path filled here the same 250 points. A test that
    // needs the draws to continue across calls must keep its own generator.
    qel_random draws(mesh_seed);
    path.randomize(draws);
}

// The working points must be copies of control points first, first+1, ... (mod n).
::testing::AssertionResult loaded_from(qel_spline_path& path, std::uint32_t first)
{
    // The path must hold at least one point, since n is the divisor below. With n = 250 and first
    // = 249 the expected indices are 249, 0, 1, 2.
    const std::uint32_t n = path.control_points.used_count();
    const qel_vec3* working[4] = {&path.p0, &path.p1, &path.p2, &path.p3};
    for (std::uint32_t k = 0; k < 4; ++k) {
        const std::uint32_t index = (first + k) % n;
        const ::testing::AssertionResult r = same_bits(*working[k], path.control_points[index]);
        if (!r)
            return ::testing::AssertionFailure() << "p" << k << " is not control point " << index << ": " << r.message();
    }
    return ::testing::AssertionSuccess();
}

// (a + 4b + c) / 6 in double, for a tolerance check of the t = 0 point.
::testing::AssertionResult near_knot_point(const qel_vec3& actual, const qel_vec3& a, const qel_vec3& b, const qel_vec3& c)
{
    const float got[3] = {actual.x, actual.y, actual.z};
    const double exact[3] = {(double(a.x) + 4.0 * b.x + c.x) / 6.0, (double(a.y) + 4.0 * b.y + c.y) / 6.0,
                             (double(a.z) + 4.0 * b.z + c.z) / 6.0};
    // The tolerance follows the size of the terms, not of the result, because terms of opposite
    // sign can cancel. With a = c = 4 and b = -2 the exact value is 0, yet the scale is 16 and
    // leaves room for rounding.
    const double scale[3] = {std::fabs(a.x) + 4.0 * std::fabs(b.x) + std::fabs(c.x),
                             std::fabs(a.y) + 4.0 * std::fabs(b.y) + std::fabs(c.y),
                             std::fabs(a.z) + 4.0 * std::fabs(b.z) + std::fabs(c.z)};
    for (int k = 0; k < 3; ++k)
        if (std::fabs(got[k] - exact[k]) > 4.0 * std::numeric_limits<float>::epsilon() * scale[k])
            return ::testing::AssertionFailure() << "component " << k << " is " << got[k] << ", (a + 4b + c)/6 is " << exact[k];
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(SplinePath, NewPathIsEmptyAndZero)
{
    qel_spline_path path;
    EXPECT_EQ(path.control_points.used_count(), 0u) << "a new path has control points";
    EXPECT_TRUE(path.local_t == 0 && path.current_position == 0 && path.loaded_segment == 0)
        << "a new path does not start at position 0, segment 0";
    for (const qel_vec3* p : {&path.p0, &path.p1, &path.p2, &path.p3})
        EXPECT_TRUE(same_bits(*p, {0, 0, 0})) << "a new path's working points are not zero";
}

TEST(SplinePath, RandomizeDrawsTheStatedPointsAndLoadsTheFirstFour)
{
    qel_spline_path path;
    randomize_from_mesh_seed(path);
    const std::vector<qel_vec3> expected = reference_points(mesh_seed, 1);
    // An assertion, not an expectation, because the loop below indexes all 250 points.
    ASSERT_EQ(path.control_points.used_count(), std::uint32_t(points_per_call)) << "randomize did not append 250 points";
    for (int i = 0; i < points_per_call; ++i) {
        const qel_vec3& p = path.control_points[i];
        ASSERT_TRUE(same_bits(p, expected[i])) << "control point " << i << " is not (x, y, z) of draws z, y, x";
        EXPECT_TRUE(std::fabs(p.x) <= 4 && std::fabs(p.z) <= 4) << "control point " << i << " leaves [-4, 4] in x or z";
        // The extra 1e-4 covers rounding y to float: near 473 neighbouring floats are about 3e-5
        // apart.
        EXPECT_LE(std::fabs(double(p.y) - 1.9 * i), 1.0 + 1e-4) << "control point " << i << " is not within 1 of 1.9 i";
    }
    EXPECT_TRUE(loaded_from(path, 0)) << "randomize did not load points 0..3";

    qel_spline_path again;
    randomize_from_mesh_seed(again);
    for (int i = 0; i < points_per_call; ++i)
        ASSERT_TRUE(same_bits(again.control_points[i], path.control_points[i]))
            << "two paths seeded alike differ at control point " << i;
}

TEST(SplinePath, SecondRandomizeAppendsAndReloadsTheFirstFour)
{
    qel_spline_path path;
    qel_random draws(mesh_seed);
    path.randomize(draws);
    // Moves to segment 3 so that points 3..6 are loaded; otherwise the first four would still be
    // in place from the first call and the final check could not show a reload.
    path.seek(3.5f);
    path.randomize(draws);
    const std::vector<qel_vec3> expected = reference_points(mesh_seed, 2);
    ASSERT_EQ(path.control_points.used_count(), 2u * points_per_call) << "a second randomize did not leave 500 points";
    for (int i = 0; i < 2 * points_per_call; ++i)
        ASSERT_TRUE(same_bits(path.control_points[i], expected[i]))
            << "control point " << i << " after a second randomize (first 250 unchanged, then 250 more draws)";
    EXPECT_TRUE(loaded_from(path, 0)) << "a second randomize did not load points 0..3 again";
}

TEST(SplinePath, KnotPointsAreTheWeightedAverageOfThreeControlPoints)
{
    qel_spline_path path;
    randomize_from_mesh_seed(path);
    auto& cp = path.control_points;

    path.seek(0.0f);
    const qel_vec3 at_zero = path.evaluate();
    EXPECT_TRUE(near_knot_point(at_zero, cp[0], cp[1], cp[2])) << "seek(0) is not (P0 + 4 P1 + P2)/6";
    const qel_vec3 first_four[4] = {cp[0], cp[1], cp[2], cp[3]};
    EXPECT_TRUE(same_bits(at_zero, reference_evaluate(0.0f, first_four))) << "seek(0) is not the staged blend";

    path.seek(1.0f);
    // Position 1 could also be read as segment 0 at local_t 1, which is the same curve point;
    // these checks pin it to the start of segment 1.
    EXPECT_EQ(path.loaded_segment, 1) << "seek(1) did not select segment 1";
    EXPECT_TRUE(same_bits(path.local_t, 0.0f)) << "seek(1) does not start segment 1 at local_t 0";
    EXPECT_TRUE(loaded_from(path, 1)) << "seek(1) did not load points 1..4";
    const qel_vec3 at_one = path.evaluate();
    EXPECT_TRUE(near_knot_point(at_one, cp[1], cp[2], cp[3])) << "seek(1) is not (P1 + 4 P2 + P3)/6";

    // The largest float below 1 still belongs to segment 0 and blends points 0..3, so this
    // compares the two sides of the join.
    path.seek(std::nextafter(1.0f, 0.0f));
    const qel_vec3 below_one = path.evaluate();
    EXPECT_LT(std::fabs(below_one.x - at_one.x) + std::fabs(below_one.y - at_one.y) + std::fabs(below_one.z - at_one.z), 1e-3f)
        << "positions just below 1 do not approach the point at 1";
}

TEST(SplinePath, EvaluateRoundsEveryStageAsStated)
{
    // Found by search: t2 or t3 held in double (in the weights or in b3 alone), weights
    // formed in float or left unrounded, (1 - t)^3 for b0, another order of the four sums, a
    // double sum, a division by 6 or a multiplication by the double 1/6 each change at least
    // one component of this point.
    const float t = 0x1.8ac41ap-1f;
    const qel_vec3 points[4] = {
        {-0x1.44ba1cp+0f, 0x1.80cc04p+8f, -0x1.2ff414p+1f},
        {-0x1.778f32p+1f, 0x1.82a3b8p+8f, -0x1.87b766p+1f},
        {0x1.f8f1ap+0f, 0x1.837338p+8f, 0x1.43a7d8p+0f},
        {-0x1.0fa9dcp+0f, 0x1.84d6c8p+8f, -0x1.ea4cp+1f},
    };
    qel_spline_path path;
    for (const qel_vec3& p : points)
        path.control_points.push(p);
    // A new path already reports segment 0 while its working points are zero. Going to segment 1
    // first makes the seek to t a change of segment, which loads the pushed points.
    path.seek(1.5f);
    path.seek(t);
    ASSERT_TRUE(loaded_from(path, 0)) << "seek back into segment 0 did not load points 0..3";
    EXPECT_TRUE(same_bits(path.evaluate(), reference_evaluate(t, points)))
        << "evaluate is not the staged B-spline blend scaled by 0.16666667f";
}

TEST(SplinePath, AdvanceWithinASegmentDoesNotReload)
{
    qel_spline_path path;
    randomize_from_mesh_seed(path);
    path.seek(2.5f);
    ASSERT_TRUE(loaded_from(path, 2)) << "seek(2.5) did not load points 2..5";
    const qel_vec3 before[4] = {path.p0, path.p1, path.p2, path.p3};
    // Any copy out of the sequence from now on would bring in these markers.
    for (std::uint32_t i = 2; i < 6; ++i)
        path.control_points[i] = qel_vec3(1e6f, 1e6f, 1e6f);

    path.advance(0.25f);
    EXPECT_TRUE(same_bits(path.current_position, 2.75f)) << "advance(0.25) from 2.5 is not at 2.75";
    EXPECT_EQ(path.loaded_segment, 2) << "advance within segment 2 changed the segment";
    EXPECT_TRUE(same_bits(path.local_t, 0.75f)) << "local_t at 2.75 is not 0.75";
    const qel_vec3* after[4] = {&path.p0, &path.p1, &path.p2, &path.p3};
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(same_bits(*after[k], before[k])) << "advance within the segment reloaded p" << k;

    // Segment 3 starts at an overwritten point, which proves the markers would have shown up had
    // the advance above copied anything.
    path.seek(3.0f);
    EXPECT_TRUE(same_bits(path.p0, {1e6f, 1e6f, 1e6f})) << "a seek into a new segment did not reload";
}

TEST(SplinePath, SeekSelectsSegmentIndicesAndLocalParameter)
{
    struct Case {
        float position;
        std::int32_t segment;
        std::uint32_t first_point;  // segment mod 250, by hand
        float local_t;
        const char* what;
    };
    // Segments truncate toward zero, so -0.5 stays in segment 0 and -1.5 gives -1. The first point
    // is the non-negative remainder: -2147483648 leaves -148 after division by 250, and adding 250
    // gives 102. At 2^31 the segment is clamped to 2147483647 and local_t is 1; subtracting in
    // float would round the segment up to 2^31 and give 0. For 1e10 the difference 7852516353
    // rounds to the nearest float, 7852516352.
    const Case cases[] = {
        {0.25f, 0, 0, 0.25f, "inside segment 0"},
        {-0.5f, 0, 0, -0.5f, "just below 0: segment 0 continued backwards"},
        {248.5f, 248, 248, 0.5f, "wrap-around: points 248, 249, 0, 1"},
        {250.25f, 250, 0, 0.25f, "one full turn: the points of 0.25"},
        {-1.5f, -1, 249, -0.5f, "segment -1 loads n-1, 0, 1, 2"},
        {-251.25f, -251, 249, -0.25f, "segment -251 is segment -1 again"},
        {2147483520.0f, 2147483520, 20, 0.0f, "the largest float below 2^31"},
        {-2147483648.0f, int32_min, 102, 0.0f, "-2^31 fits exactly"},
        {2147483648.0f, int32_max, 147, 1.0f, "2^31 is clamped to 2^31 - 1"},
        {1e10f, int32_max, 147, 7852516352.0f, "far beyond the range: clamped, local_t = position - segment"},
        {-1e10f, int32_min, 102, -7852516352.0f, "far below the range: clamped"},
        {infinity, int32_max, 147, infinity, "+infinity is clamped"},
        {-infinity, int32_min, 102, -infinity, "-infinity is clamped"},
        {nan_value, 0, 0, nan_value, "NaN counts as segment 0"},
    };
    qel_spline_path path;
    randomize_from_mesh_seed(path);
    for (const Case& c : cases) {
        path.seek(5.5f);  // start elsewhere so that every case must load its own points
        path.seek(c.position);
        EXPECT_EQ(path.loaded_segment, c.segment) << c.what;
        EXPECT_TRUE(loaded_from(path, c.first_point)) << c.what;
        // NaN has many bit patterns, so it is tested by kind instead of through same_bits.
        if (std::isnan(c.local_t)) {
            EXPECT_TRUE(std::isnan(path.local_t)) << c.what << ": local_t is not NaN";
        } else {
            EXPECT_TRUE(same_bits(path.local_t, c.local_t)) << c.what << ": local_t";
        }
        EXPECT_TRUE(same_bits(path.current_position, c.position) || std::isnan(c.position))
            << c.what << ": current_position is not the position given";
        // The result is ignored: the call only has to complete, even when local_t is huge,
        // infinite or NaN.
        path.evaluate();
    }
}

TEST(SplinePath, PositionsOneTurnApartLoadTheSameWorkingPoints)
{
    qel_spline_path a, b;
    randomize_from_mesh_seed(a);
    randomize_from_mesh_seed(b);
    // Both positions have the exact fraction 0.25, and segments 250 and 0 both start at point 0,
    // so the blends can be compared by bits.
    a.seek(250.25f);
    b.seek(0.25f);
    EXPECT_TRUE(same_bits(a.evaluate(), b.evaluate())) << "seek(250.25) and seek(0.25) give different points";
}

TEST(SplinePath, EmptyPathLoadsNothingAndEvaluatesToTheOrigin)
{
    qel_spline_path path;
    // With no control points there is no valid index and no modulus to wrap by, so seek must skip
    // the load for in-range, clamped and NaN positions alike.
    for (const float position : {0.0f, 0.75f, 3.5f, -7.25f, 1e10f, nan_value}) {
        path.seek(position);
        EXPECT_TRUE(same_bits(path.p0, {0, 0, 0}) && same_bits(path.p3, {0, 0, 0}))
            << "seek on an empty path changed the working points";
        // Within [0, 1) the weights are not negative, so zero points blend to +0. A NaN position
        // is excluded by the comparison; its weights would turn the zeros into NaN.
        if (position >= 0 && position < 1) {
            EXPECT_TRUE(same_bits(path.evaluate(), {0, 0, 0})) << "an empty path does not evaluate to the origin";
        }
    }

    // A non-zero marker is needed because overwriting zeros with zeros would go unnoticed. The two
    // seeks land in segments -7 and 42, so each one crosses into a new segment.
    const qel_vec3 kept(1, 2, 3);
    path.p1 = kept;
    path.seek(-7.25f);
    path.seek(42.5f);
    EXPECT_TRUE(same_bits(path.p1, kept)) << "a seek with nothing to load overwrote the working points";
}
