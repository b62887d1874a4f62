// SPDX-License-Identifier: MIT
// A render run's progress as the frames are done: the terminal line (output/progress_bar.h)
// and, with --progress, the log for programs (output/progress_log.h), both fed from one clock
// started just before the first frame.
// Thread: the rendering thread only.
// Order: update() after each frame, finish() once the last is done. A run that fails before
// finish() still ends the terminal line and the log (progress=end) when this goes.
// Throws: the constructor, qel_failure (exit code 1) when the log cannot be opened.
#pragma once

#include "output/progress_bar.h"
#include "output/progress_log.h"

#include <chrono>
#include <cstdint>
#include <string>

struct qel_progress_settings {
    bool quiet = false;   // no terminal line and no summary (--quiet); errors and notes still show
    std::string log;      // --progress: a file, "-" for standard output, or empty for none
    bool overwrite = true;   // a file at the log's name is replaced (false: refused)
};

class qel_run_progress {
public:
    qel_run_progress(std::int64_t total, const qel_progress_settings& settings);
    ~qel_run_progress();

    qel_run_progress(const qel_run_progress&) = delete;
    qel_run_progress& operator=(const qel_run_progress&) = delete;

    void update(std::int64_t done);
    void finish();

private:
    using clock = std::chrono::steady_clock;
    qel_progress_sample sample_at(clock::time_point now) const;

    std::int64_t total_;
    std::int64_t done_ = 0;
    bool finished_ = false;
    clock::time_point start_;
    clock::time_point bar_drawn_;
    clock::time_point log_written_;
    bool bar_ever_drawn_ = false;
    qel_progress_bar bar_;
    qel_progress_log log_;
};
