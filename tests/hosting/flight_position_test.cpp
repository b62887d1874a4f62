// SPDX-License-Identifier: MIT
// The flight past the end of its range (hosting/flight_position.h), which the frei0r bridges
// fly by: positions inside the range are the plain flight's, bit for bit; past the end flown
// towards, wrap, bounce and stop each keep the position inside, from the anchor the rule names.
#include "flight_position.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(FlightPosition, InsideAndPastTheRange)
{
    const qel_flight_range tube{0.01, 89.8};
    using end = qel_flight_end;
    struct flight_case {
        double start;
        double speed;
        double seconds;
        end at_end;
        double expected;
    };
    const flight_case cases[] = {
        // Inside: the plain flight, whatever the end.
        {1.0, 15.0, 4.0, end::wrap, 61.0},
        {1.0, 15.0, 4.0, end::bounce, 61.0},
        {1.0, 15.0, 4.0, end::stop, 61.0},
        {1.0, 15.0, (89.8 - 1.0) / 15.0, end::wrap, 1.0 + 15.0 * ((89.8 - 1.0) / 15.0)},
        // Forwards past 89.8 from start 1: the length is 88.8.
        {1.0, 15.0, 10.0, end::wrap, 1.0 + std::fmod(150.0, 88.8)},
        {1.0, 15.0, 10.0, end::bounce, 1.0 + (2.0 * 88.8 - 150.0)},
        {1.0, 15.0, 10.0, end::stop, 89.8},
        {1.0, 15.0, 20.0, end::bounce, 89.8 - (300.0 - 3.0 * 88.8)},   // out, back, out, back 33.6
        // Backwards past 0.01 from start 30: the length is 29.99.
        {30.0, -15.0, 3.0, end::wrap, 30.0 - std::fmod(45.0, 29.99)},
        {30.0, -15.0, 3.0, end::bounce, 30.0 - (2.0 * 29.99 - 45.0)},
        {30.0, -15.0, 3.0, end::stop, 0.01},
        // A start outside: on the way in left alone; past the far end, from the near end.
        {-5.0, 15.0, 0.1, end::wrap, -3.5},
        {-5.0, 15.0, 7.0, end::wrap, 0.01 + std::fmod(100.0 - 0.01, 89.8 - 0.01)},
        {95.0, 15.0, 0.0, end::wrap, 0.01 + std::fmod(95.0 - 0.01, 89.8 - 0.01)},
        {95.0, -15.0, 0.1, end::stop, 93.5},
        // A start at the end flown to: anchored at the other end.
        {89.8, 15.0, 1.0, end::wrap, 0.01 + std::fmod(104.8 - 0.01, 89.8 - 0.01)},
        // Standing still outside stays outside.
        {95.0, 0.0, 3.0, end::wrap, 95.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " + " + std::to_string(c.speed) + " x " + std::to_string(c.seconds) + " "
                     + qel_flight_end_word(c.at_end));
        const double got = qel_flight_position(c.start, c.speed, c.seconds, tube, c.at_end);
        const double plain = qel_flight_position(c.start, c.speed, c.seconds);
        if (plain >= tube.first && plain <= tube.last) {
            EXPECT_EQ(got, plain);
        }
        EXPECT_NEAR(got, c.expected, 1e-9);
        EXPECT_TRUE((got >= tube.first && got <= tube.last) || c.start < tube.first || c.speed == 0.0
                    || (c.start > tube.last && c.speed < 0.0));
    }
    // No range, or a value that is not finite: the plain flight.
    EXPECT_EQ(qel_flight_position(1.0, 15.0, 10.0, {0.0, 0.0}, end::wrap), 151.0);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(qel_flight_position(1.0, inf, 10.0, tube, end::wrap), inf);
}

// Wrapping never reaches the black beyond either end, however long the flight.
TEST(FlightPosition, WrapStaysInsideForAnyTime)
{
    const qel_flight_range tube{0.01, 89.8};
    for (const double speed : {15.0, -15.0, 100.0, 0.37})
        for (double seconds = 0.0; seconds < 3600.0; seconds += 0.7) {
            const double got = qel_flight_position(1.0, speed, seconds, tube, qel_flight_end::wrap);
            ASSERT_TRUE(got >= tube.first && got <= tube.last) << speed << " at " << seconds << ": " << got;
        }
}

TEST(FlightPosition, EndWords)
{
    for (const qel_flight_end e : {qel_flight_end::wrap, qel_flight_end::bounce, qel_flight_end::stop})
        EXPECT_EQ(qel_flight_end_of_word(qel_flight_end_word(e)), e);
    for (const char* other : {"", "Wrap", "loop", "stop "})
        EXPECT_FALSE(qel_flight_end_of_word(other).has_value()) << other;
}
