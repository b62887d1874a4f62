// SPDX-License-Identifier: MIT
// Faulty test plug-in: every begin_render builds a scratch vector of corner positions on the
// heap, and frees it again, so it leaks nothing but allocates every frame.
#include "sound_module.h"

#include <vector>

namespace {

class allocation_every_frame : public qel_test_sound_module {
public:
    bool begin_render() override
    {
        std::vector<float> corners(8, 0.0f);
        corners[0] = *position->value_at(0);
        sink_ = corners[0];
        return qel_test_sound_module::begin_render();
    }

private:
    volatile float sink_ = 0.0f;
};

} // namespace

QEL_TEST_PLUGIN_ENTRY_POINTS(allocation_every_frame)
