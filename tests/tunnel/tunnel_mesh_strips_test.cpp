// SPDX-License-Identifier: MIT
// The display list prepare compiles: 999 strips of 26 vertices joining ring i to ring i+1.
#include "gl_test_context.h"
#include "prepared_tunnel.h"
#include "recorded_mesh.h"
#include "tunnel_reference.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

namespace ref = tunnel_reference;

namespace {

constexpr int rings = 1000;
constexpr int strips = rings - 1;
// Thirteen angles times two rings: the 12 segments need a 13th pair of vertices at the full turn
// to close the strip, so 2 * (12 + 1) = 26.
constexpr int vertices_per_strip = 26;
constexpr int segments = 12;
// The two ends of a strip are compared within this rather than exactly, because angle 0 and a full
// turn need not round to the same sine and cosine.
constexpr double seam_tolerance = 1e-6;

std::string text(const double (&v)[3])
{
    return "(" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) + ")";
}

// Widening a float to double is exact, so == here demands the very same float. A NaN component
// makes the result false.
bool equals(const double (&recorded)[3], const qel_vec3& expected)
{
    return recorded[0] == double(expected.x) && recorded[1] == double(expected.y) && recorded[2] == double(expected.z);
}

// The tunnel is built once, by the first test to get here, and the later tests read the same
// recording. The tests compare that recording with the module's own arrays, so the built tunnel
// has to stay alive alongside the mesh.
class TunnelStrips : public ::testing::Test {
protected:
    static prepared_tunnel* built;
    static recorded_mesh* mesh;

    void SetUp() override
    {
        REQUIRE_GL();
        if (built == nullptr) {
            built = new prepared_tunnel;
            built->prepare_recorded();
            // GL offers no way to read a display list back, so the strips are taken from the
            // recorded calls of the build.
            mesh = new recorded_mesh(read_recorded_mesh(built->prepare_calls));
        }
        // Checked for each test, not just the one that built the mesh: a fatal failure in SetUp
        // keeps the test body from running on a mesh that was read badly.
        ASSERT_EQ(mesh->problem, "") << "the display list was not recorded as plain strips";
    }
    qel_module_dorvalen_tunnel& module() { return built->rig.module(); }
};
prepared_tunnel* TunnelStrips::built = nullptr;
recorded_mesh* TunnelStrips::mesh = nullptr;

} // namespace

TEST_F(TunnelStrips, ListHolds999StripsOf26Vertices)
{
    EXPECT_EQ(mesh->list, double(module().display_list)) << "strips compiled into another list";
    EXPECT_EQ(mesh->mode, double(GL_COMPILE)) << "list not compiled with GL_COMPILE";
    // The size is asserted before the loop because the loop indexes the strips without bounds
    // checks.
    ASSERT_EQ(mesh->strips.size(), std::size_t(strips));
    for (int i = 0; i < strips; ++i)
        ASSERT_EQ(mesh->strips[std::size_t(i)].size(), std::size_t(vertices_per_strip)) << "strip " << i;
}

TEST_F(TunnelStrips, VerticesAlternateRingsWithTheirTextureCoordinates)
{
    ASSERT_EQ(mesh->strips.size(), std::size_t(strips));
    for (int i = 0; i < strips; ++i) {
        for (int v = 0; v < vertices_per_strip; ++v) {
            const recorded_vertex& vertex = mesh->strips[std::size_t(i)][std::size_t(v)];
            // Even vertices lie on ring i and odd ones on ring i + 1, and each pair shares an
            // angle. Strip 3, vertex 5 gives ring 4 and j = 2, so s = 4/1000 and t = 2/12.
            const int ring = i + v % 2;
            const int j = v / 2;
            // The division is done in float and then widened, since an exact match needs the same
            // rounding; a quotient in double would differ in the low digits.
            ASSERT_EQ(vertex.s, double(float(ring) / 1000.0f)) << "s of strip " << i << " vertex " << v;
            ASSERT_EQ(vertex.t, double(float(j) / 12.0f)) << "t of strip " << i << " vertex " << v;
        }
    }
    EXPECT_EQ(mesh->strips.back().back().s, double(0.999f)) << "s does not reach 999/1000 at ring 999";
    EXPECT_EQ(mesh->strips.front().front().s, 0.0) << "s does not start at 0";
}

TEST_F(TunnelStrips, VertexIsRingCentrePlusRadiusOffsetAndItsNormalIsTheOffset)
{
    ASSERT_EQ(mesh->strips.size(), std::size_t(strips));
    const auto& m = module();
    for (int i = 0; i < strips; ++i) {
        for (int v = 0; v < vertices_per_strip; ++v) {
            const int ring = i + v % 2;
            // The offset is worked out from the module's stored frames, so this test ties the mesh
            // to the frames but says nothing on whether the frames are right.
            const qel_vec3 offset = ref::ring_offset(m.ring_up[ring], m.ring_side[ring], v / 2);
            const qel_vec3 position = ref::float_add(m.path_points[ring], offset);
            const recorded_vertex& vertex = mesh->strips[std::size_t(i)][std::size_t(v)];
            ASSERT_TRUE(equals(vertex.normal, offset))
                << "normal of strip " << i << " vertex " << v << " is " << text(vertex.normal);
            ASSERT_TRUE(equals(vertex.position, position))
                << "position of strip " << i << " vertex " << v << " is " << text(vertex.position);
        }
    }
}

TEST_F(TunnelStrips, EachStripClosesOnItselfAndTheEndsNarrowToTheCentreLine)
{
    ASSERT_EQ(mesh->strips.size(), std::size_t(strips));
    for (int i = 0; i < strips; ++i) {
        const auto& strip = mesh->strips[std::size_t(i)];
        for (int pair = 0; pair < 2; ++pair) {
            const recorded_vertex& first = strip[std::size_t(pair)];
            // Vertices 24 and 25 are set against 0 and 1: pair 0 is the seam on ring i, pair 1 the
            // seam on ring i + 1.
            const recorded_vertex& last = strip[std::size_t(2 * segments + pair)];
            for (int k = 0; k < 3; ++k) {
                ASSERT_NEAR(first.position[k], last.position[k], seam_tolerance) << "seam position, strip " << i;
                ASSERT_NEAR(first.normal[k], last.normal[k], seam_tolerance) << "seam normal, strip " << i;
            }
            // The seam shares a position but not a texture coordinate: t runs from 0 to 12/12 = 1,
            // which is why the closing vertices cannot simply reuse the first two.
            ASSERT_EQ(first.t, 0.0) << "strip " << i;
            ASSERT_EQ(last.t, 1.0) << "strip " << i;
        }
    }
    // rings 0 and 999 have no frame: the end strips meet the centre line there
    const auto& m = module();
    // Ring 0 supplies the even vertices of the first strip, and ring 999 the odd ones of the last,
    // strip 998. Stepping by two visits the 13 of each.
    for (int v = 0; v < vertices_per_strip; v += 2) {
        EXPECT_TRUE(equals(mesh->strips.front()[std::size_t(v)].position, m.path_points[0])) << "ring 0 vertex " << v;
        EXPECT_TRUE(equals(mesh->strips.back()[std::size_t(v + 1)].position, m.path_points[rings - 1]))
            << "ring 999 vertex " << v + 1;
    }
}

TEST_F(TunnelStrips, RingVerticesLieOnTheWallAtTheTubeRadius)
{
    // |offset| = 0.15974 for a unit frame: an independent look at the radius and the sin/cos use
    const auto& m = module();
    ASSERT_EQ(mesh->strips.size(), std::size_t(strips));
    // Starts at 1 because ring 0 has zero offsets, which have neither the radius nor an angle. The
    // even vertices of strip i belong to ring i, so rings 1 to 998 are covered.
    for (int i = 1; i < strips; ++i) {
        for (int v = 0; v < vertices_per_strip; v += 2) {
            const auto& vertex = mesh->strips[std::size_t(i)][std::size_t(v)];
            const ref::dvec offset = ref::sub({vertex.position[0], vertex.position[1], vertex.position[2]},
                                              ref::to_d(m.path_points[i]));
            ASSERT_NEAR(ref::norm(offset), 0.15974, 2e-4) << "strip " << i << " vertex " << v << " off the wall";
            // Angle 0 points along ring_side and a quarter turn along ring_up: vertex 6 has j = 3,
            // and 3/12 of a turn is 90 degrees.
            const double angle = std::atan2(ref::dot(offset, ref::to_d(m.ring_up[i])),
                                            ref::dot(offset, ref::to_d(m.ring_side[i])));
            const double expected = double(v / 2) / segments * 2.0 * 3.141592653589793;
            // atan2 answers within -pi to pi while expected runs from 0 to 2 pi, so the difference
            // is reduced by whole turns. For vertex 18, -pi/2 against 3 pi/2 differs by -2 pi,
            // which becomes 0.
            ASSERT_NEAR(std::remainder(angle - expected, 2.0 * 3.141592653589793), 0.0, 1e-3)
                << "strip " << i << " vertex " << v << " at the wrong angle";
        }
    }
}
