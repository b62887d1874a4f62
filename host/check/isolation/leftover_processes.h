// SPDX-License-Identifier: MIT
// Finding and ending what a test's process left running: its descendants, found by walking
// the parent links of every process in /proc (a process that called setsid has left the
// process group, not the tree), from a root that is a subreaper or a PID namespace's first
// process, so that orphans come back to it and stay in the tree.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct qel_process_seen {
    pid_t pid = 0;          // as /proc names it
    std::string name;       // its command name
};

// This process's number as /proc names it: inside a PID namespace of its own, getpid() gives
// the namespace's number, /proc (mounted outside) the other.
pid_t qel_pid_in_proc();

// Ends, with SIGKILL, every live process descended from `root` except `spared` (its own
// descendants are ended too), looks again (what they forked, what came back to `root`) until none is left or
// a bounded number of rounds have passed, and reaps every child of this process that has ended
// (`spared`, alive, is left to its caller). Returns the processes ended, each once, in the
// order found.
// Thread: call from a single-threaded process, whose children are all the test's.
std::vector<qel_process_seen> qel_end_descendants(pid_t root, pid_t spared);

// "2 processes running: pid 12 (sleep), pid 13 (sleep)".
std::string qel_leftover_text(const std::vector<qel_process_seen>& processes);
