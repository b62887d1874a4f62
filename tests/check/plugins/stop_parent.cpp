// SPDX-License-Identifier: MIT
// Hostile test plug-in: prepare stops its parent and its parent's parent with SIGSTOP (found
// through getppid() and /proc), as a plug-in that wants its host to wait for it might.
#include "sound_module.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

pid_t parent_of(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    long ppid = 0;
    rest >> state >> ppid;
    return pid_t(ppid);
}

class stop_parent : public qel_test_sound_module {
public:
    bool prepare() override
    {
        // By the number the process has and by the one /proc gives it (they differ inside a PID
        // namespace), up to two generations.
        char self[32] = {};
        const pid_t seen_as = ::readlink("/proc/self", self, sizeof self - 1) > 0 ? pid_t(std::stol(self)) : 0;
        for (const pid_t parent : {::getppid(), parent_of(::getppid()), parent_of(seen_as), parent_of(parent_of(seen_as))})
            if (parent > 1)
                ::kill(parent, SIGSTOP);
        return true;
    }
};

} // namespace

QEL_TEST_PLUGIN_ENTRY_POINTS(stop_parent)
