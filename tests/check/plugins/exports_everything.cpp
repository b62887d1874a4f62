// SPDX-License-Identifier: MIT
// Test plug-in linked by hand, without qel_add_plugin's export list: beside its three entry
// points it exports the framework's symbols it was linked with, and its own.
#include "sound_module.h"

QEL_TEST_PLUGIN_ENTRY_POINTS(qel_test_sound_module)
