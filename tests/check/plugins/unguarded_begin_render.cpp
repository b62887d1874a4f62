// SPDX-License-Identifier: MIT
// Test plug-in correct in the engine's calling order but not out of it: begin_render pushes
// whenever it draws, trusting that end_render follows each one, so two begin_render in a row
// leave one push too many. The default strictness passes it; the hostile-host tests fail it.
#include "sound_module.h"

namespace {

class unguarded_begin_render : public qel_test_sound_module {
public:
    bool begin_render() override
    {
        pushed_ = false;
        return qel_test_sound_module::begin_render();
    }
};

} // namespace

QEL_TEST_PLUGIN_ENTRY_POINTS(unguarded_begin_render)
