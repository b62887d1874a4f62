// SPDX-License-Identifier: MIT
// Faulty test plug-in: end_render pops the modelview matrix but forgets the projection matrix
// begin_render pushed, so every frame leaves the projection stack one deeper.
#include "sound_module.h"

namespace {

class unbalanced_stack : public qel_test_sound_module {
public:
    void end_render() override
    {
        if (!pushed_)
            return;
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        pushed_ = false;
    }
};

} // namespace

QEL_TEST_PLUGIN_ENTRY_POINTS(unbalanced_stack)
