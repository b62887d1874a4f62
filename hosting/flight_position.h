// Where a flight along a module's position input is at a time: the one rule every front end
// that measures the flight in seconds uses (the frei0r bridges with their speed parameter,
// qel-host render with --speed), so that the same speed and start give the same position at
// the same time in each of them.
//
// Thread: any; plain arithmetic on doubles, nothing shared.
#pragma once

#include <cstdint>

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
