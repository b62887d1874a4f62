// SPDX-License-Identifier: MIT
// --range FIRST:LAST: the part of a run that one process renders, so that a long run can be
// split over processes or machines. Frames are numbered from 0 as in the whole run; a range
// renders its frames at the positions and under the file numbers the whole run gives them.
//
// Thread: any; pure functions.
// Throws: qel_failure (bad_request) for a malformed range or one outside the run.
#pragma once

#include <cstdint>
#include <string>

struct qel_frame_range {
    std::int64_t first = 0;
    std::int64_t last = 0;    // inclusive

    std::int64_t count() const { return last - first + 1; }
};

// "FIRST:LAST", two whole numbers with FIRST <= LAST. Throws qel_failure (bad_request).
qel_frame_range qel_parse_frame_range(const std::string& option, const std::string& text, std::int64_t most_frames);
// The whole run of `frames` frames when no range was given; otherwise the range, which must lie
// inside the run. Throws qel_failure (bad_request) when it does not.
qel_frame_range qel_frames_to_render(const qel_frame_range* range, const std::string& range_text,
                                     std::int64_t frames);
