// SPDX-License-Identifier: MIT
// Faulty test plug-in: takes the picture's size from the viewport of its first frame and, at
// any other size, makes a GL call that is not allowed (an enum glEnable does not know), so the
// error is left pending after begin_render. Sound at a single size.
#include "sound_module.h"

namespace {

class size_fixed_at_first_frame : public qel_test_sound_module {
public:
    bool begin_render() override
    {
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        if (first_width_ < 0) {
            first_width_ = viewport[2];
            first_height_ = viewport[3];
        } else if (viewport[2] != first_width_ || viewport[3] != first_height_) {
            glEnable(GL_TRIANGLES);
        }
        return qel_test_sound_module::begin_render();
    }

private:
    GLint first_width_ = -1;
    GLint first_height_ = -1;
};

} // namespace

QEL_TEST_PLUGIN_ENTRY_POINTS(size_fixed_at_first_frame)
