// SPDX-License-Identifier: MIT
// The GL and GLU calls of begin_render and end_render, argument for argument, against a
// sequence built here from the frame's rules and an independent evaluation of the path.
#include "gl_test_context.h"
#include "prepared_tunnel.h"
#include "tunnel_reference.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace ref = tunnel_reference;

namespace {

// Compares the calls a frame really makes with a list worked out beside the module. drawn_frame
// and frame_end build the expected calls, while the fixture's at() computes the camera from
// control points regenerated with this seed. begin() and end() record the real calls, and
// same_calls matches the two lists. The up vectors are taken from the module's own ring_up after
// prepare, so these tests check how rings are chosen and weighted, not what the rings hold.
constexpr std::uint32_t seed = 46;
// Seed and count together have to reproduce the control points prepare uses; if either differs,
// the expected eye, centre and child points move off the path.
constexpr int control_point_count = 250;
constexpr double normal_map = 34065.0;   // GL_NORMAL_MAP as the float glTexGenf takes
constexpr float default_trans = 0.5f;

using calls_t = std::vector<gl_call>;

// Arguments are kept as doubles whatever their GL type. Each float and 32-bit integer fits a
// double exactly, so comparing them loses nothing.
gl_call call(const char* name, std::vector<double> args = {})
{
    return {name, std::move(args)};
}

void add_vec(std::vector<double>& args, const qel_vec3& v)
{
    args.insert(args.end(), {double(v.x), double(v.y), double(v.z)});
}

// bind: enable the target and bind the name; unbind: disable the target; neither without a name.
void bind(calls_t& out, const qel_texture& t)
{
    if (t.texture_info.gl_name == 0)
        return;
    out.push_back(call("glEnable", {double(t.texture_info.gl_target)}));
    out.push_back(call("glBindTexture", {double(t.texture_info.gl_target), double(t.texture_info.gl_name)}));
}

// Only the target is disabled. The texture stays bound, so no glBindTexture with name 0 is
// expected here.
void unbind(calls_t& out, const qel_texture& t)
{
    if (t.texture_info.gl_name != 0)
        out.push_back(call("glDisable", {double(t.texture_info.gl_target)}));
}

// eye, centre and child are points on the path, while up is a direction. child is not part of the
// look-at: it is the later translation that gives the children their origin.
struct camera {
    qel_vec3 eye, centre, up, child;
};

// Builds the whole of a drawn frame in order: depth clear, three pushed matrices, the base pass,
// the detail pass over the same display list, and the state left for the children. Changing the
// order of calls in begin_render means changing it here too.
calls_t drawn_frame(double list, const qel_texture& t0, const qel_texture& t1, const camera& c)
{
    std::vector<double> look;
    add_vec(look, c.eye);
    add_vec(look, c.centre);
    add_vec(look, c.up);
    calls_t out = {
        call("glClear", {GL_DEPTH_BUFFER_BIT}),
        call("glMatrixMode", {GL_PROJECTION}), call("glPushMatrix"), call("glLoadIdentity"),
        call("gluPerspective", {90.0, 1.0, 0.01, 30.0}),
        call("glMatrixMode", {GL_MODELVIEW}), call("glPushMatrix"), call("glLoadIdentity"),
        call("gluLookAt", look),
        call("glMatrixMode", {GL_TEXTURE}), call("glPushMatrix"), call("glLoadIdentity"),
        call("glScalef", {1.0, 2.0, 55.0}), call("glTranslatef", {0.5, 0.5, 0.0}),
        call("glTexGenf", {GL_S, GL_TEXTURE_GEN_MODE, normal_map}),
        call("glTexGenf", {GL_T, GL_TEXTURE_GEN_MODE, normal_map}),
        call("glTexGenf", {GL_R, GL_TEXTURE_GEN_MODE, normal_map}),
        call("glEnable", {GL_TEXTURE_GEN_S}), call("glEnable", {GL_TEXTURE_GEN_T}), call("glEnable", {GL_TEXTURE_GEN_R}),
        call("glColor3f", {1.0, 1.0, 1.0}), call("glEnable", {GL_DEPTH_TEST}),
    };
    // The base pass runs with texture generation on, so its coordinates come from the normals and
    // not from the glTexCoord2f calls stored in the list.
    bind(out, t0);
    out.push_back(call("glCallList", {list}));
    unbind(out, t0);
    // Prepares the second pass over the same geometry. Its depths equal those already stored, so
    // GL_LEQUAL is needed; GL_LESS would reject them. With generation off, the list's own
    // coordinates apply, and the matrix stretches s by 160: s = 0.25 becomes 40.
    for (gl_call c2 : {call("glDisable", {GL_TEXTURE_CUBE_MAP}), call("glMatrixMode", {GL_TEXTURE}), call("glLoadIdentity"),
                       call("glScalef", {160.0, 1.0, 1.0}), call("glDisable", {GL_TEXTURE_GEN_S}),
                       call("glDisable", {GL_TEXTURE_GEN_T}), call("glDisable", {GL_TEXTURE_GEN_R}),
                       call("glColor3f", {1.0, 1.0, 1.0}), call("glDepthFunc", {GL_LEQUAL})})
        out.push_back(c2);
    bind(out, t1);
    out.push_back(call("glEnable", {GL_BLEND}));
    // Source factor GL_DST_COLOR with destination factor GL_ZERO multiplies the two colours: 0.5
    // drawn over 0.8 leaves 0.4.
    out.push_back(call("glBlendFunc", {GL_DST_COLOR, GL_ZERO}));
    out.push_back(call("glCallList", {list}));
    unbind(out, t1);
    std::vector<double> move;
    add_vec(move, c.child);
    // The texture matrix is popped and pushed again, so the children get a fresh identity while
    // the stack stays one level deep for end_render to pop. The translation goes on top of the
    // look-at in the modelview matrix, and the depth function returns to GL_LESS.
    for (gl_call c2 : {call("glMatrixMode", {GL_TEXTURE}), call("glPopMatrix"), call("glDepthFunc", {GL_LESS}),
                       call("glMatrixMode", {GL_MODELVIEW}), call("glTranslatef", move),
                       call("glMatrixMode", {GL_TEXTURE}), call("glPushMatrix"), call("glLoadIdentity")})
        out.push_back(c2);
    return out;
}

// Each pop follows its own glMatrixMode because glPopMatrix acts on the current mode's stack. The
// pops run in the reverse order of the pushes and leave the projection mode selected.
calls_t frame_end()
{
    return {call("glMatrixMode", {GL_TEXTURE}), call("glPopMatrix"), call("glMatrixMode", {GL_MODELVIEW}),
            call("glPopMatrix"), call("glMatrixMode", {GL_PROJECTION}), call("glPopMatrix")};
}

std::string listing(const calls_t& calls)
{
    std::string out;
    for (const auto& c : calls)
        out += "  " + c.text() + "\n";
    return out;
}

// Same names and bit-equal arguments, in the same order.
::testing::AssertionResult same_calls(const calls_t& expected, const calls_t& actual)
{
    // The common part is compared before the lengths, so a missing or extra call in the middle is
    // reported where the lists first differ and not merely as a wrong count.
    const std::size_t n = std::min(expected.size(), actual.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (expected[i].name != actual[i].name || expected[i].args != actual[i].args)
            return ::testing::AssertionFailure() << "call " << i << " should be " << expected[i].text() << " but is "
                                                 << actual[i].text() << "\nexpected:\n" << listing(expected)
                                                 << "actual:\n" << listing(actual);
    }
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << expected.size() << " calls expected, " << actual.size()
                                             << " made\nexpected:\n" << listing(expected) << "actual:\n" << listing(actual);
    return ::testing::AssertionSuccess();
}

// Prepares a new module for each test and makes two texture names. The names get no images, since
// these tests look at calls and not at pixels.
class TunnelFrameCalls : public ::testing::Test {
protected:
    prepared_tunnel tunnel;
    GLuint names[2] = {0, 0};
    std::vector<qel_vec3> control;

    void SetUp() override
    {
        REQUIRE_GL();
        tunnel.prepare_recorded();
        glGenTextures(2, names);
        control = ref::seeded_control_points(seed, control_point_count);
    }
    void TearDown() override
    {
        // The names are still 0 if SetUp ended before glGenTextures, and then there is nothing to
        // delete.
        if (names[0] != 0)
            glDeleteTextures(2, names);
    }
    qel_module_dorvalen_tunnel& module() { return tunnel.rig.module(); }

    calls_t record(const std::function<void()>& what)
    {
        gl_recorder::start();
        what();
        gl_recorder::stop();
        return gl_recorder::calls();
    }
    // The return value is true for skipped frames as well, so it does not show whether anything
    // was drawn; render_out does.
    calls_t begin() { return record([&] { EXPECT_TRUE(module().begin_render()) << "begin_render returned false"; }); }
    calls_t end() { return record([&] { module().end_render(); }); }

    // eye, centre and child origin at the given path positions; up from two weighted rings
    camera at(float eye_at, float centre_at, float child_at, int ring_a, float weight_a, int ring_b, float weight_b)
    {
        // The braces follow the member order of camera, with up before child, while the parameters
        // name child before the rings.
        return {ref::tunnel_point(control, eye_at), ref::tunnel_point(control, centre_at),
                ref::weighted_sum(module().ring_up[ring_a], weight_a, module().ring_up[ring_b], weight_b),
                ref::tunnel_point(control, child_at)};
    }
};

// One frame's inputs and the camera they should give. The eye is at half the position, the centre
// 0.5 further on, and the child at the eye plus trans_position. Position 20 with trans_position -1
// gives 10, 10.5 and 9.
struct position_case {
    const char* label;
    float position, trans_position;
    float eye_at, centre_at, child_at;   // path positions, worked out by hand
    int ring_a;
    float weight_a;
    int ring_b;
    float weight_b;
};

// Inside the tube the whole part of the position picks ring_a and the fraction weighs ring_b:
// 10.25 gives ring 10 at 0.75 and ring 11 at 0.25. Position 0 and below fall back to ring 1, and
// 999 and above to ring 998. At 5e8 neighbouring floats are 32 apart, so adding 0.5 changes
// nothing and all three path positions coincide.
const position_case position_cases[] = {
    {"between rings 10 and 11", 10.25f, default_trans, 5.125f, 5.625f, 5.625f, 10, 0.75f, 11, 0.25f},
    {"first value, zero up replaced by ring 1", 0.0f, default_trans, 0.0f, 0.5f, 0.5f, 1, 1.0f, 0, 0.0f},
    {"below ring 1, ring 0 weighs nothing", 0.5f, 2.0f, 0.25f, 0.75f, 2.25f, 0, 0.5f, 1, 0.5f},
    {"children behind the camera", 20.0f, -1.0f, 10.0f, 10.5f, 9.0f, 20, 1.0f, 21, 0.0f},
    {"children far ahead", 7.0f, 3.75f, 3.5f, 4.0f, 7.25f, 7, 1.0f, 8, 0.0f},
    {"negative position takes ring 1", -5.0f, default_trans, -2.5f, -2.0f, -2.0f, 1, 1.0f, 0, 0.0f},
    {"last rings, ring 999 is zero", 998.5f, default_trans, 499.25f, 499.75f, 499.75f, 998, 0.5f, 999, 0.5f},
    {"at 999 takes ring 998", 999.0f, default_trans, 499.5f, 500.0f, 500.0f, 998, 1.0f, 0, 0.0f},
    {"far beyond the tube takes ring 998", 1e9f, default_trans, 5e8f, 5e8f, 5e8f, 998, 1.0f, 0, 0.0f},
};

} // namespace

TEST_F(TunnelFrameCalls, DrawnFrameMakesTheListedCallsWithCameraFromThePath)
{
    qel_texture base(names[0], GL_TEXTURE_2D), detail(names[1], GL_TEXTURE_2D);
    tunnel.rig.set_textures(base, detail);
    for (const auto& c : position_cases) {
        SCOPED_TRACE(c.label);
        tunnel.rig.set_position(c.position);
        tunnel.rig.set_trans_position(c.trans_position);
        const camera cam = at(c.eye_at, c.centre_at, c.child_at, c.ring_a, c.weight_a, c.ring_b, c.weight_b);
        // Guards the table itself: a zero up vector gives gluLookAt no orientation, so such a row
        // would be a wrong expectation.
        ASSERT_FALSE(cam.up.x == 0.0f && cam.up.y == 0.0f && cam.up.z == 0.0f) << "expected up vector is zero";
        EXPECT_TRUE(same_calls(drawn_frame(module().display_list, base, detail, cam), begin()));
        EXPECT_EQ(tunnel.rig.render_out(), 1) << "render_out after a drawn frame";
        // Also closes the frame. Without it the next row's begin would start with the pops of this
        // one.
        EXPECT_TRUE(same_calls(frame_end(), end()));
    }
}

TEST_F(TunnelFrameCalls, TexturesBindByTheirOwnTargetAndNamelessOnesBindNothing)
{
    struct texture_case {
        const char* label;
        qel_texture base, detail;
    };
    // Enable, bind and disable have to use the target stored in each texture. A texture without a
    // name drops those calls but not its pass, so the list is still drawn twice and render_out is
    // 1.
    const texture_case cases[] = {
        {"detail is a rectangle texture", qel_texture(names[0], GL_TEXTURE_2D), qel_texture(names[1], GL_TEXTURE_RECTANGLE)},
        {"base has no GL name", qel_texture(0, 0), qel_texture(names[1], GL_TEXTURE_2D)},
        {"neither has a GL name", qel_texture(0, 0), qel_texture(0, 0)},
    };
    tunnel.rig.set_position(10.25f);
    const camera cam = at(5.125f, 5.625f, 5.625f, 10, 0.75f, 11, 0.25f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        tunnel.rig.set_textures(c.base, c.detail);
        EXPECT_TRUE(same_calls(drawn_frame(module().display_list, c.base, c.detail, cam), begin()));
        EXPECT_EQ(tunnel.rig.render_out(), 1);
        EXPECT_TRUE(same_calls(frame_end(), end()));
    }
}

TEST_F(TunnelFrameCalls, SkippedFrameOnlyClearsDepthAndItsEndMakesNoCall)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Keeps a real name and target, so the valid flag is the only reason to skip.
    qel_texture invalid(names[0], GL_TEXTURE_2D);
    invalid.valid = false;
    struct skip_case {
        const char* label;
        std::function<void(tunnel_rig&)> setup;
    };
    const qel_texture good0(names[0], GL_TEXTURE_2D), good1(names[1], GL_TEXTURE_2D);
    // The two cases with one texture missing set the other parameter directly, because
    // set_textures sets both at once.
    const skip_case cases[] = {
        {"no textures", [](tunnel_rig&) {}},
        {"no tex1", [&](tunnel_rig& r) { r.module().tex0->set_value(good0, 0); }},
        {"no tex0", [&](tunnel_rig& r) { r.module().tex1->set_value(good1, 0); }},
        {"tex0 invalid", [&](tunnel_rig& r) { r.set_textures(invalid, good1); }},
        {"tex1 invalid", [&](tunnel_rig& r) { r.set_textures(good0, invalid); }},
        {"position NaN", [&](tunnel_rig& r) { r.set_textures(good0, good1); r.set_position(nan); }},
        {"position +inf", [&](tunnel_rig& r) { r.set_textures(good0, good1); r.set_position(inf); }},
        {"position -inf", [&](tunnel_rig& r) { r.set_textures(good0, good1); r.set_position(-inf); }},
        {"trans_position NaN", [&](tunnel_rig& r) { r.set_textures(good0, good1); r.set_trans_position(nan); }},
        {"trans_position -inf", [&](tunnel_rig& r) { r.set_textures(good0, good1); r.set_trans_position(-inf); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own module, since values set by an earlier case would remain and "no
        // tex1" would find a texture.
        prepared_tunnel fresh;
        fresh.prepare_recorded();
        c.setup(fresh.rig);
        // 7 is neither the drawn nor the skipped result, so the check below passes only if the
        // frame itself writes 0.
        fresh.rig.module().render_out->set_value(7, 0);
        gl_recorder::start();
        EXPECT_TRUE(fresh.rig.module().begin_render()) << "begin_render returned false";
        gl_recorder::stop();
        EXPECT_TRUE(same_calls({call("glClear", {GL_DEPTH_BUFFER_BIT})}, gl_recorder::calls()));
        EXPECT_EQ(fresh.rig.render_out(), 0) << "render_out after a skipped frame";
        gl_recorder::start();
        fresh.rig.module().end_render();
        gl_recorder::stop();
        EXPECT_TRUE(same_calls({}, gl_recorder::calls())) << "end_render after a skipped frame";
    }
}

TEST_F(TunnelFrameCalls, FrameBeforePrepareIsSkipped)
{
    tunnel_rig unprepared;
    // With both textures set and the position at its finite first value, the missing prepare is
    // the only thing left that can cause the skip.
    unprepared.set_textures(qel_texture(names[0], GL_TEXTURE_2D), qel_texture(names[1], GL_TEXTURE_2D));
    gl_recorder::start();
    EXPECT_TRUE(unprepared.module().begin_render());
    // Inside the same recording, so the single glClear expected below also shows that end_render
    // made no call.
    unprepared.module().end_render();
    gl_recorder::stop();
    EXPECT_TRUE(same_calls({call("glClear", {GL_DEPTH_BUFFER_BIT})}, gl_recorder::calls()));
    EXPECT_EQ(unprepared.render_out(), 0);
}

TEST_F(TunnelFrameCalls, SkippedFrameAfterADrawnOneResetsRenderOut)
{
    qel_texture base(names[0], GL_TEXTURE_2D), detail(names[1], GL_TEXTURE_2D);
    tunnel.rig.set_textures(base, detail);
    begin();
    end();
    ASSERT_EQ(tunnel.rig.render_out(), 1);
    // Only the flag changes between the two frames, so the second is skipped while render_out
    // still holds 1 from the first.
    detail.valid = false;
    tunnel.rig.set_textures(base, detail);
    EXPECT_TRUE(same_calls({call("glClear", {GL_DEPTH_BUFFER_BIT})}, begin()));
    EXPECT_EQ(tunnel.rig.render_out(), 0) << "render_out still reports the earlier frame";
    EXPECT_TRUE(same_calls({}, end()));
}

TEST_F(TunnelFrameCalls, SecondEndRenderMakesNoCall)
{
    tunnel.rig.set_textures(qel_texture(names[0], GL_TEXTURE_2D), qel_texture(names[1], GL_TEXTURE_2D));
    begin();
    EXPECT_TRUE(same_calls(frame_end(), end()));
    // Another set of pops would take matrices that belong to the host, so end_render may pop only
    // once for each drawn frame.
    EXPECT_TRUE(same_calls({}, end())) << "a second end_render popped again";
}

TEST_F(TunnelFrameCalls, BeginRenderWithoutEndFirstClosesThePendingFrame)
{
    qel_texture base(names[0], GL_TEXTURE_2D), detail(names[1], GL_TEXTURE_2D);
    tunnel.rig.set_textures(base, detail);
    tunnel.rig.set_position(10.25f);
    begin();
    // The pops of the open frame come before the new frame's glClear and pushes. Without them each
    // unmatched begin would leave all three stacks one level deeper.
    calls_t expected = frame_end();
    const calls_t frame = drawn_frame(module().display_list, base, detail, at(5.125f, 5.625f, 5.625f, 10, 0.75f, 11, 0.25f));
    expected.insert(expected.end(), frame.begin(), frame.end());
    EXPECT_TRUE(same_calls(expected, begin()));
    EXPECT_TRUE(same_calls(frame_end(), end()));
}
