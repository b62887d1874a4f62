// SPDX-License-Identifier: MIT
// Hostile test plug-in: prepare starts a daemon as daemons start: a fork that calls setsid
// (a session and process group of its own), closes every descriptor and forks again; both
// wait for ever. Nothing it holds tells the host it is there. prepare returns once both
// processes exist (the second says so over a pipe that neither keeps), so that what the host
// finds does not depend on how soon the daemon was scheduled.
#include "leftover_pids.h"
#include "sound_module.h"

#include <unistd.h>

namespace {

class daemon_in_prepare : public qel_test_sound_module {
public:
    bool prepare() override
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return true;
        if (::fork() == 0) {
            ::setsid();
            for (int fd = 0; fd < 1024; ++fd)
                if (fd != ready[1])
                    ::close(fd);
            qel_test_note_own_pid();
            if (::fork() == 0) {
                qel_test_note_own_pid();
                const char byte = 'x';
                (void)!::write(ready[1], &byte, 1);
            }
            ::close(ready[1]);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        while (::read(ready[0], &byte, 1) < 0) {
        }
        ::close(ready[0]);
        return true;
    }
};

} // namespace

QEL_TEST_PLUGIN_ENTRY_POINTS(daemon_in_prepare)
