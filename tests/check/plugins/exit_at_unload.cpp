// SPDX-License-Identifier: MIT
// Hostile test plug-in: a static object whose destructor ends the process with exit code 3,
// after the host had everything it asked for.
#include "sound_module.h"

#include <unistd.h>

namespace {

struct exits_at_unload {
    ~exits_at_unload() { ::_exit(3); }
} at_unload;

} // namespace

QEL_TEST_PLUGIN_ENTRY_POINTS(qel_test_sound_module)
