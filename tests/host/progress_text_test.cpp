// SPDX-License-Identifier: MIT
// The progress line's clock and the rate and time left it shows.
#include "output/progress_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

TEST(ProgressText, ClockTextShowsMinutesAndSecondsThenHours)
{
    // Fractions are cut, not rounded: 46.9 stays 0:46. A negative time shows dashes, and 1e300,
    // beyond any built-in integer type, is held at 99999:59:59.
    for (const auto& [seconds, shown] : {std::pair{0.0, "0:00"}, std::pair{46.9, "0:46"}, std::pair{177.3, "2:57"},
                                         std::pair{3723.0, "1:02:03"}, std::pair{-1.0, "-:--"},
                                         std::pair{1e300, "99999:59:59"}}) {
        char text[24];
        qel_clock_text(seconds, text);
        EXPECT_EQ(std::string(text), shown) << seconds;
    }
}

TEST(ProgressText, RateAndTimeLeftFollowFromTheFramesAndTheTime)
{
    // 2060 frames in 46 s is about 44.8 a second, so the 7940 left take about 177.3 s, the clock's
    // 2:57 case.
    const qel_progress_sample sample{2060, 10000, 46.0};
    EXPECT_DOUBLE_EQ(sample.fps(), 2060.0 / 46.0);
    EXPECT_DOUBLE_EQ(sample.remaining_seconds(), 7940.0 / (2060.0 / 46.0));
    // A rate of 0 gives nothing to divide by, so a negative time stands for unknown.
    const qel_progress_sample none{0, 10000, 3.0};
    EXPECT_EQ(none.fps(), 0.0);
    EXPECT_LT(none.remaining_seconds(), 0.0) << "no estimate before a frame is done";
}
