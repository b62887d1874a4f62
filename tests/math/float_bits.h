// SPDX-License-Identifier: MIT
// Bit-for-bit comparison for the exact-geometry tests. Two floats match only when their bit
// patterns are identical, so -0 and +0 differ and the failure message shows both in hex.
#pragma once

#include "qel_vec3.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

inline std::string float_text(float f)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a (%.9g)", double(f), double(f));
    return text;
}

inline ::testing::AssertionResult same_bits(float actual, float expected)
{
    if (std::bit_cast<std::uint32_t>(actual) == std::bit_cast<std::uint32_t>(expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << float_text(actual) << ", expected " << float_text(expected);
}

inline ::testing::AssertionResult same_bits(const qel_vec3& actual, const qel_vec3& expected)
{
    const char* names[3] = {"x", "y", "z"};
    const float got[3] = {actual.x, actual.y, actual.z};
    const float want[3] = {expected.x, expected.y, expected.z};
    for (int k = 0; k < 3; ++k) {
        const ::testing::AssertionResult r = same_bits(got[k], want[k]);
        if (!r)
            return ::testing::AssertionFailure() << names[k] << ": " << r.message();
    }
    return ::testing::AssertionSuccess();
}
