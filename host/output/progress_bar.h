// SPDX-License-Identifier: MIT
// The progress line on standard error, drawn only when standard error is a terminal: a bar,
// the frames done, the rate, the time spent and the time left, redrawn in place and kept within
// the terminal's width; at the end it gives way to a line with the frames, the time they took
// and the rate.
//
// Thread: one thread only (the rendering thread).
#pragma once

#include "output/progress_sample.h"

#include <cstddef>

// A duration as a clock shows it, "0:46", "2:57" or "1:02:03" (rounded down to the second),
// written into `text`; "-:--" for a negative one (not known yet).
void qel_clock_text(double seconds, char (&text)[24]);

class qel_progress_bar {
public:
    // `shown` false: nothing is ever drawn (--quiet).
    explicit qel_progress_bar(bool shown);
    // Ends a line drawn and not finished, so that a failure's message starts a line of its own.
    ~qel_progress_bar();

    qel_progress_bar(const qel_progress_bar&) = delete;
    qel_progress_bar& operator=(const qel_progress_bar&) = delete;

    bool shown() const { return shown_; }
    void draw(const qel_progress_sample& sample);
    // Replaces the line with the summary ("120/120 frames in 4.21 s, 28.5 fps") and ends it.
    void finish(const qel_progress_sample& sample);

private:
    void put_line(const char* text, int length);

    bool shown_;
    bool line_open_ = false;
    int last_length_ = 0;
};
