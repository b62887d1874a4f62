// Where the flight is: start + speed * seconds, kept in the tube by wrapping, flying back or
// stopping at the ends.
#include "flight_position.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A table of flights and two edge-case tests pin down qel_flight_position as a pure calculation
// from start, speed, time, range and end rule. The table checks exact landing points, a sweep
// checks the bounds, and the last test covers input that has no ordinary answer.
struct flight_case {
    const char* what;
    double start, speed, seconds;
    qel_flight_end end;
    // For 80 + 10 * 1.5 = 95, wrap gives 95 - 88 = 7, fly back gives 88 - 7 = 81 and stop gives
    // 88. Flying back repeats every 176, so 80 + 180 = 260 becomes 84, on the way up again.
    double expected;
};

// The tunnel's range, 0 to 88.
const flight_case cases[] = {
    {"inside the range, as the formula says", 1.0, 15.0, 2.0, qel_flight_end::wrap, 31.0},
    {"wrap: past the end, on from the start", 80.0, 10.0, 1.5, qel_flight_end::wrap, 7.0},
    {"wrap: backwards past the start, on from the end", 2.0, -4.0, 1.0, qel_flight_end::wrap, 86.0},
    {"wrap: many times round", 1.0, 88.0, 10.0, qel_flight_end::wrap, 1.0},
    {"fly back: past the end, back down", 80.0, 10.0, 1.5, qel_flight_end::fly_back, 81.0},
    {"fly back: past the start too, up again", 80.0, 10.0, 18.0, qel_flight_end::fly_back, 84.0},
    {"fly back: backwards past the start, up again", 2.0, -4.0, 1.0, qel_flight_end::fly_back, 2.0},
    {"stop: at the end", 80.0, 10.0, 1.5, qel_flight_end::stop, 88.0},
    {"stop: at the start going backwards", 2.0, -4.0, 1.0, qel_flight_end::stop, 0.0},
};

TEST(FlightPosition, KeepsTheFlightInTheTube)
{
    for (const flight_case& c : cases)
        EXPECT_DOUBLE_EQ(qel_flight_position(c.start, c.speed, c.seconds, 0.0, 88.0, c.end), c.expected) << c.what;
}

TEST(FlightPosition, NeverLeavesTheRangeWhateverTheEndRule)
{
    // By the last step the unwrapped position is about 1512, some 17 lengths of the range, so both
    // ends are met repeatedly. Landing exactly on either end is accepted.
    for (const qel_flight_end end : {qel_flight_end::wrap, qel_flight_end::fly_back, qel_flight_end::stop})
        for (double seconds = 0.0; seconds < 100.0; seconds += 0.37) {
            const double p = qel_flight_position(1.0, 15.126, seconds, 0.0, 88.0, end);
            ASSERT_GE(p, 0.0) << seconds;
            ASSERT_LE(p, 88.0) << seconds;
        }
}

TEST(FlightPosition, ARangeWithoutLengthOrAnInfiniteFlightStaysPut)
{
    // The start of 5 lies outside the range, so the result is its single point, 2, not the start.
    EXPECT_EQ(qel_flight_position(5.0, 1.0, 3.0, 2.0, 2.0, qel_flight_end::wrap), 2.0);
    const double huge = std::numeric_limits<double>::infinity();
    // With a speed that is not finite, the start comes back unchanged.
    EXPECT_EQ(qel_flight_position(5.0, huge, 1.0, 0.0, 88.0, qel_flight_end::wrap), 5.0);
    EXPECT_EQ(qel_flight_position(5.0, std::nan(""), 1.0, 0.0, 88.0, qel_flight_end::fly_back), 5.0);
}

} // namespace
