// SPDX-License-Identifier: MIT
// The library's 15-bit generator: its sequence, and its independence from the C runtime's.
#include "qel_random.h"
#include "qel_spline_path.h"
#include "reference_generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The library's generator is held to known draws and to a separately written recurrence, and then
// shown to keep its state apart from the host's rand(). For that, host_sequence records the host's
// draws with or without library calls in the middle, and the two records must match.
constexpr int draws_to_compare = 1000;
constexpr int host_draws = 8;

std::vector<int> host_sequence(unsigned seed, bool randomize_in_between)
{
    std::srand(seed);
    std::vector<int> out;
    for (int k = 0; k < host_draws; ++k) {
        // The library calls come after four of the eight draws, so a disturbance would show in the
        // last four.
        if (randomize_in_between && k == host_draws / 2) {
            qel_random_seed(46);
            qel_spline_path path;
            path.randomize();
        }
        out.push_back(std::rand());
    }
    return out;
}

} // namespace

TEST(Random, SeedOneGivesTheStandardSequence)
{
    qel_random_seed(1);
    const int expected[] = {16838, 5758, 10113, 17515, 31051};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(qel_random_draw(), expected[k]) << "draw " << k << " after seed 1";
}

TEST(Random, MatchesTheReferenceRecurrenceForAnySeed)
{
    // Besides an ordinary seed, the two ends of the 32-bit range are tried.
    for (const std::uint32_t seed : {46u, 0u, 0xffffffffu}) {
        qel_random_seed(seed);
        reference_generator reference(seed);
        for (int k = 0; k < draws_to_compare; ++k) {
            const int draw = qel_random_draw();
            ASSERT_EQ(draw, reference.next()) << "draw " << k << " after seed " << seed;
            ASSERT_TRUE(draw >= 0 && draw <= qel_random_max) << "draw outside 0..32767";
        }
    }
}

TEST(Random, ReseedingRestartsTheSequence)
{
    qel_random_seed(46);
    const int first = qel_random_draw(), second = qel_random_draw();
    // A further draw moves the state on before reseeding.
    qel_random_draw();
    qel_random_seed(46);
    EXPECT_EQ(qel_random_draw(), first) << "seeding again did not restart the sequence";
    EXPECT_EQ(qel_random_draw(), second) << "seeding again did not restart the sequence";
}

TEST(Random, NeitherReadsNorDisturbsTheHostGenerator)
{
    EXPECT_EQ(host_sequence(12345, true), host_sequence(12345, false))
        << "seeding and randomizing a path changed the host's rand() sequence";

    // The host generator is seeded and advanced between this seed and the draw, so state shared
    // with it would change the result.
    qel_random_seed(1);
    std::srand(999);
    std::rand();
    EXPECT_EQ(qel_random_draw(), 16838) << "the library generator depends on the host's srand/rand";
}
