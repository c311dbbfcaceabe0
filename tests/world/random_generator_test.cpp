// The world's generator against the C library's own rand(): every kept game and record was made
// with the latter, so the two must agree draw for draw.
#include "world/random_generator.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(RandomGenerator, DrawsExactlyTheCLibrarysSequenceForEverySeed) {
    // 0 is taken as 1 by the library; seeds from 2^31 up are negative words in its seeding.
    const unsigned seeds[] = {0u,          1u,          2u,          2024u,      127773u,
                              2147483647u, 2147483648u, 4000000000u, 4294967295u};
    constexpr int kDraws = 10'000;
    for (const unsigned seed : seeds) {
        RandomGenerator ours(seed);
        std::srand(seed);
        int equal = 0;
        for (int i = 0; i < kDraws; ++i) {
            const int expected = std::rand();
            const int got = ours.Next();
            if (got != expected) {
                ADD_FAILURE() << "seed " << seed << ", draw " << i << ": " << got << " instead of "
                              << expected;
                break;
            }
            ++equal;
        }
        EXPECT_EQ(equal, kDraws) << "seed " << seed;
    }
}

TEST(RandomGenerator, ReseedingStartsTheSequenceAgainAndAnUnseededOneIsSeededWithOne) {
    RandomGenerator generator(77);
    const int first = generator.Next();
    (void)generator.Next();
    generator.Seed(77);
    EXPECT_EQ(generator.Next(), first);

    RandomGenerator unseeded;
    std::srand(1);
    EXPECT_EQ(unseeded.Next(), std::rand());
    EXPECT_EQ(unseeded.Next(), std::rand());
}

}  // namespace
