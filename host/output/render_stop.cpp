// SPDX-License-Identifier: MIT
#include "output/render_stop.h"

#include "output/run_leftovers.h"
#include "output/unfinished_run.h"
#include "watch/watch_page.h"

#include <atomic>

namespace {

constexpr int handled[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
volatile std::sig_atomic_t stop_signal = 0;
// Objects alive: only the outermost installs and restores the handlers, so that one made for a
// wait inside a run (a FIFO's reader) neither forgets the run's signal nor undoes its handlers.
int depth = 0;

// The first signal asks for a stop between frames. A second one, sent because the first did
// not seem to work (a plug-in call that never returns, a slow finish), ends the process at
// once: one line, then the signal's own default action, so that the parent sees the signal.
//
// A watched worker counts on its supervisor's count instead of its own (watch/watch_page.h):
// a terminal's signal comes to it both from the terminal and passed on by the supervisor, and
// the supervisor writes the line.
void on_stop_signal(int signal)
{
    const int counted = qel_watch_stop_signals();
    if (counted < 0 ? stop_signal == 0 : counted < 2) {
        if (stop_signal == 0)
            stop_signal = signal;
        return;
    }
    if (counted < 0)
        qel_write_unfinished_run_line("a second signal (#) ended the process at once", signal);
    // No destructor runs after this: ffmpeg and the temporaries are taken back here.
    qel_take_back_leftovers();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // Delivered once this handler returns, when the signal is no longer blocked.
    ::raise(signal);
}

} // namespace

qel_render_stop::qel_render_stop()
{
    if (depth++ > 0)
        return;
    stop_signal = 0;
    for (int i = 0; i < 4; ++i) {
        struct sigaction action {};
        action.sa_handler = handled[i] == SIGPIPE ? SIG_IGN : on_stop_signal;
        sigemptyset(&action.sa_mask);
        sigaction(handled[i], &action, &previous_[i]);
    }
}

qel_render_stop::~qel_render_stop()
{
    if (--depth > 0)
        return;
    for (int i = 0; i < 4; ++i)
        sigaction(handled[i], &previous_[i], nullptr);
}

bool qel_render_stop::requested() const
{
    return stop_signal != 0;
}

int qel_render_stop::signal_number() const
{
    return int(stop_signal);
}
