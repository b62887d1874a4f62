// SPDX-License-Identifier: MIT
// The library generator on several threads at once: each thread's generator draws the full
// sequence of its own seed, undisturbed by the others seeded and drawing at the same time (a
// generator keeps no state outside itself).
#include "qel_random.h"
#include "reference_generator.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

constexpr int draws = 20000;
constexpr int rounds = 20;

} // namespace

TEST(RandomPerThread, EachThreadDrawsTheSequenceOfItsOwnSeed)
{
    // Threads with the same seed and with different seeds, all drawing at once.
    const std::vector<std::uint32_t> seeds = {46, 46, 1, 0xffffffffu};
    std::barrier start_together(int(seeds.size()));
    std::vector<int> first_wrong_draw(seeds.size(), -1);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seeds.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < rounds && first_wrong_draw[t] < 0; ++round) {
                start_together.arrive_and_wait();
                qel_random generator(seeds[t]);
                reference_generator reference(seeds[t]);
                for (int k = 0; k < draws; ++k) {
                    if (generator.draw() != reference.next()) {
                        first_wrong_draw[t] = k;
                        break;
                    }
                }
            }
            // A thread that stops early still arrives for the rounds it leaves out.
            start_together.arrive_and_drop();
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (std::size_t t = 0; t < seeds.size(); ++t)
        EXPECT_EQ(first_wrong_draw[t], -1) << "thread " << t << " (seed " << seeds[t]
                                           << ") left its sequence at draw " << first_wrong_draw[t];
}
