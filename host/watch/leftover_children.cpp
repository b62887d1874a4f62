// SPDX-License-Identifier: MIT
#include "watch/leftover_children.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Rounds of ending and looking again: each round ends every process that could have forked
// those of the next, so a chain of forks is ended within as many rounds as it is deep.
constexpr int most_rounds = 100;

// The children of every thread of this process, as /proc/self/task/TID/children lists them.
std::vector<pid_t> children_now()
{
    std::vector<pid_t> children;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr)
        return children;
    while (const dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        const std::string path = std::string("/proc/self/task/") + task->d_name + "/children";
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        std::string text;
        char buffer[512];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            text.append(buffer, std::size_t(got));
        }
        ::close(fd);
        const char* at = text.c_str();
        for (;;) {
            char* end = nullptr;
            const long pid = std::strtol(at, &end, 10);
            if (end == at)
                break;
            if (pid > 0)
                children.push_back(pid_t(pid));
            at = end;
        }
    }
    ::closedir(tasks);
    return children;
}

} // namespace

bool qel_become_subreaper()
{
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

int qel_end_leftover_children(pid_t spared)
{
    int ended = 0;
    for (int round = 0; round < most_rounds; ++round) {
        std::vector<pid_t> children = children_now();
        std::erase(children, spared);
        if (children.empty())
            break;
        for (const pid_t child : children)
            ::kill(child, SIGKILL);
        for (const pid_t child : children) {
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
            ++ended;
        }
    }
    return ended;
}
