#include "output/written_frames.h"

#include "output/frame_files.h"

#include <algorithm>

qel_written_frames::qel_written_frames(std::int64_t first, std::int64_t last, std::int64_t run_frames)
    : first_(first), run_frames_(run_frames), written_(std::size_t(last - first + 1), 0)
{
}

std::int64_t qel_written_frames::count() const
{
    return std::int64_t(std::count(written_.begin(), written_.end(), 1));
}

std::string qel_written_frames::summary(const std::string& folder) const
{
    const std::int64_t written = count();
    const auto first_missing = std::find(written_.begin(), written_.end(), 0);
    std::string text;
    if (written == 0) {
        text = "no frame file is written in " + folder + "/";
    } else {
        const std::int64_t lowest = first_ + (std::find(written_.begin(), written_.end(), 1) - written_.begin());
        const std::int64_t highest =
            first_ + std::int64_t(written_.size()) - 1 - (std::find(written_.rbegin(), written_.rend(), 1) - written_.rbegin());
        text = std::to_string(written) + (written == 1 ? " frame file is" : " frame files are") + " written whole in "
               + folder + "/ (" + qel_frame_file_name(lowest, run_frames_);
        if (highest > lowest)
            text += " to " + qel_frame_file_name(highest, run_frames_);
        if (highest - lowest + 1 != written)
            text += ", not all between";
        text += ")";
    }
    if (first_missing == written_.end())
        return text + "; none is missing";
    return text + "; the first missing is " + qel_frame_file_name(first_ + (first_missing - written_.begin()), run_frames_);
}
