// SPDX-License-Identifier: MIT
#include "commands/options/frame_range.h"

#include "command_failure.h"

#include <cerrno>
#include <cstdlib>

namespace {

std::int64_t read_frame_number(const std::string& what, const std::string& part, std::int64_t most_frames,
                               const std::string& context)
{
    const std::string allowed = "0 to " + std::to_string(most_frames - 1);
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos)
        fail_usage(context + ": " + what + " must be a whole number, " + allowed);
    errno = 0;
    const long long value = std::strtoll(part.c_str(), nullptr, 10);
    if (errno == ERANGE || value > most_frames - 1)
        fail_usage(context + ": " + what + " must be " + allowed);
    return value;
}

} // namespace

qel_frame_range qel_parse_frame_range(const std::string& option, const std::string& text, std::int64_t most_frames)
{
    const std::string context = option + " " + (text.empty() ? std::string("''") : text);
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos)
        fail_usage(context + ": a range is FIRST:LAST, frame numbers counted from 0, such as 0:59");
    qel_frame_range range;
    range.first = read_frame_number("FIRST", text.substr(0, colon), most_frames, context);
    range.last = read_frame_number("LAST", text.substr(colon + 1), most_frames, context);
    if (range.first > range.last)
        fail_usage(context + ": FIRST must not come after LAST");
    return range;
}

qel_frame_range qel_frames_to_render(const qel_frame_range* range, const std::string& range_text,
                                     std::int64_t frames)
{
    if (range == nullptr)
        return {0, frames - 1};
    if (range->last >= frames)
        fail_usage("--range " + range_text + ": the run has " + std::to_string(frames) + " frames (--frames), numbered 0 to "
                   + std::to_string(frames - 1));
    return *range;
}
