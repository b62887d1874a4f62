// SPDX-License-Identifier: MIT
// Hostile test plug-in: a static object whose destructor waits for ever, so that dlclose (or
// the exit, when the library is never closed) does not return.
#include "sound_module.h"

#include <unistd.h>

namespace {

struct waits_at_unload {
    ~waits_at_unload()
    {
        for (;;)
            ::pause();
    }
} at_unload;

} // namespace

QEL_TEST_PLUGIN_ENTRY_POINTS(qel_test_sound_module)
