// SPDX-License-Identifier: MIT
// The module session's frame as an observer sees it: one rule for "drew" (a render output
// other than 0), and the hooks at the frame's steps, in order, end_render's only after a frame
// that drew; a scene's draw shows the same steps, starting from the host's frame state.
#include "gl_test_context.h"
#include "loading/module_session.h"
#include "scene/module_scene.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct drew_case {
    const char* what;
    std::optional<int> value;   // none: the output was never given a value
    bool drew;
};

// The rule the session applies after begin_render, whatever front end drives it.
TEST(FrameObserver, DrewIsARenderOutputOtherThanZero)
{
    const drew_case cases[] = {
        {"1", 1, true}, {"0", 0, false}, {"2", 2, true}, {"-1", -1, true}, {"no value", std::nullopt, false},
    };
    for (const drew_case& c : cases) {
        qel_param_render out("render_out");
        if (c.value)
            out.set_value(*c.value, 0);
        EXPECT_EQ(qel_module_session::drew(&out), c.drew) << "render_out " << c.what;
    }
    EXPECT_TRUE(qel_module_session::drew(nullptr)) << "a module without a render output draws";
}

// Writes down each step it is shown, with the matrix mode and blending found before begin_render.
class step_log final : public qel_frame_observer {
public:
    void before_begin_render() override
    {
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        steps.push_back(std::string("before") + (mode == GL_MODELVIEW ? "" : " (not modelview)")
                        + (glIsEnabled(GL_BLEND) ? " (blending)" : ""));
        // What a module may leave behind: the next frame must not start from it.
        glMatrixMode(GL_TEXTURE);
        glEnable(GL_BLEND);
    }
    void after_begin_render(bool drew, qel_param_render* render_out) override
    {
        steps.push_back(std::string("began, ") + (drew ? "drew" : "not drawn") + (render_out ? "" : ", no output"));
        glMatrixMode(GL_MODELVIEW);
    }
    void after_end_render() override { steps.push_back("ended"); }

    std::vector<std::string> steps;
};

// The recorder plug-in draws its first frame, skips its second and draws from its third on.
TEST(FrameObserver, SeesEachStepOfTheScenesFramesFromTheHostsFrameState)
{
    shared_gl_context();
    qel_scene_settings settings;
    settings.plugin_path = QEL_RECORDER_PLUGIN;
    settings.child = qel_child_kind::none;
    qel_scene scene(settings);
    scene.start();
    step_log log;
    scene.session().observe_frames(&log);
    const std::vector<bool> drawn = {scene.draw(), scene.draw(), scene.draw()};
    scene.session().observe_frames(nullptr);
    scene.draw();
    glDisable(GL_BLEND);
    glMatrixMode(GL_MODELVIEW);

    EXPECT_EQ(drawn, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(log.steps, (std::vector<std::string>{"before", "began, drew", "ended", "before", "began, not drawn",
                                                   "before", "began, drew", "ended"}));
}

} // namespace
