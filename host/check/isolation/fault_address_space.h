// SPDX-License-Identifier: MIT
// What a test's process says of its address space when it dies of a signal: under a memory
// limit, a crash soon after the process started (a GL driver that does not check a refused
// mapping, while the context is made) would end it before the keeper has read /proc, and the
// limit that caused it would go unnamed.
//
// Thread: install on the test's only thread before the check runs; the handler runs on
//   whichever thread faults, and does only what a signal handler may (open, read, write).
// Order: once, in the test's process, before the check.
#pragma once

#include <string>

// On SIGSEGV, SIGBUS, SIGABRT, SIGILL or SIGFPE, sends the record "m PEAK" (the process's peak
// address space, KiB, from /proc/self/status) behind `token` to `report_fd` (see
// check_records.h), then lets the signal end the process as it would have.
void qel_note_address_space_on_fault(int report_fd, const std::string& token);
