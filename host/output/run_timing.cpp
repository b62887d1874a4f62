// SPDX-License-Identifier: MIT
#include "output/run_timing.h"

#include <cstdio>

// Adds up seconds per phase, with mark_ as the point up to which time is booked; summary() scales
// the frame loop's totals to milliseconds a frame.
qel_run_timing::qel_run_timing() : start_(clock::now()), mark_(start_) {}

void qel_run_timing::switch_to(phase next)
{
    const clock::time_point now = clock::now();
    seconds_[current_] += std::chrono::duration<double>(now - mark_).count();
    mark_ = now;
    current_ = next;
}

std::string qel_run_timing::summary(std::int64_t frames)
{
    // A switch to the same phase books its time up to now, so the phases add up to the total.
    switch_to(current_);
    const double total = std::chrono::duration<double>(mark_ - start_).count();
    // For 120 frames 8.33, so 0.6 s of drawing shows as 5.00 ms.
    const double per_frame = frames > 0 ? 1000.0 / double(frames) : 0.0;
    const double loop = seconds_[drawing] + seconds_[reading_back] + seconds_[handing_over];
    char text[512];
    std::snprintf(text, sizeof text,
                  "time: %lld frames in %.3f s: setting up %.3f s; %.2f ms a frame in the frame loop (%.2f drawing, "
                  "%.2f reading back, %.2f waiting for the outputs); finishing the outputs %.3f s\n",
                  static_cast<long long>(frames), total, seconds_[setting_up], loop * per_frame,
                  seconds_[drawing] * per_frame, seconds_[reading_back] * per_frame,
                  seconds_[handing_over] * per_frame, seconds_[finishing]);
    return text;
}
