// SPDX-License-Identifier: MIT
// The C standard's portable 15-bit generator, restated for the tests with the 32-bit wrap
// written out in 64-bit arithmetic, so it shares no code with the library's.
#pragma once

#include <cstdint>

class reference_generator {
public:
    explicit reference_generator(std::uint32_t seed) : state_(seed) {}
    int next()
    {
        state_ = (state_ * 1103515245ull + 12345ull) % 4294967296ull;
        return int((state_ / 65536) % 32768);
    }

private:
    std::uint64_t state_;
};
