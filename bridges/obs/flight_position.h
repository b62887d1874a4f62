// Where the flight is after some seconds: position = start + speed * seconds, and what
// happens once that leaves the range of positions the module draws (the tube's length).
//
// Kept apart from everything else so that the frei0r bridge and the OBS source can come to
// share one definition of it.
#pragma once

enum class qel_flight_end {
    wrap,       // on again from the other end: never a black frame (the default)
    fly_back,   // back and forth between the ends, the speed's sign turning at each
    stop,       // stays at the end it reached
};

// The position at `seconds`, kept in [low, high] by `end`. A range without length (high <=
// low) gives `low`. The wrap counts from `low`, so a flight that starts inside the range is
// where start + speed * seconds says until it first reaches an end.
double qel_flight_position(double start, double speed, double seconds, double low, double high,
                           qel_flight_end end);
