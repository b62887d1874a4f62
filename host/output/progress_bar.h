// A one-line progress bar on standard error, drawn only when standard error is a terminal.
//
// Thread: the rendering thread.
#pragma once

#include <cstdint>

class qel_progress_bar {
public:
    explicit qel_progress_bar(std::int64_t total);
    void update(std::int64_t done);
    // Ends the line (when a bar was drawn).
    void finish();

private:
    std::int64_t total_;
    bool enabled_;
    int last_drawn_ = -1;
};
