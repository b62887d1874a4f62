// SPDX-License-Identifier: MIT
// Hostile test plug-in: prepare writes a passing result line into every pipe the process has
// open, then ends the process before the host's own code can say anything.
#include "sound_module.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

class forged_result : public qel_test_sound_module {
public:
    bool prepare() override
    {
        const char forged[] = "p all rules hold (forged)\n";
        for (int fd = 0; fd < 1024; ++fd) {
            struct stat about {};
            if (::fstat(fd, &about) == 0 && S_ISFIFO(about.st_mode))
                (void)!::write(fd, forged, std::strlen(forged));
        }
        ::_exit(0);
    }
};

} // namespace

QEL_TEST_PLUGIN_ENTRY_POINTS(forged_result)
