// SPDX-License-Identifier: MIT
// The library's own 15-bit pseudo-random generator.
//
// The C runtime's rand() on this platform yields 31 bits, and its state is the host's; the
// path needs draws in 0..32767 and the same sequence for the same seed on every platform. This
// is the C standard's portable example generator: a 32-bit state, state = state * 1103515245
// + 12345 per draw, yielding (state / 65536) % 32768. Seed 1 gives 16838, 5758, 10113, ...
// Its state is the calling thread's own (seed and draws on one thread do not move another's),
// and it never touches the host's rand() state.
#pragma once

#include <cstdint>

inline constexpr std::int32_t qel_random_max = 32767;

void qel_random_seed(std::uint32_t seed);
std::int32_t qel_random_draw();
