// Hostile test plug-in: prepare starts a daemon as daemons start: a fork that calls setsid
// (a session and process group of its own), closes every descriptor and forks again; both
// wait for ever. Nothing it holds tells the host it is there.
#include "leftover_pids.h"
#include "sound_module.h"

#include <unistd.h>

namespace {

class daemon_in_prepare : public qel_test_sound_module {
public:
    bool prepare() override
    {
        if (::fork() == 0) {
            ::setsid();
            for (int fd = 0; fd < 1024; ++fd)
                ::close(fd);
            ::fork();
            qel_test_note_own_pid();
            for (;;)
                ::pause();
        }
        return true;
    }
};

} // namespace

QEL_TEST_PLUGIN_ENTRY_POINTS(daemon_in_prepare)
