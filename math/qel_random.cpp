// SPDX-License-Identifier: MIT
#include "qel_random.h"

namespace {
// One state per thread: instances prepared at the same time on different threads each draw
// the whole sequence of their own seed. A thread that never seeds starts as after seed 1.
// A constant initialiser, so the first use on a thread runs no constructor.
thread_local std::uint32_t random_state = 1;
}

void qel_random_seed(std::uint32_t seed)
{
    random_state = seed;
}

std::int32_t qel_random_draw()
{
    random_state = random_state * 1103515245u + 12345u;
    return std::int32_t((random_state / 65536u) % 32768u);
}
