// SPDX-License-Identifier: MIT
// Stopping a render cleanly on SIGINT, SIGTERM or SIGHUP: while an object of this class lives,
// those signals only set a flag, which the frame loop checks between frames, so the files in
// progress are finished (or their temporaries removed) instead of being cut off. SIGPIPE is
// ignored too, so a video encoder that dies shows up as a failed write. A second of those
// signals ends the process at once, by that signal, after one line naming the plug-in call in
// progress (output/unfinished_run.h): a module that hangs cannot make a run deaf to signals.
//
// Thread: made and destroyed on the thread that runs the command; requested() from any thread.
// Order: objects nest (a wait inside a run makes its own): the outermost installs the handlers
//   and restores the previous ones; the inner ones share its flag.
// Owns: the signal dispositions the outermost replaced, put back when it goes.
#pragma once

#include <csignal>

class qel_render_stop {
public:
    qel_render_stop();
    ~qel_render_stop();

    qel_render_stop(const qel_render_stop&) = delete;
    qel_render_stop& operator=(const qel_render_stop&) = delete;

    bool requested() const;
    int signal_number() const;

private:
    struct sigaction previous_[4];
};
