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

// Checks qel_random against fixed numbers, against reference_generator, and for isolation from
// other qel_random objects and from the C runtime's rand(). host_sequence records the host's draws
// with or without library work halfway through, so its two results can be compared; calling srand
// on entry makes each recording start from the same host state. The two constants set how long the
// reference and host comparisons run.
constexpr int draws_to_compare = 1000;
constexpr int host_draws = 8;

std::vector<int> host_sequence(unsigned seed, bool randomize_in_between)
{
    std::srand(seed);
    std::vector<int> out;
    for (int k = 0; k < host_draws; ++k) {
        // Four host draws come before the library work and four after, so a stray srand() or
        // rand() inside it would shift the second half.
        if (randomize_in_between && k == host_draws / 2) {
            qel_random draws(46);
            qel_spline_path path;
            path.randomize(draws);
        }
        out.push_back(std::rand());
    }
    return out;
}

} // namespace

TEST(Random, SeedOneGivesTheStandardSequence)
{
    qel_random draws(1);
    // The first entry by hand: 1 * 1103515245 + 12345 = 1103527590, divided by 65536 gives 16838,
    // already below 32768.
    const int expected[] = {16838, 5758, 10113, 17515, 31051};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(draws.draw(), expected[k]) << "draw " << k << " after seed 1";
    qel_random unseeded;
    EXPECT_EQ(unseeded.draw(), expected[0]) << "a generator given no seed starts as after seed 1";
}

TEST(Random, MatchesTheReferenceRecurrenceForAnySeed)
{
    for (const std::uint32_t seed : {46u, 0u, 0xffffffffu}) {
        qel_random draws(seed);
        reference_generator reference(seed);
        for (int k = 0; k < draws_to_compare; ++k) {
            const int draw = draws.draw();
            ASSERT_EQ(draw, reference.next()) << "draw " << k << " after seed " << seed;
            ASSERT_TRUE(draw >= 0 && draw <= qel_random_max) << "draw outside 0..32767";
        }
    }
}

// Each generator draws its own sequence: drawing from one moves no other.
TEST(Random, GeneratorsSeededAlikeDrawTheSameSequenceIndependently)
{
    qel_random one(46), other(46);
    // The declarators initialise left to right, so first really is the earlier draw.
    const int first = one.draw(), second = one.draw();
    one.draw();
    EXPECT_EQ(other.draw(), first) << "drawing from one generator moved another";
    EXPECT_EQ(other.draw(), second) << "drawing from one generator moved another";
}

TEST(Random, NeitherReadsNorDisturbsTheHostGenerator)
{
    EXPECT_EQ(host_sequence(12345, true), host_sequence(12345, false))
        << "seeding and randomizing a path changed the host's rand() sequence";

    qel_random draws(1);
    std::srand(999);
    std::rand();
    EXPECT_EQ(draws.draw(), 16838) << "the library generator depends on the host's srand/rand";
}
