// SPDX-License-Identifier: MIT
// How qel-host's own code fails: it throws the hosting library's qel_failure, as the library
// does, and main() alone turns the kind into the exit code (bad_request 2, every other kind 1).
// The commands return qel_exit_ok, or qel_exit_failure for a run that ended but failed
// (check's verdicts).
//
// Throws: fail_usage and fail_runtime throw qel_failure and nothing else.
#pragma once

#include "qel_failure.h"

#include <string>

inline constexpr int qel_exit_ok = 0;
inline constexpr int qel_exit_failure = 1;   // the plug-in, a file, GL or an encoder failed
inline constexpr int qel_exit_usage = 2;     // the command line is wrong

// The command line is wrong: options, numbers, limits, names the module does not have.
[[noreturn]] inline void fail_usage(const std::string& message)
{
    qel_fail(qel_failure_kind::bad_request, message);
}

// A failure met while doing the work. qel-host's own are nearly all about what a run writes
// (folders, files, pipes, ffmpeg), hence the default.
[[noreturn]] inline void fail_runtime(const std::string& message, qel_failure_kind kind = qel_failure_kind::file)
{
    qel_fail(kind, message);
}
