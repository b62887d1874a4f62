// SPDX-License-Identifier: MIT
#include "commands/flight_time.h"

#include "flight_position.h"
#include "command_failure.h"
#include "engine_conventions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A TO typed to a few digits still matches the speed's end: floats of the typed end and of the
// computed one differ by rounding alone.
constexpr double same_end_tolerance = 1e-4;

// Six significant digits: 29.97 prints as it is, 1234567 as 1.23457e+06. Used for messages only,
// so the comparisons below keep their full precision.
std::string number_text(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// The buffer bounds the text: a double near 1e300 has 301 digits, of which snprintf keeps 63 and
// the terminator.
std::string whole_text(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", std::round(value));
    return text;
}

// "--position 1:61", or the --set that gave them, as the user typed it.
std::string given_positions(const std::string& label, const qel_float_range& positions)
{
    // A label with a space is a whole "--set position=1:61", which holds its values already;
    // "--position" alone needs them appended.
    if (label.find(' ') != std::string::npos)
        return label;
    return label + " " + number_text(positions.from) + ":" + number_text(positions.to);
}

} // namespace

bool qel_flight_time::take(qel_command_line& line, const std::string& name)
{
    if (name == "--duration") {
        duration_text_ = line.take_value();
        const double seconds = qel_parse_float(name, duration_text_);
        // The value was narrowed to float, so "1e-50" parses but arrives as 0 and is refused here.
        // Written as a negation, the test would refuse a NaN as well.
        if (!(seconds > 0.0))
            fail_usage(name + " " + duration_text_ + ": the duration must be above 0 seconds");
        duration = seconds;
        return true;
    }
    if (name == "--speed") {
        // The text is kept for the message in positions(). Zero and negative speeds are taken: the
        // speed has no sign check.
        speed_text_ = line.take_value();
        speed = qel_parse_number(name, speed_text_);
        return true;
    }
    if (name == "--flight") {
        end = qel_parse_flight_end(name, line.take_value());
        return true;
    }
    return false;
}

long long qel_flight_time::frames(long long frames, bool frames_given, double fps, long long max_frames) const
{
    // Without --duration the count goes back as it came; `max_frames` bounds a computed count
    // only.
    if (!duration)
        return frames;
    const std::string label = "--duration " + duration_text_;
    if (frames_given)
        fail_usage(label + " with --frames " + std::to_string(frames)
                   + ": both give the run's length; give one (--duration makes SECONDS x --fps frames)");
    const double exact = *duration * fps;
    // Tested before rounding, as llround has no defined result for a value beyond long long. With
    // a maximum of 100, 100.4 rounds to 100 and passes, while 100.5 would round to 101 and is
    // refused.
    if (exact >= double(max_frames) + 0.5)
        fail_usage(label + ": at " + number_text(fps) + " fps that is " + whole_text(exact)
                   + " frames; a run has at most " + std::to_string(max_frames));
    const long long count = std::llround(exact);
    // llround takes halves away from zero, so half a frame is enough: at 25 fps 0.02 s gives 0.5
    // and makes 1 frame, 0.01 s gives 0.25 and makes none.
    if (count < 1)
        fail_usage(label + ": at " + number_text(fps) + " fps that is no frame; a run needs at least 1 (at least "
                   + number_text(0.5 / fps) + " s)");
    return count;
}

qel_float_range qel_flight_time::positions(const std::vector<qel_input_value>& inputs, long long frames,
                                           double fps) const
{
    // The last value wins, as the scene takes them; the command's default has no label.
    const qel_input_value* position = nullptr;
    // No break on a match, since a later value replaces an earlier one. The target test keeps a
    // child module's input of the same name out.
    for (const qel_input_value& value : inputs)
        if (value.name == qel_position_input && value.kind == qel_input_value::form::number
            && value.target == qel_input_target::module)
            position = &value;
    if (position == nullptr)
        return {0.0f, 0.0f};
    const qel_float_range given = {float(position->from[0]), float(position->to[0])};
    if (!speed)
        return given;
    // The last frame has index frames - 1: 61 frames at 30 fps put it at 2 s, so from 1 at 30
    // units a second the run ends at 61.
    const float end = qel_speed_position(given.from, *speed, frames - 1, fps);
    // A single value was read as FROM equal to TO, so equal ends count as a start alone. The
    // tolerance grows with the end above 1: for an end of 61 it is 0.0061, so 1:61.005 passes and
    // 1:61.01 is refused.
    if (!position->label.empty() && given.to != given.from
        && std::abs(double(given.to) - double(end)) > same_end_tolerance * std::max(1.0, std::abs(double(end))))
        fail_usage(given_positions(position->label, given) + " with --speed " + speed_text_ + ": "
                   + std::to_string(frames) + " frames at " + number_text(fps) + " fps end at "
                   + number_text(end) + ", not " + number_text(given.to)
                   + "; give the start alone, the speed sets the end");
    // The computed end is returned even when a typed TO matched, so the run follows the speed
    // exactly.
    return {given.from, end};
}

float qel_speed_position(float from, double speed, std::int64_t frame, double fps)
{
    // Worked out in double from the frame's own time and narrowed once at the end, so no rounding
    // adds up from frame to frame.
    return float(qel_flight_position(double(from), speed, qel_frame_seconds(frame, fps)));
}

float qel_speed_position(float from, double speed, std::int64_t frame, double fps, qel_flight_range range,
                         qel_flight_end end)
{
    return float(qel_flight_position(double(from), speed, qel_frame_seconds(frame, fps), range, end));
}

qel_flight_end qel_parse_flight_end(const std::string& option, const std::string& text)
{
    if (const auto end = qel_flight_end_of_word(text))
        return *end;
    fail_usage(option + " " + (text.empty() ? std::string("''") : text)
               + ": the flight past the tube's end is wrap (start again where it started), bounce (fly back, to "
                 "and fro) or stop (stay at the end)");
}
