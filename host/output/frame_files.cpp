// SPDX-License-Identifier: MIT
#include "output/frame_files.h"

#include "command_failure.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <vector>

namespace {

// Builds and reads back frame file names, and uses that to find, refuse or remove files left by
// another run. A name counts as this run's only if its digit count and its number both fit the
// run's frame count. qel_other_run_frames() does the search; qel_refuse_other_run_frames() and
// qel_remove_stale_frames() both act on its sorted list, so they agree on which files are foreign.
// No state is kept between calls.
constexpr char prefix[] = "frame-";
constexpr char suffix[] = ".png";
constexpr std::size_t min_digits = 4;
// Names of another run's frame files a refusal shows before "...".
constexpr std::size_t names_shown = 3;

std::size_t digits_for(std::int64_t frames)
{
    // Counts the digits of the last frame's number, not of the frame count: 10000 frames end at
    // 9999 and need 4 digits, 10001 frames need 5.
    std::size_t digits = 1;
    for (std::int64_t n = frames - 1; n >= 10; n /= 10)
        ++digits;
    return std::max(digits, min_digits);
}

// The digits of a frame file's name, or an empty string for any other name.
std::string frame_number_of(const std::string& name)
{
    // sizeof counts the terminating zero, hence the - 1. The length test comes first so that
    // prefix and suffix cannot overlap and the substr and compare positions stay inside the name.
    const std::size_t head = sizeof prefix - 1;
    const std::size_t tail = sizeof suffix - 1;
    if (name.size() < head + min_digits + tail || name.compare(0, head, prefix) != 0
        || name.compare(name.size() - tail, tail, suffix) != 0)
        return {};
    std::string digits = name.substr(head, name.size() - head - tail);
    for (const char c : digits)
        if (c < '0' || c > '9')
            return {};
    return digits;
}

bool belongs_to_run(const std::string& digits, std::int64_t frames)
{
    // The width must match exactly: in a run of 100 frames, frame-00010.png is foreign although 10
    // is below 100. Testing it first also bounds what stoll is given.
    if (digits.size() != digits_for(frames))
        return false;
    // As many digits as frames - 1 has (or four): the number fits in 64 bits.
    return std::stoll(digits) < frames;
}

} // namespace

std::string qel_frame_file_name(std::int64_t index, std::int64_t frames)
{
    char name[64];
    // The * takes the width from digits_for(), the same function belongs_to_run() checks against,
    // so a written name is recognised again. Frame 7 of 100 gives frame-0007.png.
    std::snprintf(name, sizeof name, "%s%0*lld%s", prefix, int(digits_for(frames)), static_cast<long long>(index),
                  suffix);
    return name;
}

std::int64_t qel_run_frame_of_name(const std::string& name, std::int64_t frames)
{
    const std::string digits = frame_number_of(name);
    // belongs_to_run() must come before stoll, which throws on a number too long for 64 bits.
    return !digits.empty() && belongs_to_run(digits, frames) ? std::stoll(digits) : -1;
}

std::vector<std::filesystem::path> qel_other_run_frames(const std::filesystem::path& folder, std::int64_t frames)
{
    std::vector<std::filesystem::path> others;
    std::error_code failed;
    if (!std::filesystem::exists(folder, failed))
        return others;
    std::filesystem::directory_iterator it(folder, failed);
    if (failed)
        fail_runtime("--out " + folder.string() + ": the folder cannot be read to look for frames of another run: "
                     + failed.message());
    // The error_code form of increment() reports a read error in `failed` instead of throwing.
    for (const std::filesystem::directory_iterator end; it != end; it.increment(failed)) {
        if (failed)
            break;
        const std::string digits = frame_number_of(it->path().filename().string());
        std::error_code type_failed;
        // symlink_status() does not follow links, so a link to a folder is listed like a file,
        // while a real folder is passed over.
        if (!digits.empty() && !belongs_to_run(digits, frames)
            && it->symlink_status(type_failed).type() != std::filesystem::file_type::directory)
            others.push_back(it->path());
    }
    // A failed increment also leaves the iterator at the end, so the loop can stop without
    // reaching its break. This test keeps a partly read folder from passing as a full list.
    if (failed)
        fail_runtime("--out " + folder.string() + ": the folder cannot be read to the end: " + failed.message());
    std::sort(others.begin(), others.end());
    return others;
}

void qel_refuse_other_run_frames(const std::filesystem::path& folder, std::int64_t frames)
{
    const auto others = qel_other_run_frames(folder, frames);
    if (others.empty())
        return;
    std::string names;
    for (std::size_t i = 0; i < std::min(others.size(), names_shown); ++i)
        names += (i == 0 ? "" : ", ") + others[i].filename().string();
    // With five foreign files the message shows three names and then "...", while the count still
    // says 5.
    if (others.size() > names_shown)
        names += ", ...";
    fail_runtime("--out " + folder.string() + ": the folder holds " + std::to_string(others.size())
                 + (others.size() == 1 ? " frame file" : " frame files") + " of another run (" + names
                 + "), which this run of " + std::to_string(frames) + " frames does not write; give "
                 + qel_clean_out_option + " to remove them, or another --out; nothing was rendered");
}

qel_stale_frames qel_remove_stale_frames(const std::filesystem::path& folder, std::int64_t frames)
{
    qel_stale_frames stale;
    // Listed first, removed after: the folder is not changed while it is being read.
    for (const auto& path : qel_other_run_frames(folder, frames)) {
        std::error_code remove_failed;
        std::filesystem::remove(path, remove_failed);
        // Stops at the first file that cannot be removed; those removed before it stay removed.
        if (remove_failed)
            fail_runtime(path.string() + ": a frame file of another run cannot be removed: " + remove_failed.message());
        const std::string name = path.filename().string();
        ++stale.removed;
        // Names compare as text, not by number: frame-00050.png comes before frame-0010.png.
        if (stale.first.empty() || name < stale.first)
            stale.first = name;
        if (stale.last.empty() || name > stale.last)
            stale.last = name;
    }
    return stale;
}

std::string qel_stale_frames_note(const qel_stale_frames& stale, const std::string& folder)
{
    if (stale.removed == 0)
        return {};
    std::string note = "removed " + std::to_string(stale.removed) + (stale.removed == 1 ? " frame file" : " frame files")
                       + " of another run from " + folder + "/ (" + stale.first;
    // A single file is named once, without a range.
    if (stale.removed > 1)
        note += " to " + stale.last;
    return note + ")";
}
