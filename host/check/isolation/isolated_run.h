// SPDX-License-Identifier: MIT
// Running one check in processes of its own, so that whatever the plug-in does there (a
// crash, an abort, a hang, exit(), a fork, output of its own) ends that check only.
//
// qel-host forks a keeper for each check (see test_keeper.h), which forks the check's process;
// both start from a parent that has made no GL context and loaded no plug-in, so the check
// makes its own context and opens the plug-in itself. The check reports over a pipe, line by
// line (see check_records.h); its standard output reaches qel-host's standard error, each line
// marked as the plug-in's. qel-host waits up to the time limit for the keeper, not for the pipe
// to close (a process the plug-in forked may hold it); a keeper still running then is killed
// with its process group, and whatever is left of the check is found and ended.
//
// Thread: qel-host's main thread; the check runs on the only thread of its process.
// Throws: nothing: a crash, a hang, an exception in the check become the result's failure.
#pragma once

#include "check/tests/check_catalogue.h"
#include "check/reports/check_result.h"

#include <string>

struct qel_isolation {
    double timeout_seconds = 60.0;
    long memory_limit_mib = 0;     // the check's data memory and address space (test_keeper.h); 0: no limit
    std::string output_label;      // names the plug-in's standard output on standard error
};

// Thread: call from qel-host's main thread, with no other child processes of its own (it
// makes qel-host a subreaper and reaps whatever comes back to it).
qel_check_result qel_run_isolated(const qel_check_test& test, const qel_check_settings& settings,
                                  std::int32_t module_index, const qel_isolation& isolation);
