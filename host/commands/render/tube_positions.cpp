// SPDX-License-Identifier: MIT
#include "commands/render/tube_positions.h"

#include <algorithm>
#include <charconv>

namespace {

std::string number(float value)
{
    char text[32];
    // The shortest digits that read back as the same float, so 0.1f prints as 0.1. to_chars writes
    // no terminating null, hence the string ends at result.ptr.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

} // namespace

std::string qel_tube_positions_note(float from, float to)
{
    const float low = std::min(from, to);
    const float high = std::max(from, to);
    // The first position itself counts as outside and the last as inside, so a run that only
    // touches the first still gets the note.
    if (low > qel_tube_first_position && high <= qel_tube_last_position)
        return {};
    const std::string run = low == high ? "position " + number(low) + " is"
                                        : "positions " + number(low) + " to " + number(high) + " go";
    return run + " outside the tube, which is in sight for positions above " + number(qel_tube_first_position)
           + " up to " + number(qel_tube_last_position) + ": frames out there show no tube, only the child on black";
}
