// SPDX-License-Identifier: MIT
// A run that did not finish never ends with exit status 0, and says which plug-in call it was
// in. While a qel_unfinished_run_guard lives (render's and view's run), each plug-in call is on
// record (hosting/loading/plugin_call.h), and exit() called before the run is over (a plug-in
// that calls exit(0) in prepare) writes one line naming the call in progress and ends the
// process with exit status 1. qel_write_unfinished_run_line() writes such a line from a signal
// handler (render_stop's second signal).
//
// Thread: the guard on the thread that runs the command; the exit handler on whichever thread
//   called exit(); the line from any thread or signal handler (async-signal-safe).
// Order: one guard at a time, made before the plug-in is loaded.
#pragma once

class qel_unfinished_run_guard {
public:
    qel_unfinished_run_guard();
    ~qel_unfinished_run_guard();

    qel_unfinished_run_guard(const qel_unfinished_run_guard&) = delete;
    qel_unfinished_run_guard& operator=(const qel_unfinished_run_guard&) = delete;
};

// Writes "qel-host: CAUSE during CALL (OWNER); the run did not finish" to standard error with
// write(2), the plug-in call part only when one is in progress, and `number` in place of the
// first '#' in `cause`.
void qel_write_unfinished_run_line(const char* cause, int number);
