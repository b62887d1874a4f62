// Running one check in a child process of its own, so that whatever the plug-in does there (a
// crash, an abort, a hang, exit()) ends that check only.
//
// The child is forked from a parent that has made no GL context and loaded no plug-in, so it
// starts clean: the check makes its own context and opens the plug-in itself. It reports over
// a pipe, line by line (see check_context.h). The parent waits up to the time limit; a child
// still running then is killed with its whole process group.
//
// Thread: the parent's main thread; the child runs the check on its only thread.
// Throws: nothing: a crash, a hang, an exception in the child become the result's failure.
#pragma once

#include "check/check_catalogue.h"
#include "check/check_result.h"

qel_check_result qel_run_isolated(const qel_check_test& test, const qel_check_settings& settings,
                                  std::int32_t module_index, double timeout_seconds);
