// SPDX-License-Identifier: MIT
#include "process_watch.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Whether `done` holds within `limit`, looked at every millisecond.
bool within(std::chrono::milliseconds limit, const std::function<bool()>& done)
{
    const auto give_up = std::chrono::steady_clock::now() + limit;
    // Looks before it checks the clock, so a limit of 0 still gets a look. Once the time is up it
    // looks one last time, because the sleep may have run past the deadline while the event
    // happened.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= give_up)
            return done();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The hexadecimal mask of the line of /proc/PID/status that starts with `field`; 0 when none.
unsigned long long status_mask(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::strtoull(line.c_str() + field.size(), nullptr, 16);
    // Also reached when the status file cannot be opened, as for a process that has gone: its
    // masks then read as empty.
    return 0;
}

bool has_bit(unsigned long long mask, int signal)
{
    // Signals count from 1 and bits from 0: SIGTERM (15) is bit 14, mask 4000 in hexadecimal.
    // `signal` must be at least 1, or the shift count is negative.
    return (mask >> (signal - 1) & 1) != 0;
}

} // namespace

std::set<pid_t> listed_threads()
{
    std::set<pid_t> tids;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        // The dot test drops "." and ".."; the other names are thread ids in decimal.
        while (const dirent* entry = ::readdir(tasks))
            if (entry->d_name[0] != '.')
                tids.insert(pid_t(std::atol(entry->d_name)));
        ::closedir(tasks);
    }
    return tids;
}

std::set<pid_t> threads_started_since(const std::set<pid_t>& before)
{
    std::set<pid_t> started;
    for (const pid_t tid : listed_threads())
        if (before.count(tid) == 0)
            started.insert(tid);
    return started;
}

std::set<pid_t> threads_still_listed(const std::set<pid_t>& threads, std::chrono::milliseconds limit)
{
    std::set<pid_t> listed;
    // The result of within() is not needed: `listed` is empty exactly when the wait succeeded.
    within(limit, [&] {
        // Each look starts afresh, so that a thread seen earlier but gone by now is not returned.
        listed.clear();
        const std::set<pid_t> now = listed_threads();
        for (const pid_t tid : threads)
            if (now.count(tid) != 0)
                listed.insert(tid);
        return listed.empty();
    });
    return listed;
}

bool thread_falls_asleep(pid_t tid, std::chrono::milliseconds limit)
{
    return within(limit, [tid] {
        // "TID (command) STATE ...": the command may hold spaces and parentheses.
        std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
        const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The last parenthesis ends the command: in "7 (a) b) S 1" it is at 7, and the state two
        // further on, at 9. A thread that has ended gives no text, hence npos and false.
        const std::size_t close = text.rfind(')');
        return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
    });
}

bool thread_sleeps_in(pid_t pid, const std::string& function)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = ::opendir(tasks.c_str());
    if (folder == nullptr)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream wchan(tasks + "/" + entry->d_name + "/wchan");
        std::string name;
        // A thread that ends during the scan yields no line and is passed over. The loop runs on
        // after a match, so closedir is reached on every path.
        if (std::getline(wchan, name) && name.find(function) != std::string::npos)
            found = true;
    }
    ::closedir(folder);
    return found;
}

bool catches_signal(pid_t pid, int signal)
{
    return has_bit(status_mask(pid, "SigCgt:"), signal);
}

bool signal_taken(pid_t pid, int signal, std::chrono::milliseconds limit)
{
    return within(limit, [&] {
        // ShdPnd holds signals pending for the process as a whole, SigPnd those for the thread
        // whose id is `pid`; the signal must have left both.
        return !has_bit(status_mask(pid, "ShdPnd:"), signal) && !has_bit(status_mask(pid, "SigPnd:"), signal);
    });
}
