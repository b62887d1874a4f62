// SPDX-License-Identifier: MIT
// Hostile test plug-in: prepare forks a helper that waits for ever, holding every descriptor
// the process had (the report pipe among them), and returns.
#include "leftover_pids.h"
#include "sound_module.h"

#include <unistd.h>

namespace {

class fork_in_prepare : public qel_test_sound_module {
public:
    bool prepare() override
    {
        if (::fork() == 0) {
            qel_test_note_own_pid();
            for (;;)
                ::pause();
        }
        return true;
    }
};

} // namespace

QEL_TEST_PLUGIN_ENTRY_POINTS(fork_in_prepare)
