// SPDX-License-Identifier: MIT
// Faulty test plug-in: begin_render names a texture target where a matrix mode belongs
// (glMatrixMode(GL_TEXTURE_2D)), which leaves GL_INVALID_ENUM pending after every frame's
// begin_render.
#include "sound_module.h"

namespace {

class gl_error_left : public qel_test_sound_module {
public:
    bool begin_render() override
    {
        qel_test_sound_module::begin_render();
        glMatrixMode(GL_TEXTURE_2D);
        return true;
    }
};

} // namespace

QEL_TEST_PLUGIN_ENTRY_POINTS(gl_error_left)
