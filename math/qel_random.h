// SPDX-License-Identifier: MIT
// The library's own 15-bit pseudo-random generator.
//
// The C runtime's rand() on this platform yields 31 bits, and its state is the host's; the
// path needs draws in 0..32767 and the same sequence for the same seed on every platform. This
// is the C standard's portable example generator: a 32-bit state, state = state * 1103515245
// + 12345 per draw, yielding (state / 65536) % 32768. Seed 1 gives 16838, 5758, 10113, ...
//
// Its state is the object's: whoever draws keeps a generator of its own (a module's mesh build
// one per build), so instances built at the same time on different threads each draw the whole
// sequence of their own seed, and the host's rand() state is never touched. No thread-local
// state: a plug-in's thread-local storage is dynamic TLS in every host thread, which a host's
// tools (a leak checker reading each thread's TLS at exit) have to walk, and nothing needs it.
//
// Thread: an object is used by one thread at a time.
#pragma once

#include <cstdint>

inline constexpr std::int32_t qel_random_max = 32767;

class qel_random {
public:
    explicit qel_random(std::uint32_t seed = 1) : state_(seed) {}

    std::int32_t draw()
    {
        state_ = state_ * 1103515245u + 12345u;
        return std::int32_t((state_ / 65536u) % 32768u);
    }

private:
    std::uint32_t state_;
};
