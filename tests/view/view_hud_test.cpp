// SPDX-License-Identifier: MIT
// view's heads-up display on the headless context, over the tunnel's scene: it draws into its
// corner and nowhere else, leaves every piece of GL state as it found it (read by the
// validator's own state snapshot), and makes no allocation in a frame.
#include "allocation_probe.h"
#include "gl_test_context.h"

#include "check/probes/gl_state_snapshot.h"
#include "scene/module_scene.h"
#include "view/hud.h"
#include "view/live_inputs.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

class ViewHud : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_GL();
        qel_scene_settings settings;
        settings.plugin_path = QEL_PLUGIN_FILE;
        scene_ = std::make_unique<qel_scene>(settings);
        scene_->set_inputs({qel_input_value::builtin_texture("tex0", "", qel_builtin_picture::base),
                            qel_input_value::builtin_texture("tex1", "", qel_builtin_picture::detail),
                            qel_input_value::number("trans_position", "", 0.25, 0.25)});
        scene_->start();
    }

    std::unique_ptr<qel_scene> scene_;
};

// A state far from the defaults, as a module might leave it and as the HUD must not keep.
void set_unusual_state()
{
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_CULL_FACE);
    glEnable(GL_SCISSOR_TEST);
    glScissor(1, 2, 3, 4);
    glViewport(5, 6, 70, 80);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
    glShadeModel(GL_SMOOTH);
    glMatrixMode(GL_TEXTURE);
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_GEN_S);
    glListBase(7);
}

TEST_F(ViewHud, LeavesTheGlStateAsItFoundIt)
{
    qel_view_hud hud;
    hud.show_inputs_of(*scene_);
    scene_->draw();
    set_unusual_state();
    const qel_gl_state_snapshot before = qel_gl_state_snapshot::read();
    qel_view_state state;
    hud.draw(256, 256, state, 59.9);
    // The snapshot leaves out the one piece of state only text drawing uses.
    GLint list_base = 0;
    glGetIntegerv(GL_LIST_BASE, &list_base);
    EXPECT_EQ(list_base, 7);
    const std::vector<std::string> changes = qel_gl_state_snapshot::read().changes_since(before);
    EXPECT_TRUE(changes.empty()) << "changed: " << (changes.empty() ? "" : changes.front()) << " and "
                                 << (changes.size() > 1 ? changes.size() - 1 : 0) << " more";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glActiveTexture(GL_TEXTURE0);
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_SCISSOR_TEST);
}

TEST_F(ViewHud, DrawsInItsCornerOnlyAndAllocatesNothingInAFrame)
{
    qel_headless_framebuffer& gl = *shared_gl_context();
    qel_view_hud hud;
    hud.show_inputs_of(*scene_);
    glViewport(0, 0, gl.width(), gl.height());
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    qel_view_state state;
    state.position = 12.5f;
    // The first frame may warm the driver's caches; the next ones are the frames that count.
    hud.draw(gl.width(), gl.height(), state, 60.0);
    allocation_probe::start();
    for (int i = 0; i < 10; ++i)
        hud.draw(gl.width(), gl.height(), state, 60.0 + i);
    allocation_probe::stop();
    EXPECT_EQ(allocation_probe::allocations(), 0) << "a frame of the heads-up display allocates";

    std::vector<std::uint8_t> rgba;
    gl.read_pixels(rgba);
    // Rows are bottom-up: the top left corner is at the last rows. The HUD's lines: the flight's
    // and trans_position, tex0, tex1 at one font pixel a pixel (the context is small).
    int lit = 0;
    int changed_outside = 0;
    const int box_right = 3 + 3 + 40 * 6;   // no line of the tunnel's is longer than 40 characters
    const int box_bottom = 3 + 3 + 4 * 10;
    for (int y = 0; y < gl.height(); ++y)
        for (int x = 0; x < gl.width(); ++x) {
            const std::uint8_t* p = &rgba[(std::size_t(gl.height() - 1 - y) * std::size_t(gl.width()) + std::size_t(x)) * 4];
            const bool blue = p[0] == 0 && p[1] == 0 && p[2] == 255;
            if (x >= box_right || y >= box_bottom)
                changed_outside += !blue;
            else
                lit += p[0] > 150 && p[1] > 150;
        }
    EXPECT_EQ(changed_outside, 0) << "the heads-up display drew outside its corner";
    EXPECT_GT(lit, 100) << "no text in the corner";
}

} // namespace
