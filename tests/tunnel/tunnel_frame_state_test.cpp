// SPDX-License-Identifier: MIT
// The GL state a drawn frame leaves for the children, and what end_render restores.
#include "gl_test_context.h"
#include "gl_texture_fixture.h"
#include "tunnel_reference.h"
#include "tunnel_rig.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstring>

namespace ref = tunnel_reference;

namespace {

// Reads the state back from GL itself, so it checks what the frame's calls add up to rather than
// the calls. SetUp prepares the module, loads recognisable host matrices and notes the stack
// depths; the tests then compare the state during a frame, after end_render or after a skipped
// frame with those. Each drawn frame has to be closed by end_render, or its pushed matrices stay
// on the stacks of the context. The seed and the count below serve to recompute the camera for the
// modelview check.
constexpr std::uint32_t seed = 46;
constexpr int control_point_count = 250;
constexpr double matrix_tolerance = 1e-4;

// A query that GL rejects leaves value untouched, so the result is then 0 and not a random number.
GLint get_int(GLenum pname)
{
    GLint value = 0;
    glGetIntegerv(pname, &value);
    return value;
}

struct stack_depths {
    GLint projection, modelview, texture;
};

// The three depths can be read in any matrix mode, so taking them changes nothing.
stack_depths depths()
{
    return {get_int(GL_PROJECTION_STACK_DEPTH), get_int(GL_MODELVIEW_STACK_DEPTH), get_int(GL_TEXTURE_STACK_DEPTH)};
}

void expect_matrix_near(GLenum which, const ref::dmat& expected, const char* label)
{
    float actual[16];
    glGetFloatv(which, actual);
    // The allowed error grows with the element: 1e-4 at 0, and 3e-4 at 2. The module's matrices
    // pass through GL in single precision while the expected ones are computed in double.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected.m[i], matrix_tolerance * (1.0 + std::abs(expected.m[i])))
            << label << " element " << i;
}

class TunnelFrameState : public ::testing::Test {
protected:
    tunnel_rig rig;
    gl_texture_pair textures;
    float host_projection[16], host_modelview[16];
    stack_depths before{};

    void SetUp() override
    {
        REQUIRE_GL();
        ASSERT_TRUE(rig.module().prepare());
        textures.create();
        rig.set_textures(textures.base(), textures.detail());
        // the host's own matrices, which the frame must give back
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Neither host matrix is the identity, so a frame that merely resets them instead of
        // restoring them would be caught.
        glOrtho(-1, 1, -1, 1, -1, 1);
        glGetFloatv(GL_PROJECTION_MATRIX, host_projection);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.25f, 0.5f, -0.75f);
        glGetFloatv(GL_MODELVIEW_MATRIX, host_modelview);
        before = depths();
        // GL can hold more than one error flag, so they are read until none is left. Later
        // glGetError checks then report only what the test itself caused.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override
    {
        // gradient is still 0 if SetUp stopped before creating the textures.
        if (textures.gradient != 0)
            textures.destroy();
    }
};

} // namespace

TEST_F(TunnelFrameState, DrawnFrameLeavesTheChildrenTheDocumentedState)
{
    rig.set_position(10.25f);
    ASSERT_TRUE(rig.module().begin_render());
    ASSERT_EQ(rig.render_out(), 1) << "the frame was not drawn";

    const stack_depths during = depths();
    // One level on each stack, the texture stack included, although the frame pops and pushes that
    // one a second time before it returns.
    EXPECT_EQ(during.projection, before.projection + 1) << "projection stack depth";
    EXPECT_EQ(during.modelview, before.modelview + 1) << "modelview stack depth";
    EXPECT_EQ(during.texture, before.texture + 1) << "texture stack depth";
    EXPECT_EQ(get_int(GL_MATRIX_MODE), GL_TEXTURE) << "matrix mode";
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << "depth test";
    EXPECT_EQ(get_int(GL_DEPTH_FUNC), GL_LESS) << "depth function";
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "blending";
    EXPECT_EQ(get_int(GL_BLEND_SRC_RGB), GL_DST_COLOR) << "blend source factor";
    EXPECT_EQ(get_int(GL_BLEND_DST_RGB), GL_ZERO) << "blend destination factor";
    for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R})
        EXPECT_FALSE(glIsEnabled(gen)) << "texture generation " << gen << " left on";
    // Switching generation off does not reset its mode, so GL_NORMAL_MAP remains set for a child
    // that enables generation again.
    for (GLenum coord : {GL_S, GL_T, GL_R}) {
        GLint mode = 0;
        glGetTexGeniv(coord, GL_TEXTURE_GEN_MODE, &mode);
        EXPECT_EQ(mode, GL_NORMAL_MAP) << "texture generation mode of coordinate " << coord;
    }
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP)) << "cube-map texturing";
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "tex1's target left enabled";
    // Disabling a target keeps its binding, so the detail texture stays current after its pass.
    EXPECT_EQ(GLuint(get_int(GL_TEXTURE_BINDING_2D)), textures.checker) << "tex1 no longer bound";
    float colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(colour[i], 1.0f) << "current colour component " << i;

    float texture_matrix[16];
    glGetFloatv(GL_TEXTURE_MATRIX, texture_matrix);
    // Indices 0, 5, 10 and 15 are the diagonal. The comparison is exact because a loaded identity
    // involves no rounding.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(texture_matrix[i], i % 5 == 0 ? 1.0f : 0.0f) << "texture matrix element " << i << " not the identity's";
    expect_matrix_near(GL_PROJECTION_MATRIX, ref::perspective(90.0, 1.0, 0.01, 30.0), "projection");

    // camera look-at followed by the move to the children's origin
    const auto control = ref::seeded_control_points(seed, control_point_count);
    const auto& m = rig.module();
    const ref::dvec eye = ref::to_d(ref::tunnel_point(control, 5.125f));
    const ref::dvec centre = ref::to_d(ref::tunnel_point(control, 5.625f));
    const ref::dvec up = ref::to_d(ref::weighted_sum(m.ring_up[10], 0.75f, m.ring_up[11], 0.25f));
    // centre serves as the translation too: trans_position still has its first value 0.5, so the
    // child point is at 5.125 + 0.5 = 5.625, just where the camera looks.
    expect_matrix_near(GL_MODELVIEW_MATRIX, ref::translate(ref::look_at(eye, centre, up), centre), "modelview");

    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "begin_render raised a GL error";
    // Pops the frame's matrices, so the context is handed on with even stacks.
    rig.module().end_render();
}

TEST_F(TunnelFrameState, EndRenderRestoresTheHostsMatricesAndDepths)
{
    rig.set_position(50.0f);
    ASSERT_TRUE(rig.module().begin_render());
    ASSERT_EQ(rig.render_out(), 1);
    rig.module().end_render();

    const stack_depths after = depths();
    EXPECT_EQ(after.projection, before.projection) << "projection stack depth";
    EXPECT_EQ(after.modelview, before.modelview) << "modelview stack depth";
    EXPECT_EQ(after.texture, before.texture) << "texture stack depth";
    // end_render does not bring back the earlier matrix mode; it leaves the one of its last pop. A
    // host has to select its own mode afterwards.
    EXPECT_EQ(get_int(GL_MATRIX_MODE), GL_PROJECTION) << "matrix mode after end_render";
    float projection[16], modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    // A pop brings back the saved matrix itself, so the bytes have to match and no tolerance is
    // needed.
    EXPECT_EQ(std::memcmp(projection, host_projection, sizeof projection), 0) << "host projection not restored";
    EXPECT_EQ(std::memcmp(modelview, host_modelview, sizeof modelview), 0) << "host modelview not restored";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "the frame raised a GL error";
}

TEST_F(TunnelFrameState, FramesOutsideTheTubeAndSkippedFramesKeepTheStacksEven)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Covers both ends of the tube, finite values far outside it and a NaN that is skipped, then
    // an ordinary position after the skip. 3e38 is close to the largest float but still finite.
    const float positions[] = {0.0f, -5.0f, 998.5f, 999.0f, 1e9f, -1e9f, 3e38f, nan, 44.0f};
    for (float p : positions) {
        rig.set_position(p);
        EXPECT_TRUE(rig.module().begin_render()) << "position " << p;
        rig.module().end_render();
        const stack_depths after = depths();
        // Checked after each position and not only at the end, so a failure names the position
        // that left a stack uneven.
        EXPECT_EQ(after.projection, before.projection) << "projection depth after position " << p;
        EXPECT_EQ(after.modelview, before.modelview) << "modelview depth after position " << p;
        EXPECT_EQ(after.texture, before.texture) << "texture depth after position " << p;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "the frames raised a GL error";
}

TEST_F(TunnelFrameState, SkippedFrameClearsDepthOnly)
{
    // a depth buffer the frame must clear, and state it must not touch
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    // The buffer now holds 0.25 while the clear value is 1.0 again, so reading 1.0 later shows
    // that the frame did the clearing.
    glClearDepth(1.0);
    // Drawn frames leave depth test and blending on, so both are switched off first; finding them
    // on later would mean the skipped frame touched them.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    qel_texture invalid = textures.base();
    invalid.valid = false;
    rig.set_textures(invalid, textures.detail());
    // A drawn frame returns in texture mode, so starting in modelview makes a change visible.
    glMatrixMode(GL_MODELVIEW);
    ASSERT_TRUE(rig.module().begin_render());
    EXPECT_EQ(rig.render_out(), 0);
    // Starts at a value other than the expected 1.0, so a read that fails cannot pass the check.
    float depth = 0.0f;
    glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(depth, 1.0f) << "depth buffer not cleared";
    EXPECT_EQ(get_int(GL_MATRIX_MODE), GL_MODELVIEW) << "matrix mode changed";
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST)) << "depth test changed";
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "blending changed";
    const stack_depths during = depths();
    EXPECT_EQ(during.projection, before.projection);
    EXPECT_EQ(during.modelview, before.modelview);
    EXPECT_EQ(during.texture, before.texture);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
