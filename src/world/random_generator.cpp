#include "world/random_generator.h"

void RandomGenerator::Seed(std::uint32_t seed) {
    // A zero word would stay zero through the multiplier, so glibc starts from 1 instead.
    std::int32_t word = seed == 0 ? 1 : static_cast<std::int32_t>(seed);
    state_[0] = static_cast<std::uint32_t>(word);
    for (int i = 1; i < kDegree; ++i) {
        // 16807 * word mod (2^31 - 1) by Schrage's method, in signed arithmetic as glibc does it:
        // a seed of 2^31 or more is a negative word here, and its remainders are negative too.
        const std::int64_t hi = word / 127773;
        const std::int64_t lo = word % 127773;
        std::int64_t next = 16807 * lo - 2836 * hi;
        if (next < 0) {
            next += 2147483647;
        }
        word = static_cast<std::int32_t>(next);
        state_[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(word);
    }
    front_ = kSeparation;
    rear_ = 0;
    // The first words still show the seed's linear pattern.
    for (int i = 0; i < 10 * kDegree; ++i) {
        (void)Next();
    }
}

std::int32_t RandomGenerator::Next() {
    std::uint32_t& word = state_[static_cast<std::size_t>(front_)];
    word += state_[static_cast<std::size_t>(rear_)];
    front_ = front_ + 1 == kDegree ? 0 : front_ + 1;
    rear_ = rear_ + 1 == kDegree ? 0 : rear_ + 1;
    return static_cast<std::int32_t>(word >> 1);
}
