// SPDX-License-Identifier: MIT
#include "output/written_frames.h"

#include "output/frame_files.h"

#include <algorithm>

namespace {

// Far more than the frames ever in flight (the encoders' queue and one frame a thread, at
// most a few hundred), so every frame written ahead of the first missing one has its flag.
constexpr std::int64_t ahead_window = 65536;

} // namespace

qel_written_frames::qel_written_frames(std::int64_t first, std::int64_t last, std::int64_t run_frames)
    : first_(first),
      frames_(last - first + 1),
      run_frames_(run_frames),
      ahead_(std::size_t(std::min(frames_, ahead_window)), 0)
{
    qel_watch_note_frames(noted());
}

qel_watch_frames qel_written_frames::noted() const
{
    return {first_, frames_, run_frames_, written_from_first_, count_, lowest_, highest_};
}

void qel_written_frames::mark(std::int64_t index)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::int64_t offset = index - first_;
    const std::int64_t window = std::int64_t(ahead_.size());
    lowest_ = count_ == 0 ? index : std::min(lowest_, index);
    highest_ = count_ == 0 ? index : std::max(highest_, index);
    ++count_;
    if (offset - written_from_first_ < window)
        ahead_[std::size_t(offset % window)] = 1;
    // The flags at the front of the window move into the count of frames written from the first.
    while (written_from_first_ < frames_ && ahead_[std::size_t(written_from_first_ % window)] != 0) {
        ahead_[std::size_t(written_from_first_ % window)] = 0;
        ++written_from_first_;
    }
    qel_watch_note_frames(noted());
}

std::string qel_written_frames::summary(const qel_watch_frames& frames, const std::string& folder)
{
    const std::int64_t count = frames.count;
    std::string text;
    if (count == 0) {
        text = "no frame file is written in " + folder + "/";
    } else {
        text = std::to_string(count) + (count == 1 ? " frame file is" : " frame files are") + " written whole in "
               + folder + "/ (" + qel_frame_file_name(frames.lowest, frames.run_frames);
        if (frames.highest > frames.lowest)
            text += " to " + qel_frame_file_name(frames.highest, frames.run_frames);
        if (frames.highest - frames.lowest + 1 != count)
            text += ", not all between";
        text += ")";
    }
    if (frames.written_from_first == frames.frames)
        return text + "; none is missing";
    return text + "; the first missing is " + qel_frame_file_name(frames.first + frames.written_from_first, frames.run_frames);
}
