// SPDX-License-Identifier: MIT
// qel-host watching its own work. qel_run_watched() forks before anything else is done: the
// child, the worker, does the work (loads the plug-in, opens the GL context or the window,
// writes standard output as ever); the parent, the supervisor, only waits for it, counts the
// stop signals and passes them on, and decides the exit code from how the worker ended and
// what it left on their shared page (watch/watch_page.h):
// - the work returned: its code, unchanged (what runs after it, a sanitizer's leak check or
//   an exit handler, may make a success a failure, never the other way round);
// - exit() or _exit() before that: exit status 1, with a line naming the plug-in call in
//   progress and whose it is ("PLUGIN: module N"), or that none was;
// - a crash or an abort: exit status 1, with a line naming the call and the signal;
// - a second SIGINT, SIGTERM or SIGHUP: the worker ends at once (by that signal, or SIGKILL
//   when it does not heed it), and the supervisor dies by that signal after its line, as
//   shells expect of an interrupt.
// A line naming the frame files written follows where the work writes them, and the memory
// limit is named where it may be what stopped the work. Whatever the worker leaves running
// (a plug-in's forks, an encoder it could not end) is ended once it has gone, and the output
// temporaries it could not remove itself (an _exit, a kill) are removed. The worker itself
// takes its temporaries back on exit() and on a crash or an abort (output/run_leftovers.h)
// before the signal's own action.
//
// The first signal keeps its meaning inside the worker (output/render_stop.h): a terminal's
// Ctrl-C reaches both processes, a kill only the supervisor, which passes each on after
// counting it on the page, so the worker acts on the count, never on how many copies came.
//
// Thread: call from main() before any thread is started.
// Order: in the worker the call returns the work's code, to be returned from main(); in the
//   supervisor it does not return.
#pragma once

#include <functional>

// `unfinished` ends the lines of a worker that did not finish ("the run did not finish").
int qel_run_watched(const char* unfinished, const std::function<int()>& work);
