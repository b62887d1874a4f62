// Stopping a render cleanly on SIGINT, SIGTERM or SIGHUP: while an object of this class lives,
// those signals only set a flag, which the frame loop checks between frames, so the files in
// progress are finished (or their temporaries removed) instead of being cut off. SIGPIPE is
// ignored too, so a video encoder that dies shows up as a failed write.
//
// Thread: one object a process, made and destroyed on the main thread; requested() from any.
// Owns: the signal dispositions it replaced, put back when it goes.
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
