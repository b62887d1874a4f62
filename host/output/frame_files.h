// SPDX-License-Identifier: MIT
// The names of a render run's frame files, and what a run does about frame files of another
// run in its folder: "frame-" + the frame's number + ".png", the number with as many digits as
// the run's last frame needs and at least four, so that the names sort in frame order.
//
// A run is the sequence of frames that --frames describes, whether one command renders all of
// it or several commands each render a part into the same folder. So the files that belong in
// the folder are exactly the names of frames 0 to frames - 1 of that run; any other file named
// as a frame file (another frame count, a number beyond the run, another digit count) is left
// over from a different run. Such files are the user's: a run refuses to start beside them
// unless it is told to remove them (--clean-out).
//
// Thread: the rendering thread, before the first frame and after the last.
// Throws: qel_failure (file), naming the folder or the file, when the folder cannot be read or a
//   file removed, and when a run must not start beside another's frames.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The option that lets a run remove the frame files of another run from its folder.
inline constexpr char qel_clean_out_option[] = "--clean-out";

// The most frames a run may have: a year of frames at 30 a second, numbered in files of up to
// nine digits. Nothing is held per frame of the run, so memory sets no lower bound.
constexpr std::int64_t qel_most_frames = 1000000000;

// The file name (no folder) of frame `index` of a run of `frames` frames.
std::string qel_frame_file_name(std::int64_t index, std::int64_t frames);

// Whether `name` (no folder) is the file name of one of frames 0 to `frames` - 1 of a run,
// and which (-1 when it is none).
std::int64_t qel_run_frame_of_name(const std::string& name, std::int64_t frames);

// Every file in `folder` whose name is a frame file's ("frame-", four digits or more, ".png")
// but not one of this run's, sorted by name; none when the folder does not exist. Folders
// are never counted. Throws qel_failure when the folder cannot be read.
std::vector<std::filesystem::path> qel_other_run_frames(const std::filesystem::path& folder, std::int64_t frames);

// Before the first frame, without --clean-out: throws qel_failure when
// `folder` holds frame files of another run, saying how many, the first few and the option.
void qel_refuse_other_run_frames(const std::filesystem::path& folder, std::int64_t frames);

struct qel_stale_frames {
    std::int64_t removed = 0;
    std::string first;   // the lowest and highest names removed, when any were
    std::string last;
};

// With --clean-out: removes from `folder` the files qel_other_run_frames lists. Nothing else
// in the folder is touched. Throws qel_failure, naming the file, when one
// cannot be removed.
qel_stale_frames qel_remove_stale_frames(const std::filesystem::path& folder, std::int64_t frames);

// The line that tells of a clean-up ("removed 110 frame files of another run from out/
// (frame-0010.png to frame-0119.png)"), or empty when nothing was removed.
std::string qel_stale_frames_note(const qel_stale_frames& stale, const std::string& folder);
