// SPDX-License-Identifier: MIT
// What the kernel shows of a process, waited for rather than sampled: a test that looks at
// threads or signals waits, with a bound, for the event it needs, since the kernel and the
// scheduler decide when each shows. A thread that pthread_join has returned for may still be
// listed in /proc for a moment (the kernel wakes the joiner before it unlists the thread); a
// signal just sent may not have been taken yet, and a second one sent meanwhile merges with it.
//
// Thread: any; the functions read /proc only.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <set>
#include <string>

// The thread ids /proc/self/task lists now.
std::set<pid_t> listed_threads();

// The threads listed now that `before` did not hold.
std::set<pid_t> threads_started_since(const std::set<pid_t>& before);

// Waits up to `limit` for every one of `threads` to leave /proc/self/task; returns those
// still listed then (none: they have all ended).
std::set<pid_t> threads_still_listed(const std::set<pid_t>& threads,
                                     std::chrono::milliseconds limit = std::chrono::seconds(10));

// Waits up to `limit` for thread `tid` of this process to be asleep (state S: blocked in the
// kernel, as on a lock or a condition variable); false when it never was.
bool thread_falls_asleep(pid_t tid, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Whether a thread of process `pid` sleeps in a kernel function whose name holds `function`
// (its wchan, as "pipe_write" for a write waiting for room in a pipe). Kernels that do not
// tell it make this false.
bool thread_sleeps_in(pid_t pid, const std::string& function);

// Whether process `pid` has a handler for `signal` (its SigCgt mask).
bool catches_signal(pid_t pid, int signal);

// Waits up to `limit` for `signal`, sent to process `pid`, to have been taken by one of its
// threads (no longer pending); false when it was still pending then.
bool signal_taken(pid_t pid, int signal, std::chrono::milliseconds limit = std::chrono::seconds(10));
