// Shared set-up for the world's tests: a clean 800 x 600 world, recording hooks, quick builders.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "world/world.h"

namespace world_test {

// What the world asked the outside for, in order.
inline std::vector<int> playedEffects;

inline void RecordEffect(int slot) {
    playedEffects.push_back(slot);
}

inline KeyState Keys(bool left, bool right) {
    KeyState key{};
    key[scancode::kLeft] = left ? 1 : 0;
    key[scancode::kRight] = right ? 1 : 0;
    return key;
}
inline const KeyState kNoKeys{};

struct BlockAt {
    double x;
    double y;
    std::int32_t colorIndex = 0;
    float angle = 0.0f;  // degrees
};

// The first n values the world's generator gives after seeding it with `seed`, for checking the
// order of draws; leaves the generator seeded so that the world draws the same values.
inline std::vector<int> RandSequence(unsigned seed, int n) {
    worldRandom.Seed(seed);
    std::vector<int> values;
    for (int i = 0; i < n; ++i) {
        values.push_back(worldRandom.Next());
    }
    worldRandom.Seed(seed);
    return values;
}

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetWorld();
        playEffectHook = RecordEffect;
        playedEffects.clear();
        bonusInterval = 1'000'000;  // no bonus unless a test asks for one
        worldRandom.Seed(1);
    }

    void TearDown() override {
        DestroyWorld();
        playEffectHook = nullptr;
    }

public:
    // A snake whose blocks are exactly the given ones (radius 25), speed 2 and turn rate 1.4.
    static CSnake& PlaceSnake(std::initializer_list<BlockAt> layout) {
        snake = std::make_unique<CSnake>(0.0, 0.0, 2.0);
        snake->blocks.clear();
        for (const BlockAt& b : layout) {
            auto block =
                std::make_unique<CBlock>(b.x, b.y, 25.0, 0.0f, palette[b.colorIndex], b.colorIndex);
            block->angle = b.angle;
            snake->blocks.push_back(std::move(block));
        }
        return *snake;
    }

    // A straight snake of n blocks pointing right, head at (x, y), colour indexes cycling 0..5.
    static CSnake& PlaceStraightSnake(int n, double x, double y) {
        snake = std::make_unique<CSnake>(0.0, 0.0, 2.0);
        snake->blocks.clear();
        for (int i = 0; i < n; ++i) {
            const std::int32_t c = i % 6;
            snake->blocks.push_back(
                std::make_unique<CBlock>(x - 25.0 * i, y, 25.0, 0.0f, palette[c], c));
        }
        return *snake;
    }

    static CPickup& PlacePickup(double x, double y, std::int32_t colorIndex) {
        pickups.push_back(std::make_unique<CPickup>(x, y, 15.0, palette[colorIndex], colorIndex,
                                                    colorIndex * 50 + 50));
        return *pickups.back();
    }

    static CBonus& PlaceBonus(std::int32_t type, std::int32_t x, std::int32_t y) {
        bonuses.push_back(std::make_unique<CBonus>(type, x, y, 1.0, 32.0, 0.01));
        return *bonuses.back();
    }

    static const CBlock& Head() { return *snake->blocks.front(); }
};

}  // namespace world_test
