// The world's records, shared helpers, starting world, tick order and tear-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "world_fixture.h"

namespace world_test {
namespace {

TEST(Palette, HoldsTheSixBlockColoursInIndexOrder) {
    const std::array<RgbaColor, 6> expected = {{
        {0.6f, 0.0f, 0.0f, 1.0f},
        {0.5f, 0.5f, 1.0f, 1.0f},
        {0.0f, 0.6f, 0.0f, 1.0f},
        {0.8f, 0.5f, 0.0f, 1.0f},
        {0.6f, 0.6f, 0.0f, 1.0f},
        {0.6f, 0.6f, 0.6f, 1.0f},
    }};
    EXPECT_EQ(palette, expected);
}

// The block's heading goes radians -> degrees starting from the float argument: 1e-4 rad comes
// out as 0.0057295775 (not the 0.00572957797 a double-throughout conversion gives) and 1 rad as
// 57.2957802 (not the 57.2957764 an all-float conversion gives).
TEST(Block, ConvertsItsHeadingToDegreesFromTheSinglePrecisionArgument) {
    struct Case {
        float radians;
        float degrees;
    };
    for (const Case& c : {Case{0.0f, 0.0f}, Case{1e-4f, 0.0057295775f}, Case{1.0f, 57.2957802f},
                          Case{-std::numbers::pi_v<float> / 2, -90.0f}}) {
        const CBlock block(1.5, 2.5, 25.0, c.radians, palette[3], 3);
        EXPECT_EQ(block.angle, c.degrees) << "heading " << c.radians << " rad";
        EXPECT_EQ(block.x, 1.5);
        EXPECT_EQ(block.y, 2.5);
        EXPECT_EQ(block.radius, 25.0);
        EXPECT_EQ(block.color, palette[3]);
        EXPECT_EQ(block.colorIndex, 3);
    }
}

TEST(Explosion, StartsAsAHalfTransparentPointInTheGivenColour) {
    const CExplosion e(10.0, 20.0, 150.0, 2.0, palette[1]);
    EXPECT_EQ(e.x, 10.0);
    EXPECT_EQ(e.y, 20.0);
    EXPECT_EQ(e.radius, 0.0);
    EXPECT_EQ(e.maxRadius, 150.0);
    EXPECT_EQ(e.growth, 2.0);
    EXPECT_EQ(e.alpha, 0.5);
    EXPECT_EQ(e.color, palette[1].WithAlpha(0.5f));
}

using RandomHelpers = WorldTest;

TEST_F(RandomHelpers, AColourIndexIsTheNextRandModuloSix) {
    for (unsigned seed : {1u, 7u, 12345u}) {
        const std::vector<int> r = RandSequence(seed, 3);
        for (int value : r) {
            EXPECT_EQ(RandomColorIndex(), value % 6) << "seed " << seed;
        }
    }
}

TEST_F(RandomHelpers, ASpawnPositionDrawsXBeforeY) {
    const std::vector<int> r = RandSequence(99, 2);
    const SpawnPosition at = RandomSpawnPosition();
    EXPECT_EQ(at.x, r[0] % 700 + 50);
    EXPECT_EQ(at.y, r[1] % 500 + 50);
}

// Checks the bounds of many spawn positions, and that both ends of each range actually occur.
void ExpectSpawnRange(int w, int h, int loX, int hiX, int loY, int hiY) {
    screenW = w;
    screenH = h;
    worldRandom.Seed(2024);
    int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
    for (int i = 0; i < 200'000; ++i) {
        const SpawnPosition at = RandomSpawnPosition();
        minX = std::min(minX, at.x);
        maxX = std::max(maxX, at.x);
        minY = std::min(minY, at.y);
        maxY = std::max(maxY, at.y);
    }
    EXPECT_EQ(minX, loX) << w << " x " << h;
    EXPECT_EQ(maxX, hiX) << w << " x " << h;
    EXPECT_EQ(minY, loY) << w << " x " << h;
    EXPECT_EQ(maxY, hiY) << w << " x " << h;
}

TEST_F(RandomHelpers, SpawnPositionsKeepFiftyPixelsClearOfTheLeftAndTopEdges) {
    ExpectSpawnRange(800, 600, 50, 749, 50, 549);
    // No screen mode yet: the remainder keeps the draw's sign, so both land in 50..149.
    ExpectSpawnRange(0, 0, 50, 149, 50, 149);
}

// A 100-pixel extent leaves no room and would divide by zero; the draw still happens so the
// random sequence stays in step, and the position sits at the 50-pixel margin.
TEST_F(RandomHelpers, AScreenWithNoRoomToSpawnIsNotADivisionByZero) {
    screenW = 100;
    screenH = 600;
    const std::vector<int> r = RandSequence(5, 2);
    const SpawnPosition at = RandomSpawnPosition();
    EXPECT_EQ(at.x, 50);
    EXPECT_EQ(at.y, r[1] % 500 + 50);
}

TEST_F(RandomHelpers, SpawnExplosionAppendsToTheEndOfTheList) {
    SpawnExplosion(1.0, 2.0, 100.0, 1.5, palette[0]);
    SpawnExplosion(3.0, 4.0, 200.0, 3.0, palette[2]);
    ASSERT_EQ(explosions.size(), 2u);
    EXPECT_EQ(explosions[0]->x, 1.0);
    EXPECT_EQ(explosions[1]->x, 3.0);
    EXPECT_EQ(explosions[1]->maxRadius, 200.0);
    EXPECT_EQ(explosions[1]->growth, 3.0);
    EXPECT_EQ(explosions[1]->color, palette[2].WithAlpha(0.5f));
}

TEST_F(RandomHelpers, PlayEffectWithNoHookInstalledIsSilent) {
    playEffectHook = nullptr;
    PlayEffect(kEatSound);
    EXPECT_TRUE(playedEffects.empty());
}

using StartingWorld = WorldTest;

TEST_F(StartingWorld, HasThreePickupsAFourBlockSnakeAtTheBottomMiddleAndNoScore) {
    CreateStartingWorld();
    EXPECT_EQ(pickups.size(), 3u);
    EXPECT_TRUE(bonuses.empty());
    EXPECT_TRUE(explosions.empty());
    EXPECT_EQ(score, 0);
    EXPECT_EQ(comboColor, 0);
    EXPECT_EQ(comboCount, 1);
    EXPECT_EQ(bonusCounter, 0);
    ASSERT_NE(snake, nullptr);
    EXPECT_EQ(snake->x, 400.0);
    EXPECT_EQ(snake->y, 500.0);
    EXPECT_EQ(snake->speed, 2.0);
    EXPECT_EQ(snake->turnRate, 1.4);
    ASSERT_EQ(snake->blocks.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const CBlock& b = *snake->blocks[i];
        EXPECT_EQ(b.x, 400.0 - 25 * i) << "block " << i;
        EXPECT_EQ(b.y, 500.0) << "block " << i;
        EXPECT_EQ(b.angle, 0.0f) << "block " << i;
        EXPECT_EQ(b.radius, 25.0) << "block " << i;
    }
}

// Three draws per pickup (colour, x, y), four snake colours head first, then the interval.
TEST_F(StartingWorld, DrawsItsRandomNumbersInTheGamesFixedOrder) {
    for (unsigned seed : {3u, 77u, 31337u}) {
        DestroyWorld();
        const std::vector<int> r = RandSequence(seed, 14);
        CreateStartingWorld();
        for (int p = 0; p < 3; ++p) {
            const CPickup& pickup = *pickups[p];
            EXPECT_EQ(pickup.colorIndex, r[3 * p] % 6) << "seed " << seed << " pickup " << p;
            EXPECT_EQ(pickup.x, r[3 * p + 1] % 700 + 50) << "seed " << seed << " pickup " << p;
            EXPECT_EQ(pickup.y, r[3 * p + 2] % 500 + 50) << "seed " << seed << " pickup " << p;
        }
        for (int b = 0; b < 4; ++b) {
            const std::int32_t c = r[9 + b] % 6;
            EXPECT_EQ(snake->blocks[b]->colorIndex, c) << "seed " << seed << " block " << b;
            EXPECT_EQ(snake->blocks[b]->color, palette[c]) << "seed " << seed << " block " << b;
        }
        EXPECT_EQ(bonusInterval, r[13] % 1000 + 500) << "seed " << seed;
    }
}

TEST_F(StartingWorld, PlacesTheHeadAtHalfTheWidthInWholePixels) {
    screenW = 801;
    screenH = 601;
    CreateStartingWorld();
    EXPECT_EQ(Head().x, 400.0);
    EXPECT_EQ(Head().y, 501.0);
}

TEST_F(StartingWorld, SchedulesTheFirstBonusFiveHundredTo1499TicksAhead) {
    int lo = INT_MAX, hi = INT_MIN;
    for (unsigned seed = 1; seed <= 5000; ++seed) {
        DestroyWorld();
        worldRandom.Seed(seed);
        CreateStartingWorld();
        lo = std::min(lo, bonusInterval);
        hi = std::max(hi, bonusInterval);
    }
    EXPECT_EQ(lo, 500);
    EXPECT_EQ(hi, 1499);
}

TEST_F(StartingWorld, DestroyingTheWorldEmptiesEveryListAndDropsTheSnake) {
    CreateStartingWorld();
    PlaceBonus(0, 100, 100);
    SpawnExplosion(1.0, 1.0, 100.0, 1.5, palette[0]);
    DestroyWorld();
    EXPECT_TRUE(pickups.empty());
    EXPECT_TRUE(bonuses.empty());
    EXPECT_TRUE(explosions.empty());
    EXPECT_EQ(snake, nullptr);
    DestroyWorld();  // a second tear-down finds nothing left to free
    EXPECT_EQ(snake, nullptr);
}

using TickOrder = WorldTest;

// One tick: bonuses first (a speed-up taken now already moves the snake 4 px), then the snake with
// its pickups, then explosions (the pickup's burst is advanced once), then the spawn schedule (a
// bonus spawned now is not animated until the next tick).
TEST_F(TickOrder, ATickRunsBonusesThenTheSnakeThenExplosionsThenTheSpawnSchedule) {
    PlaceStraightSnake(4, 300.0, 300.0);
    PlaceBonus(0, 300, 300);
    PlacePickup(304.0, 300.0, 2);
    bonusCounter = 0;
    bonusInterval = 1;
    RunWorldTick(kNoKeys);

    EXPECT_EQ(Head().x, 304.0);
    EXPECT_EQ(snake->blocks.size(), 5u);
    // The bonus's burst, the pickup's, the new tail's; each advanced once.
    ASSERT_EQ(explosions.size(), 3u);
    EXPECT_EQ(explosions[0]->radius, 2.0);
    EXPECT_EQ(explosions[1]->radius, 3.0);
    EXPECT_EQ(explosions[2]->radius, 4.0);
    ASSERT_EQ(bonuses.size(), 1u);
    EXPECT_EQ(bonuses[0]->age, 0.0);
    EXPECT_EQ(bonusCounter, 0);
}

}  // namespace
}  // namespace world_test
