// SPDX-License-Identifier: MIT
#include "check/isolation/leftover_processes.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace {

// Kills the processes below a given root in the process tree and words a report on them. A round
// reaps this process's ended children, takes a fresh picture of /proc, turns its parent links into
// a child list and walks that down from the root, sending SIGKILL to what is still live. Rounds
// repeat because a picture is out of date as soon as it is read: a process may have forked since,
// or not yet have died.
struct proc_entry {
    pid_t ppid = 0;
    char state = '?';
    std::string name;
};

// Every process /proc shows, by number, with its parent, state and name.
std::map<pid_t, proc_entry> read_processes()
{
    std::map<pid_t, proc_entry> processes;
    // Without a readable /proc the map stays empty, so the caller finds no descendants and ends
    // nothing.
    DIR* dir = ::opendir("/proc");
    if (dir == nullptr)
        return processes;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || pid <= 0)
            continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;   // gone meanwhile
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const std::size_t open = line.find('(');
        // The last parenthesis closes the name: "12 (a) b) S 1" gives the name "a) b", then state
        // S and parent 1.
        const std::size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        proc_entry process;
        process.name = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 1));
        long ppid = 0;
        rest >> process.state >> ppid;
        process.ppid = pid_t(ppid);
        processes[pid_t(pid)] = process;
    }
    ::closedir(dir);
    return processes;
}

// Takes the exit status of whichever child has ended, so a caller that needs one child's status
// must wait for that child first.
void reap_children()
{
    int status = 0;
    while (::waitpid(-1, &status, WNOHANG) > 0) {
    }
}

} // namespace

pid_t qel_pid_in_proc()
{
    char target[32] = {};
    const ssize_t n = ::readlink("/proc/self", target, sizeof target - 1);
    // readlink adds no terminator; the zeroed array, with one byte held back, supplies it for
    // atol.
    if (n <= 0)
        return ::getpid();
    return pid_t(std::atol(target));
}

std::vector<qel_process_seen> qel_end_descendants(pid_t root, pid_t spared)
{
    constexpr int most_rounds = 50;
    std::vector<qel_process_seen> ended;
    std::set<pid_t> seen;
    for (int round = 0; round < most_rounds; ++round) {
        reap_children();
        const auto processes = read_processes();
        std::map<pid_t, std::vector<pid_t>> children;
        for (const auto& [pid, process] : processes)
            children[process.ppid].push_back(pid);
        std::vector<pid_t> live;
        std::vector<pid_t> walk = {root};
        while (!walk.empty()) {
            const pid_t parent = walk.back();
            walk.pop_back();
            for (const pid_t child : children[parent]) {
                if (child == root)
                    continue;
                // Queued before the test for `spared`, so that a spared process keeps its life but
                // not its descendants.
                walk.push_back(child);
                if (child == spared)
                    continue;   // what it holds (orphans come back to it) is still looked at
                const proc_entry& process = processes.at(child);
                if (process.state != 'Z' && process.state != 'X')
                    live.push_back(child);
            }
        }
        if (live.empty())
            break;
        for (const pid_t pid : live) {
            // A process killed in one round may still look live in the next: it is signalled again
            // but listed once.
            if (seen.insert(pid).second)
                ended.push_back({pid, processes.at(pid).name});
            ::kill(pid, SIGKILL);
        }
        // Short waits first, for the usual quick end; all 50 rounds together sleep at most 5 x 2 +
        // 45 x 20 = 910 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(round < 5 ? 2 : 20));
    }
    // Collects children that ended after the last round's reaping, which would otherwise stay as
    // zombies.
    reap_children();
    return ended;
}

std::string qel_leftover_text(const std::vector<qel_process_seen>& processes)
{
    std::string text = std::to_string(processes.size()) + (processes.size() == 1 ? " process" : " processes")
        + " running:";
    // Seven processes give the count 7, five names and then ", ...".
    const std::size_t shown = std::min<std::size_t>(processes.size(), 5);
    for (std::size_t i = 0; i < shown; ++i)
        text += (i ? ", pid " : " pid ") + std::to_string(processes[i].pid) + " (" + processes[i].name + ")";
    if (processes.size() > shown)
        text += ", ...";
    return text;
}
