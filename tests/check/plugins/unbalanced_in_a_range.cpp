// SPDX-License-Identifier: MIT
// Faulty test plug-in: at a position between 100 and 5000, values no fixed list of extremes
// holds, end_render forgets to pop the projection matrix. Only inputs driven to new values
// every frame find it; the seed that found it finds it again.
#include "sound_module.h"

namespace {

class unbalanced_in_a_range : public qel_test_sound_module {
public:
    void end_render() override
    {
        const float p = *position->value_at(0);
        if (pushed_ && p > 100.0f && p < 5000.0f) {
            glMatrixMode(GL_MODELVIEW);
            glPopMatrix();
            pushed_ = false;
            return;
        }
        qel_test_sound_module::end_render();
    }
};

} // namespace

QEL_TEST_PLUGIN_ENTRY_POINTS(unbalanced_in_a_range)
