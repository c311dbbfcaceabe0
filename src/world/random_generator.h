// The world's own random numbers, so that a game plays the same whatever else in the process draws.
#pragma once

#include <array>
#include <cstdint>

// Draws exactly the sequence the C library's rand() gives after srand(seed) on glibc, the system
// the game's kept replays and records were made on: its additive feedback generator over 31 words,
// r[i] = r[i - 3] + r[i - 31], seeded through the multiplier 16807 and run 310 steps before the
// first result, each result the new word shifted right by one.
class RandomGenerator {
public:
    // Unseeded, the C library starts as if seeded with 1.
    RandomGenerator() { Seed(1); }
    explicit RandomGenerator(std::uint32_t seed) { Seed(seed); }

    void Seed(std::uint32_t seed);
    // 0 .. 2^31 - 1, as rand().
    std::int32_t Next();

private:
    static constexpr int kDegree = 31;
    static constexpr int kSeparation = 3;
    std::array<std::uint32_t, kDegree> state_{};
    int front_ = kSeparation;
    int rear_ = 0;
};
