// SPDX-License-Identifier: MIT
// Faulty test plug-in: begin_render waits for a frame that never comes, for ever, as a module
// waiting on a lock nobody releases would.
#include "sound_module.h"

#include <chrono>
#include <thread>

namespace {

class hang_in_begin_render : public qel_test_sound_module {
public:
    bool begin_render() override
    {
        while (!released_)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return qel_test_sound_module::begin_render();
    }

private:
    volatile bool released_ = false;   // nothing ever sets it
};

} // namespace

QEL_TEST_PLUGIN_ENTRY_POINTS(hang_in_begin_render)
