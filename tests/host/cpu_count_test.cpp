// SPDX-License-Identifier: MIT
// The encoder pool's default size follows the CPUs the process may run on, not the machine's:
// each case runs on a thread whose affinity mask holds only the CPUs it names, as taskset or a
// container's cpuset would give.
#include "output/frame_workers.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>
#include <vector>

namespace {

struct counts {
    int usable = 0;
    int encoders = 0;
};

// The counts as seen by a thread restricted to the first `cpus` CPUs of this process's mask;
// false when the mask holds fewer.
bool counts_on_cpus(int cpus, counts& seen)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    if (taken < cpus)
        return false;
    bool restricted = false;
    std::thread worker([&] {
        restricted = sched_setaffinity(0, sizeof chosen, &chosen) == 0;
        seen.usable = qel_usable_cpu_count();
        seen.encoders = qel_encoder_thread_count();
    });
    worker.join();
    return restricted;
}

TEST(EncoderThreads, FollowTheCpusTheProcessMayUse)
{
    // usable CPUs -> encoders: a quarter and one more, at least two, never more than the CPUs.
    const struct {
        int cpus;
        int encoders;
    } cases[] = {{1, 1}, {2, 2}, {3, 2}, {4, 2}, {8, 3}, {12, 4}, {15, 4}, {16, 5}};
    int tried = 0;
    for (const auto& expected : cases) {
        counts seen;
        if (!counts_on_cpus(expected.cpus, seen))
            continue;
        ++tried;
        EXPECT_EQ(seen.usable, expected.cpus);
        EXPECT_EQ(seen.encoders, expected.encoders) << "on " << expected.cpus << " CPUs";
    }
    // One and two CPUs exist wherever the tests run.
    EXPECT_GE(tried, 2);
}

} // namespace
