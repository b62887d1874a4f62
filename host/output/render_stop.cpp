#include "output/render_stop.h"

#include <atomic>

namespace {

constexpr int handled[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
volatile std::sig_atomic_t stop_signal = 0;

void on_stop_signal(int signal)
{
    stop_signal = signal;
}

} // namespace

qel_render_stop::qel_render_stop()
{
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
