// SPDX-License-Identifier: MIT
// The keeper of one test: the process qel-host forks for it, which forks the test's own
// process, waits for it, ends what it left running and tells qel-host how it went.
//
// The keeper takes a process group of its own and becomes a subreaper, so that what the test's
// process forks comes back to it when orphaned, setsid or not. Where the kernel lets this user
// make user and PID namespaces, the test's process runs in a PID namespace of its own (its
// first process only holds the namespace and takes in orphans): it can neither see the number
// of qel-host nor signal it, and what is left there ends with the namespace: its first
// process ends every other at once (a process that forks again and again is no faster than
// that), and says whether there was any. Without a namespace, the test's process group is
// ended at once, and what left the group is only what the walk of /proc finds. The test's
// process has its standard output on a pipe of qel-host's and its data memory and address
// space limited (the data memory only, in a build with a sanitizer).
#pragma once

#include <functional>
#include <string>

struct qel_keeper_setup {
    int report_fd = -1;            // the report pipe's write end (see check_records.h)
    int output_fd = -1;            // the test's standard output: a pipe qel-host reads
    std::string token;             // of this test's records
    long memory_limit_mib = 0;     // RLIMIT_DATA and RLIMIT_AS of the test's process; 0: none
};

// Whether the test's processes get namespaces of their own here: the kernel allows it for
// this user, and this build can run in one (AddressSanitizer's leak check cannot).
bool qel_test_namespaces_possible();

// Whether a memory limit covers the test's address space as well as its data memory (not in a
// build with a sanitizer, whose shadow memory is reserved address space).
bool qel_test_address_space_limited();

// Runs in the keeper, just forked: `test_body` runs in the test's process, where it must not
// return (it ends with exit). Never returns.
// Owns: setup.output_fd, closed here once the test's process has it.
[[noreturn]] void qel_keep_test(const qel_keeper_setup& setup, const std::function<void()>& test_body);
