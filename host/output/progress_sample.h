// SPDX-License-Identifier: MIT
// Where a run stands: frames done of the total and the time since its first frame began, with
// the rate and the time left that follow from them, for the terminal line and the progress log.
//
// Thread: a plain value.
#pragma once

#include <cstdint>

struct qel_progress_sample {
    std::int64_t done = 0;
    std::int64_t total = 1;
    double elapsed_seconds = 0.0;

    // Frames a second over the whole run so far: steadier than the last frames' rate, which
    // jumps with every slow frame. 0 until a frame is done.
    double fps() const { return done > 0 && elapsed_seconds > 0.0 ? double(done) / elapsed_seconds : 0.0; }
    // At that rate; negative while there is no rate yet.
    double remaining_seconds() const
    {
        const double rate = fps();
        return rate > 0.0 ? double(total - done) / rate : -1.0;
    }
};
