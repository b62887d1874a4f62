// Which frames of a run have their file written, so that a run stopped part way says exactly
// what it left in its folder: how many frame files, which, and the first one missing.
//
// Thread: mark() from the encoder threads, each frame by one thread only (each frame has a
// flag of its own); count() and summary() once those threads have ended.
// Owns: one flag a frame, made before the first frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class qel_written_frames {
public:
    // Frames `first` to `last` (inclusive) of a run of `run_frames` frames.
    qel_written_frames(std::int64_t first, std::int64_t last, std::int64_t run_frames);

    void mark(std::int64_t index) { written_[std::size_t(index - first_)] = 1; }
    std::int64_t count() const;
    // "74 frame files are written whole in out/ (frame-0000.png to frame-0073.png); the
    // first missing is frame-0074.png"; a gap is said, so is a range written to its end.
    std::string summary(const std::string& folder) const;

private:
    std::int64_t first_;
    std::int64_t run_frames_;
    std::vector<char> written_;   // not vector<bool>: threads set neighbouring flags at once
};
