/*
 * Folds start + speed * seconds into [low, high] by the chosen end rule.
 */
#include "flight_position.h"

#include <algorithm>
#include <cmath>

double qel_flight_position(double start, double speed, double seconds, double low, double high,
                           qel_flight_end end)
{
    const double length = high - low;
    // Negated so that a NaN length also returns low here.
    if (!(length > 0.0))
        return low;
    const double raw = start + speed * seconds;
    if (!std::isfinite(raw))
        return std::clamp(start, low, high);
    switch (end) {
    case qel_flight_end::stop:
        return std::clamp(raw, low, high);
    case qel_flight_end::fly_back: {
        // A triangle wave of period twice the length: up the tube, then back down it.
        const double phase = std::fmod(raw - low, 2.0 * length);
        // fmod keeps the dividend's sign, so a negative phase moves up one period: in a range of 0
        // to 10, raw -3 gives 17, which comes back down to 3.
        const double along = phase < 0.0 ? phase + 2.0 * length : phase;
        return along <= length ? low + along : high - (along - length);
    }
    case qel_flight_end::wrap:
        break;
    }
    const double phase = std::fmod(raw - low, length);
    return low + (phase < 0.0 ? phase + length : phase);
}
