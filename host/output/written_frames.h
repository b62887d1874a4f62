// SPDX-License-Identifier: MIT
// Which frames of a run have their file written, so that a run stopped part way says exactly
// what it left in its folder: how many frame files, which, and the first one missing.
//
// Frames are handed to the encoders in order and only a bounded number are in flight, so the
// frames written form a run from the first frame up to the first one missing, and beyond it
// only frames a little ahead: a fixed window of flags holds those, whatever the run's length.
// Nothing is held per frame of the run.
//
// A watched worker keeps the count on its supervisor's page too (watch/watch_page.h), so that
// a run that ends by a crash still says what it left.
//
// Thread: mark() from the encoder threads, each frame by one thread only; count() and
// summary() once those threads have ended.
// Owns: the window of flags, made before the first frame.
#pragma once

#include "watch/watch_page.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class qel_written_frames {
public:
    // Frames `first` to `last` (inclusive) of a run of `run_frames` frames.
    qel_written_frames(std::int64_t first, std::int64_t last, std::int64_t run_frames);


    void mark(std::int64_t index);
    std::int64_t count() const { return count_; }
    // "74 frame files are written whole in out/ (frame-0000.png to frame-0073.png); the
    // first missing is frame-0074.png"; a gap is said, so is a range written to its end.
    std::string summary(const std::string& folder) const { return summary(noted(), folder); }
    // The same of the count as a watched worker's page keeps it.
    static std::string summary(const qel_watch_frames& frames, const std::string& folder);

private:
    qel_watch_frames noted() const;

    std::int64_t first_;
    std::int64_t frames_;            // in the range
    std::int64_t run_frames_;
    std::int64_t written_from_first_ = 0;   // frames first_ .. first_ + this - 1 are all written
    std::int64_t count_ = 0;
    std::int64_t lowest_ = 0;        // the lowest and highest frame written, when any is
    std::int64_t highest_ = 0;
    // Flags of the frames after the first missing one, in a ring: slot (index - first_) % size.
    std::vector<char> ahead_;
    std::mutex mutex_;
};
