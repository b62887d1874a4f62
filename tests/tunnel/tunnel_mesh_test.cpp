// SPDX-License-Identifier: MIT
// prepare: the seeded path and its samples, the ring frames, the GL calls that carry them,
// and the GL state a build leaves.
#include "gl_test_context.h"
#include "prepared_tunnel.h"
#include "tunnel_reference.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace ref = tunnel_reference;

namespace {

constexpr int rings = 1000;
constexpr std::uint32_t seed = 46;
constexpr int control_point_count = 250;
// The frame's origin is carried in float through about 3000 matrix operations on coordinates
// up to ~450, each rounding by ~3e-5; its random walk reaches ~1.5e-3 by the last rings, and the
// ring vectors are taken relative to the sampled points, so they inherit it.
constexpr double frame_tolerance = 3e-3;
// 1.5e-3 / 0.43 is about 0.0035 radians, or 0.2 degrees.
constexpr double half_turn_tolerance = 0.2;   // degrees: that drift seen across a 0.43-long segment
constexpr double ring_one_tolerance = 4e-7;  // a few float roundings, no accumulated drift
constexpr double degrees_per_radian = 180.0 / 3.141592653589793;

// Stricter than ==: 0 and -0 count as different, while two NaNs with the same bits count as equal.
bool same_bits(const qel_vec3& a, const qel_vec3& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string text(const qel_vec3& v)
{
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

// The unit bisector of the two segments meeting at ring i.
ref::dvec bisector(const qel_vec3* points, int i)
{
    // Both directions are made unit before they are added, so a longer segment does not pull the
    // bisector its way: (1, 0, 0) and (0, 1, 0) give (0.707, 0.707, 0) whatever the lengths. Needs
    // a point on either side, so i must lie between 1 and the last index less one.
    const ref::dvec in = ref::unit(ref::sub(ref::to_d(points[i]), ref::to_d(points[i - 1])));
    const ref::dvec out = ref::unit(ref::sub(ref::to_d(points[i + 1]), ref::to_d(points[i])));
    return ref::unit({in.x + out.x, in.y + out.y, in.z + out.z});
}

// One recorded build serves the tests of this fixture, which follow it from control points to
// samples, ring frames and finally the order of GL calls. They treat the shared module as
// read-only; a test that changed it would upset those after it.
class TunnelMesh : public ::testing::Test {
protected:
    static prepared_tunnel* built;

    void SetUp() override
    {
        REQUIRE_GL();
        if (built == nullptr) {
            built = new prepared_tunnel;
            built->prepare_recorded();
        }
    }
    qel_module_dorvalen_tunnel& module() { return built->rig.module(); }
};
prepared_tunnel* TunnelMesh::built = nullptr;

} // namespace

TEST_F(TunnelMesh, PathHoldsTheControlPointsOfSeed46)
{
    const auto expected = ref::seeded_control_points(seed, control_point_count);
    const auto& points = module().path.control_points;
    // Must stop the test on failure, since the loop below reads 250 entries straight out of
    // storage.
    ASSERT_EQ(points.used_count(), std::uint32_t(control_point_count)) << "prepare did not draw 250 control points";
    for (int i = 0; i < control_point_count; ++i)
        ASSERT_TRUE(same_bits(points.storage[i], expected[std::size_t(i)]))
            << "control point " << i << " is " << text(points.storage[i]) << ", seed 46 gives " << text(expected[std::size_t(i)]);
}

TEST_F(TunnelMesh, SamplesArePathPointsAtRunningSumsOfTheStepScaledByFive)
{
    // The control points are drawn afresh from the seed rather than read from the module, so a
    // wrong path fails here as well as in the test above.
    const auto control = ref::seeded_control_points(seed, control_point_count);
    // The comparison below is bit for bit, so the reference has to round in the same places as
    // prepare. Positions that are equal on paper but summed in another way would fail.
    const auto positions = ref::sample_positions();
    for (int i = 0; i < rings; ++i) {
        const qel_vec3 expected = ref::tunnel_point(control, positions[std::size_t(i)]);
        ASSERT_TRUE(same_bits(module().path_points[i], expected))
            << "path_points[" << i << "] is " << text(module().path_points[i]) << ", the path at "
            << positions[std::size_t(i)] << " gives " << text(expected);
    }
}

TEST_F(TunnelMesh, EndRingsHaveNoFrameAndRingOneIsUnitToRounding)
{
    const qel_vec3 zero;
    for (int i : {0, rings - 1}) {
        EXPECT_TRUE(same_bits(module().ring_up[i], zero)) << "ring_up[" << i << "] is not zero";
        EXPECT_TRUE(same_bits(module().ring_side[i], zero)) << "ring_side[" << i << "] is not zero";
    }
    // Ring 1 is read after only the first set-up and a single half turn, so it gets the tight
    // tolerance; later rings carry the drift of the steps before them.
    EXPECT_NEAR(ref::norm(ref::to_d(module().ring_up[1])), 1.0, ring_one_tolerance) << "ring_up[1] is not unit";
    EXPECT_NEAR(ref::norm(ref::to_d(module().ring_side[1])), 1.0, ring_one_tolerance) << "ring_side[1] is not unit";
}

TEST_F(TunnelMesh, RingFramesAreUnitPerpendicularAndStandOnTheBisector)
{
    const qel_vec3* points = module().path_points;
    // The end rings are left out: they have no frame, and bisector would read outside the samples.
    for (int i = 1; i < rings - 1; ++i) {
        const ref::dvec up = ref::to_d(module().ring_up[i]);
        const ref::dvec side = ref::to_d(module().ring_side[i]);
        const ref::dvec along = bisector(points, i);
        ASSERT_NEAR(ref::norm(up), 1.0, frame_tolerance) << "|ring_up| at ring " << i;
        ASSERT_NEAR(ref::norm(side), 1.0, frame_tolerance) << "|ring_side| at ring " << i;
        ASSERT_NEAR(ref::dot(up, side), 0.0, frame_tolerance) << "up not perpendicular to side at ring " << i;
        // The frame is read between the two half turns, when it faces midway between the incoming
        // and outgoing segments. That is why the bisector is the reference here and not either
        // segment.
        ASSERT_NEAR(ref::dot(up, along), 0.0, frame_tolerance) << "up not perpendicular to the bisector at ring " << i;
        ASSERT_NEAR(ref::dot(side, along), 0.0, frame_tolerance) << "side not perpendicular to the bisector at ring " << i;
        // local X x Y = +Z, and the tube runs along the frame's -Z
        ASSERT_LT(ref::dot(ref::cross(side, up), along), 0.0) << "ring " << i << " frame is mirrored or reversed";
    }
}

TEST_F(TunnelMesh, RingFramesFollowTheTwistFreeFrameOfTheSamples)
{
    // The previous test would accept a frame spun about the tube's own axis; this one pins that
    // last freedom down. The reference is computed from the module's samples, so an error in the
    // path does not show up here as a twist.
    const auto expected = ref::minimal_rotation_frames(module().path_points, rings);
    for (int i = 1; i < rings - 1; ++i) {
        // For small angles the length of the difference of two unit vectors is about the angle in
        // radians, so 3e-3 allows a turn of roughly 0.17 degrees.
        const ref::dvec up_error = ref::sub(ref::to_d(module().ring_up[i]), expected[std::size_t(i)].up);
        const ref::dvec side_error = ref::sub(ref::to_d(module().ring_side[i]), expected[std::size_t(i)].side);
        ASSERT_LT(ref::norm(up_error), frame_tolerance) << "ring_up[" << i << "] turned away from the twist-free frame";
        ASSERT_LT(ref::norm(side_error), frame_tolerance) << "ring_side[" << i << "] turned away from the twist-free frame";
    }
}

TEST_F(TunnelMesh, FirstFrameIsSetUpOnAnIdentityProjectionAtPointOne)
{
    const auto& calls = built->prepare_calls;
    ASSERT_GE(calls.size(), 7u);
    const qel_vec3 p0 = module().path_points[0], p1 = module().path_points[1];
    // The subtraction stays in float, because the axis components are compared exactly with the
    // recorded arguments further down.
    const qel_vec3 d(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z);
    // (0, 0, -1) x d
    const ref::dvec axis{d.y, -d.x, 0.0};
    // The angle from -Z to d has cosine -d.z / |d|. For d = (1, 0, 0) that is 90 degrees about (0,
    // -1, 0), which does carry -Z onto +X.
    const double angle = std::acos(-d.z / ref::norm(ref::to_d(d))) * degrees_per_radian;
    const std::vector<std::string> names = {"glMatrixMode", "glLoadIdentity", "glMatrixMode", "glPushMatrix",
                                            "glLoadIdentity", "glTranslatef", "glRotatef"};
    // The names are asserted before any argument is looked at, so the indexing into args below is
    // known to concern the expected functions.
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(calls[i].name, names[i]) << "call " << i << " of prepare:\n" << calls[i].text();
    EXPECT_EQ(calls[0].args, std::vector<double>{GL_PROJECTION});
    EXPECT_EQ(calls[2].args, std::vector<double>{GL_MODELVIEW});
    EXPECT_EQ(calls[5].args, (std::vector<double>{p1.x, p1.y, p1.z})) << "first frame not at path_points[1]";
    EXPECT_NEAR(calls[6].args[0], angle, 1e-4) << "first frame angle";
    // The axis is expected at its raw length, as glRotatef normalises it itself.
    EXPECT_EQ(calls[6].args[1], axis.x) << "first frame axis is not (0, 0, -1) x d";
    EXPECT_EQ(calls[6].args[2], axis.y) << "first frame axis is not (0, 0, -1) x d";
    EXPECT_EQ(calls[6].args[3], axis.z) << "first frame axis is not (0, 0, -1) x d";
}

// Each of the 998 steps reads the frame, turns it halfway, reads ring i, turns the other
// half about the same axis and moves along the next segment.
TEST_F(TunnelMesh, EachStepTurnsTwiceByHalfTheSegmentAngleAndMovesToTheNextPoint)
{
    const auto& calls = built->prepare_calls;
    const qel_vec3* points = module().path_points;
    // Seven calls set up the first frame, and each step then takes five, so step i starts at 7 + 5
    // * (i - 1): step 1 at call 7, step 998 at call 4992.
    std::size_t c = 7;
    for (int i = 1; i < rings - 1; ++i, c += 5) {
        // Keeps the reads up to calls[c + 4] within the recording when the build stopped early.
        ASSERT_LE(c + 5, calls.size()) << "prepare stopped before step " << i;
        const std::string where = "step " + std::to_string(i) + ": ";
        ASSERT_EQ(calls[c].name, "glGetFloatv") << where << calls[c].text();
        ASSERT_EQ(calls[c].args, std::vector<double>{GL_MODELVIEW_MATRIX}) << where;
        ASSERT_EQ(calls[c + 1].name, "glRotatef") << where << calls[c + 1].text();
        ASSERT_EQ(calls[c + 2].name, "glGetFloatv") << where << calls[c + 2].text();
        ASSERT_EQ(calls[c + 3].name, "glRotatef") << where << calls[c + 3].text();
        // The same local axis serves both halves because a rotation leaves its own axis where it
        // was, so the vector has the same coordinates in the frame before and after the first
        // half.
        ASSERT_EQ(calls[c + 3].args, calls[c + 1].args) << where << "the two half turns differ";
        ASSERT_EQ(calls[c + 4].name, "glTranslatef") << where << calls[c + 4].text();

        const ref::dvec in = ref::sub(ref::to_d(points[i]), ref::to_d(points[i - 1]));
        const ref::dvec out = ref::sub(ref::to_d(points[i + 1]), ref::to_d(points[i]));
        // The full bend is derived from the samples alone, independently of the recorded angles; a
        // bend of 10 degrees should appear as two rotations of about 5.
        const double turn = std::acos(ref::dot(ref::unit(in), ref::unit(out))) * degrees_per_radian;
        ASSERT_TRUE(std::isfinite(calls[c + 1].args[0])) << where << "angle is not a number";
        ASSERT_NEAR(calls[c + 1].args[0], turn / 2.0, half_turn_tolerance) << where << "not half the angle between the segments";
        ASSERT_EQ(calls[c + 4].args[0], 0.0) << where;
        ASSERT_EQ(calls[c + 4].args[1], 0.0) << where;
        // The frame looks along its -Z, so moving forward is a negative z translation, and the
        // sign is turned before comparing with the length.
        ASSERT_NEAR(-calls[c + 4].args[2], ref::norm(out), 1e-4) << where << "move is not the next segment's length";
    }
    const std::vector<std::string> tail = {"glGenLists", "glLoadIdentity", "glNewList"};
    // Here c is 4997, just past the last step. at() throws if the recording ends early, where
    // plain indexing would read out of range.
    for (std::size_t k = 0; k < tail.size(); ++k)
        ASSERT_EQ(calls.at(c + k).name, tail[k]) << "after the frames, call " << k;
    EXPECT_EQ(calls[c].args, std::vector<double>{1.0}) << "glGenLists range";
    EXPECT_EQ(calls[c + 2].args, (std::vector<double>{double(module().display_list), GL_COMPILE}));
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].name, "glEndList");
    EXPECT_EQ(calls.back().name, "glPopMatrix") << "prepare does not end by restoring the modelview matrix";
}

TEST_F(TunnelMesh, TwoInstancesBuildBitIdenticalTubes)
{
    // Both tunnels exist at the same time, which is what makes the display list names below have
    // to differ.
    prepared_tunnel second;
    second.prepare_recorded();
    auto& a = module();
    auto& b = second.rig.module();
    // sizeof spans all the points only because path_points is an array member. Were it to become a
    // pointer, this would compare just the first few bytes.
    EXPECT_EQ(std::memcmp(a.path_points, b.path_points, sizeof a.path_points), 0) << "path_points differ";
    EXPECT_EQ(std::memcmp(a.ring_up, b.ring_up, sizeof a.ring_up), 0) << "ring_up differs";
    EXPECT_EQ(std::memcmp(a.ring_side, b.ring_side, sizeof a.ring_side), 0) << "ring_side differs";
    EXPECT_NE(a.display_list, b.display_list) << "the two instances share a display list";
    // the recorded builds differ only in the list name
    ASSERT_EQ(built->prepare_calls.size(), second.prepare_calls.size()) << "the builds made different calls";
    for (std::size_t i = 0; i < second.prepare_calls.size(); ++i) {
        const gl_call& x = built->prepare_calls[i];
        const gl_call& y = second.prepare_calls[i];
        // This call carries the list name, the one argument that is meant to differ.
        if (x.name == "glNewList")
            continue;
        ASSERT_EQ(x.name, y.name) << "call " << i;
        ASSERT_EQ(x.args.size(), y.args.size()) << "call " << i << ": " << x.text() << " vs " << y.text();
        // memcmp must not be handed the null data() of a call without arguments
        if (!x.args.empty()) {
            ASSERT_EQ(std::memcmp(x.args.data(), y.args.data(), x.args.size() * sizeof(double)), 0)
                << "call " << i << ": " << x.text() << " vs " << y.text();
        }
    }
}

TEST(TunnelMeshState, PrepareLeavesAnIdentityProjectionAndTheModelviewAsItWas)
{
    REQUIRE_GL();
    tunnel_rig rig;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A projection far from the identity, so that finding the identity afterwards shows prepare
    // loaded it.
    glOrtho(-2, 3, -4, 5, 1, 9);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Starts one level up the stack, with a matrix that is not the identity, so that both a lost
    // level and a reset matrix would show. The glPopMatrix at the end of the test pairs with this.
    glPushMatrix();
    glTranslatef(1.5f, -2.0f, 3.25f);
    glRotatef(30.0f, 0.0f, 1.0f, 0.0f);
    glMatrixMode(GL_TEXTURE);   // prepare sets the modes it needs
    float modelview_before[16];
    GLint depth_before = 0;
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview_before);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_before);
    // glGetError hands back one flag at a time, so it is drained until clean; the check after
    // prepare then reports only errors raised by prepare.
    while (glGetError() != GL_NO_ERROR) {
    }

    ASSERT_TRUE(rig.module().prepare()) << "prepare returned false";

    float projection[16], modelview[16];
    GLint depth = 0, mode = 0;
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // In a 16-element matrix the diagonal sits at indices 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(projection[i], i % 5 == 0 ? 1.0f : 0.0f) << "projection element " << i << " is not the identity's";
    // Exact equality is fair because a pushed matrix comes back from the stack unchanged; undoing
    // the moves by inverse transforms would leave rounding behind.
    EXPECT_EQ(std::memcmp(modelview, modelview_before, sizeof modelview), 0) << "modelview matrix changed";
    EXPECT_EQ(depth, depth_before) << "modelview stack depth changed";
    EXPECT_EQ(mode, GL_MODELVIEW) << "matrix mode is not GL_MODELVIEW";
    EXPECT_TRUE(rig.module().ready) << "prepare did not set ready";
    EXPECT_NE(rig.module().display_list, 0u) << "no display list";
    EXPECT_TRUE(glIsList(rig.module().display_list)) << "display_list names no list";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "prepare raised a GL error";
    glPopMatrix();
}

TEST(TunnelMeshState, RepeatedPrepareDeletesTheOldListAndBuildsTheSameTube)
{
    REQUIRE_GL();
    prepared_tunnel tunnel;
    tunnel.prepare_recorded();
    const auto& module = tunnel.rig.module();
    const std::uint32_t first_list = module.display_list;
    // The arrays and the call list are copied because module is a reference: the second prepare
    // writes over what it refers to, and comparing without copies would set the new build against
    // itself.
    const std::vector<qel_vec3> up(module.ring_up, module.ring_up + rings);
    const std::vector<qel_vec3> side(module.ring_side, module.ring_side + rings);
    const std::vector<qel_vec3> points(module.path_points, module.path_points + rings);
    const std::vector<gl_call> first_calls = tunnel.prepare_calls;

    tunnel.prepare_recorded();
    const auto& calls = tunnel.prepare_calls;
    // The size of the list stands for "not found". Taking the minimum keeps the first match, so
    // the order of the first deletion and the first generation is what gets compared.
    std::size_t deleted = calls.size(), generated = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].name == "glDeleteLists" && calls[i].args == std::vector<double>{double(first_list), 1.0})
            deleted = std::min(deleted, i);
        if (calls[i].name == "glGenLists")
            generated = std::min(generated, i);
    }
    ASSERT_LT(deleted, calls.size()) << "the second prepare did not delete list " << first_list;
    EXPECT_LT(deleted, generated) << "the old list is deleted after the new one is made";
    // GL may hand the freed name out again for the new list. The old name then denotes a live
    // list, so its absence can be checked only if the names differ.
    if (module.display_list != first_list) {
        EXPECT_FALSE(glIsList(first_list)) << "the first build's list still exists";
    }
    EXPECT_TRUE(glIsList(module.display_list)) << "the second build's list does not exist";
    // The copy holds 1000 points and the size comes from the module's array, so the two must keep
    // the same length.
    EXPECT_EQ(std::memcmp(points.data(), module.path_points, sizeof module.path_points), 0) << "path_points changed";
    EXPECT_EQ(std::memcmp(up.data(), module.ring_up, sizeof module.ring_up), 0) << "ring_up changed";
    EXPECT_EQ(std::memcmp(side.data(), module.ring_side, sizeof module.ring_side), 0) << "ring_side changed";

    // apart from the deletion, the same calls with the same arguments (the list name aside)
    std::vector<gl_call> second_calls;
    for (const auto& call : calls)
        if (call.name != "glDeleteLists")
            second_calls.push_back(call);
    ASSERT_EQ(second_calls.size(), first_calls.size()) << "the second build made different calls";
    for (std::size_t i = 0; i < first_calls.size(); ++i) {
        if (first_calls[i].name == "glNewList")
            continue;
        ASSERT_EQ(first_calls[i].text(), second_calls[i].text()) << "call " << i;
    }
}

// A path whose first stretch is a straight line: consecutive segments point the same way,
// and the rounded dot product of their directions can leave [-1, 1].
TEST(TunnelMeshState, StraightStretchGivesFiniteAnglesAndFrames)
{
    REQUIRE_GL();
    prepared_tunnel tunnel;
    auto& module = tunnel.rig.module();
    constexpr int straight_points = 60;   // more than the 48 the 1000 samples reach
    // Pushed before the build so that the samples run along them. The line slants in three axes,
    // which makes the normalised directions and their dot products round; acos of a value just
    // over 1 would be NaN.
    for (int i = 0; i < straight_points; ++i)
        module.path.control_points.push(qel_vec3(0.3f * float(i), 1.9f * float(i), -0.7f * float(i)));
    tunnel.prepare_recorded();
    int rotations = 0;
    for (const auto& call : tunnel.prepare_calls) {
        if (call.name != "glRotatef")
            continue;
        ++rotations;
        ASSERT_TRUE(std::isfinite(call.args[0])) << "glRotatef angle " << call.args[0] << " at rotation " << rotations;
    }
    // 1 + 2 * 998 = 1997. Counting matters as much as the finite check, since a build that skipped
    // rotations on straight stretches would pass the loop above.
    EXPECT_EQ(rotations, 1 + 2 * (rings - 2)) << "not one rotation for the first frame and two per step";
    for (int i = 1; i < rings - 1; ++i) {
        // A NaN in a frame fails here too, because no comparison with NaN holds.
        ASSERT_NEAR(ref::norm(ref::to_d(module.ring_up[i])), 1.0, frame_tolerance) << "|ring_up| at ring " << i;
        ASSERT_NEAR(ref::norm(ref::to_d(module.ring_side[i])), 1.0, frame_tolerance) << "|ring_side| at ring " << i;
    }
}
