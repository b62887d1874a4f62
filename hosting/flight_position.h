// SPDX-License-Identifier: MIT
// Where a flight along a module's position input is at a time: the one rule every front end
// that measures the flight in seconds uses (the frei0r bridges with their speed parameter,
// qel-host render with --speed), so that the same speed and start give the same position at
// the same time in each of them; and what a flight does once it has flown past the positions
// its module shows (the tunnel's tube), the same in every front end that lets it fly on.
//
// Thread: any; plain arithmetic on doubles, nothing shared.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

// The position `seconds` after the start: start + speed x seconds, in the module's units
// (speed in units a second). Negative speeds fly backwards.
inline double qel_flight_position(double start, double speed, double seconds)
{
    return start + speed * seconds;
}

// The time of frame `index` of a run at `fps` frames a second: frame 0 at 0 s, each frame
// 1/fps later, as a video of the run shows it.
inline double qel_frame_seconds(std::int64_t index, double fps)
{
    return double(index) / fps;
}

// The positions a module shows its picture for, both ends included (the tunnel's camera is
// inside its tube from just above 0 to 89.8). first >= last: no such range.
struct qel_flight_range {
    double first;
    double last;
};

// What a flight does when it reaches the end of the range it flies towards:
//   wrap    starts again where it started, as a clip played in a loop
//   bounce  flies back towards where it started, and to and fro from then on
//   stop    stays at that end
enum class qel_flight_end { wrap, bounce, stop };

// The position `seconds` after the start, kept inside `range` as `end` says. A position inside
// the range is qel_flight_position()'s exactly, so a flight that stays inside draws what it
// always drew. Past the end it flies towards, the flight goes on from its anchor: the start when
// that lies inside the range (and short of that end), else the range's other end. A position
// short of the range on the side the flight comes from (a start outside it, on the way in), a
// flight that stands still, a range with first >= last and a value that is not finite are
// left as they are.
inline double qel_flight_position(double start, double speed, double seconds, qel_flight_range range,
                                  qel_flight_end end)
{
    const double position = qel_flight_position(start, speed, seconds);
    if (!std::isfinite(position) || !(range.first < range.last) || speed == 0.0)
        return position;
    if (position >= range.first && position <= range.last)
        return position;
    const bool forward = speed > 0.0;
    if (forward ? position < range.first : position > range.last)
        return position;
    if (end == qel_flight_end::stop)
        return forward ? range.last : range.first;
    // Measured from the anchor towards the end flown to: `length` to that end, `past` flown.
    const double anchor = forward ? (start >= range.first && start < range.last ? start : range.first)
                                  : (start > range.first && start <= range.last ? start : range.last);
    const double length = forward ? range.last - anchor : anchor - range.first;
    const double past = forward ? position - anchor : anchor - position;
    double along = 0.0;
    if (end == qel_flight_end::wrap) {
        along = std::fmod(past, length);
    } else {
        const double turn = std::fmod(past, 2.0 * length);
        along = turn <= length ? turn : 2.0 * length - turn;
    }
    return forward ? anchor + along : anchor - along;
}

// The words for the ends, as users type them ("wrap", "bounce", "stop"), and back; none for
// any other word.
inline const char* qel_flight_end_word(qel_flight_end end)
{
    switch (end) {
    case qel_flight_end::bounce: return "bounce";
    case qel_flight_end::stop: return "stop";
    case qel_flight_end::wrap: break;
    }
    return "wrap";
}

inline std::optional<qel_flight_end> qel_flight_end_of_word(std::string_view word)
{
    for (const qel_flight_end end : {qel_flight_end::wrap, qel_flight_end::bounce, qel_flight_end::stop})
        if (word == qel_flight_end_word(end))
            return end;
    return std::nullopt;
}
