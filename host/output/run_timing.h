// SPDX-License-Identifier: MIT
// Where the wall-clock time of a render run goes, for `qel-host render --time`.
//
// The run moves from phase to phase; each switch books the time since the previous one to the
// phase that ends. The frame loop's phases are booked per frame in the summary.
//
// Thread: the rendering thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

class qel_run_timing {
public:
    enum phase { setting_up, drawing, reading_back, handing_over, finishing, phase_count };

    // Starts the clock in setting_up.
    qel_run_timing();
    void switch_to(phase next);
    // Books the running phase and describes the run, e.g. "time: 120 frames in 1.52 s ...".
    std::string summary(std::int64_t frames);

private:
    using clock = std::chrono::steady_clock;
    clock::time_point start_;
    clock::time_point mark_;
    phase current_ = setting_up;
    std::array<double, phase_count> seconds_{};
};
