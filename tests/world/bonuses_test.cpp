// Bonuses: the spawn schedule, animation, collection with its three effects, and expiry.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "world_fixture.h"

namespace world_test {
namespace {

TEST(Bonus, IsBuiltFullSizeShrinkingOpaqueAndTintedByItsType) {
    struct Case {
        std::int32_t type;
        RgbaColor color;
    };
    for (const Case& c : {Case{0, {0.1f, 0.1f, 1.0f, 0.5f}}, Case{1, {1.0f, 0.1f, 0.1f, 0.5f}},
                          Case{2, {1.0f, 0.5f, 0.1f, 0.5f}}, Case{3, {0.0f, 0.0f, 0.0f, 0.0f}}}) {
        const CBonus b(c.type, 120, 340, 1.0, 32.0, 0.01);
        EXPECT_EQ(b.type, c.type);
        EXPECT_EQ(b.color, c.color) << "type " << c.type;
        EXPECT_EQ(b.x, 120);
        EXPECT_EQ(b.y, 340);
        EXPECT_EQ(b.age, 0.0);
        EXPECT_EQ(b.lifetime, 1.0);
        EXPECT_EQ(b.minSize, 25.6);
        EXPECT_EQ(b.size, 32.0);
        EXPECT_EQ(b.maxSize, 32.0);
        EXPECT_TRUE(b.shrinking);
        EXPECT_EQ(b.angle, 0.0);
        EXPECT_EQ(b.spin, 0.01);
        EXPECT_EQ(b.alpha, 1.0);
    }
}

// The opacity lags the age by one tick: it is set from the age before that tick's increase.
TEST(Bonus, SpinsAndFadesOneStepPerUpdate) {
    CBonus b(0, 0, 0, 1.0, 32.0, 0.01);
    b.Update();
    EXPECT_DOUBLE_EQ(b.size, 31.9);
    EXPECT_DOUBLE_EQ(b.angle, 0.01);
    EXPECT_EQ(b.alpha, 1.0);
    EXPECT_DOUBLE_EQ(b.age, 0.001);
    b.Update();
    EXPECT_DOUBLE_EQ(b.angle, 0.02);
    EXPECT_DOUBLE_EQ(b.alpha, 0.999);
    EXPECT_DOUBLE_EQ(b.age, 0.002);
}

// 64 steps of 0.1 take the size from 32 down to 25.6 (a hair below, in doubles); it turns on the
// 65th update and is back at 32 after 128, turning again on the 129th.
TEST(Bonus, PulsesBetweenFourFifthsAndFullSize) {
    CBonus b(0, 0, 0, 1.0, 32.0, 0.01);
    struct Mark {
        int update;
        double size;
        bool shrinking;
    };
    const Mark marks[] = {{63, 25.7, true},   {64, 25.6, true},  {65, 25.7, false},
                          {128, 32.0, false}, {129, 31.9, true}, {192, 25.6, true},
                          {193, 25.7, false}};
    int update = 0;
    for (const Mark& m : marks) {
        while (update < m.update) {
            b.Update();
            ++update;
        }
        EXPECT_NEAR(b.size, m.size, 1e-9) << "after update " << m.update;
        EXPECT_EQ(b.shrinking, m.shrinking) << "after update " << m.update;
    }
}

using Bonuses = WorldTest;

TEST_F(Bonuses, TheScheduleSpawnsWhenTheCounterReachesTheInterval) {
    PlaceStraightSnake(4, 300.0, 300.0);
    bonusCounter = 0;
    bonusInterval = 3;
    AdvanceBonusSpawn();
    AdvanceBonusSpawn();
    EXPECT_EQ(bonusCounter, 2);
    EXPECT_TRUE(bonuses.empty());

    const std::vector<int> r = RandSequence(6, 4);
    AdvanceBonusSpawn();
    EXPECT_EQ(bonusCounter, 0);
    EXPECT_EQ(bonusInterval, r[0] % 1000 + 500);
    ASSERT_EQ(bonuses.size(), 1u);
    const CBonus& b = *bonuses[0];
    EXPECT_EQ(b.type, r[1] % 3);
    EXPECT_EQ(b.x, r[2] % 700 + 50);
    EXPECT_EQ(b.y, r[3] % 500 + 50);
    EXPECT_EQ(b.lifetime, 1.0);
    EXPECT_EQ(b.maxSize, 32.0);
    EXPECT_EQ(b.spin, 0.01);
    EXPECT_EQ(b.age, 0.0);
}

TEST_F(Bonuses, NewBonusesDoNotWaitForEarlierOnesAndComeEvery500To1499Ticks) {
    PlaceStraightSnake(4, 300.0, 300.0);
    int lo = INT_MAX, hi = INT_MIN;
    bonusInterval = 1;
    for (int spawn = 0; spawn < 3000; ++spawn) {
        bonusCounter = bonusInterval - 1;
        AdvanceBonusSpawn();
        lo = std::min(lo, bonusInterval);
        hi = std::max(hi, bonusInterval);
    }
    EXPECT_EQ(bonuses.size(), 3000u);
    EXPECT_EQ(lo, 500);
    EXPECT_EQ(hi, 1499);
}

// Only the head's 25 px reach counts, strictly, measured from last tick's head position.
TEST_F(Bonuses, TheHeadCollectsOnlyBonusesStrictlyWithinItsRadius) {
    struct Case {
        std::int32_t dx;
        std::int32_t dy;
        bool collected;
    };
    for (const Case& c : {Case{25, 0, false}, Case{-15, 20, false}, Case{0, 25, false},
                          Case{24, 0, true}, Case{-15, -19, true}}) {
        bonuses.clear();
        explosions.clear();
        PlaceStraightSnake(4, 300.0, 300.0);
        PlaceBonus(kSpeedUp, 300 + c.dx, 300 + c.dy);
        UpdateBonuses();
        EXPECT_EQ(bonuses.empty(), c.collected) << c.dx << ", " << c.dy;
        EXPECT_EQ(snake->speed, c.collected ? 4.0 : 2.0) << c.dx << ", " << c.dy;
    }
}

TEST_F(Bonuses, CollectingOneLeavesABurstAtItInItsColour) {
    PlaceStraightSnake(4, 300.0, 300.0);
    PlaceBonus(kSlowDown, 310, 290);
    UpdateBonuses();
    ASSERT_EQ(explosions.size(), 1u);
    EXPECT_EQ(explosions[0]->x, 310.0);
    EXPECT_EQ(explosions[0]->y, 290.0);
    EXPECT_EQ(explosions[0]->maxRadius, 150.0);
    EXPECT_EQ(explosions[0]->growth, 2.0);
    EXPECT_EQ(explosions[0]->color, (RgbaColor{1.0f, 0.1f, 0.1f, 0.5f}));
    EXPECT_TRUE(playedEffects.empty()) << "speed bonuses are silent";
}

// The speed bonuses switch between normal (2, 1.4) and fast (4, 3.0); the snake pulls a 6 or a 0
// back into range before it moves.
TEST_F(Bonuses, SpeedBonusesSwitchBetweenNormalAndFast) {
    struct Case {
        double speed;
        double turnRate;
        std::int32_t type;
        double speedAfterBonus;
        double turnRateAfter;
        double speedMoved;
    };
    const Case cases[] = {
        {2.0, 1.4, kSpeedUp, 4.0, 3.0, 4.0},
        {4.0, 3.0, kSpeedUp, 6.0, 3.0, 4.0},
        {4.0, 3.0, kSlowDown, 2.0, 1.4, 2.0},
        {2.0, 1.4, kSlowDown, 0.0, 1.4, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " at speed " << c.speed);
        bonuses.clear();
        CSnake& s = PlaceStraightSnake(4, 300.0, 300.0);
        s.speed = c.speed;
        s.turnRate = c.turnRate;
        PlaceBonus(c.type, 300, 300);
        UpdateBonuses();
        EXPECT_EQ(s.speed, c.speedAfterBonus);
        EXPECT_EQ(s.turnRate, c.turnRateAfter);
        s.Update(kNoKeys);
        EXPECT_EQ(Head().x, 300.0 + c.speedMoved);
    }
}

// Several speed bonuses taken in one tick: each is judged by the speed the snake would move at,
// so the turn rate stays paired with the speed. Judged by the raw 6 or 0 left by the one before,
// up, up, down would end fast-but-turning-slowly, and a further slow-down would reverse steering.
TEST_F(Bonuses, SpeedBonusesTakenTogetherKeepTheTurnRatePairedWithTheSpeed) {
    struct Case {
        double speed;
        double turnRate;
        std::vector<std::int32_t> types;
        double speedMoved;
        double turnRateAfter;
    };
    const Case cases[] = {
        {2.0, 1.4, {kSpeedUp, kSpeedUp, kSlowDown}, 2.0, 1.4},
        {4.0, 3.0, {kSlowDown, kSlowDown, kSpeedUp}, 4.0, 3.0},
        {2.0, 1.4, {kSpeedUp, kSpeedUp, kSlowDown, kSlowDown}, 2.0, 1.4},
        {2.0, 1.4, {kSpeedUp, kSlowDown}, 2.0, 1.4},
        {4.0, 3.0, {kSlowDown, kSpeedUp}, 4.0, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.types.size() << " bonuses at speed " << c.speed);
        bonuses.clear();
        CSnake& s = PlaceStraightSnake(4, 300.0, 300.0);
        s.speed = c.speed;
        s.turnRate = c.turnRate;
        // Spread along the list so the walk reaches each one: no two adjacent entries in reach.
        for (std::int32_t type : c.types) {
            PlaceBonus(type, 300, 300);
            PlaceBonus(kShorten, 700, 100);
        }
        UpdateBonuses();
        s.Update(kNoKeys);
        EXPECT_EQ(s.speed, c.speedMoved);
        EXPECT_EQ(s.turnRate, c.turnRateAfter);
    }
}

TEST_F(Bonuses, ShorteningCutsFiveTailBlocksFromTenOrMoreAndAlwaysSounds) {
    struct Case {
        int length;
        int lengthAfter;
    };
    for (const Case& c : {Case{4, 4}, Case{9, 9}, Case{10, 5}, Case{11, 6}, Case{20, 15}}) {
        SCOPED_TRACE(::testing::Message() << c.length << " blocks");
        bonuses.clear();
        explosions.clear();
        playedEffects.clear();
        score = 123;
        comboColor = 4;
        comboCount = 3;
        CSnake& s = PlaceStraightSnake(c.length, 700.0, 300.0);
        PlaceBonus(kShorten, 700, 300);
        UpdateBonuses();
        EXPECT_EQ(s.blocks.size(), static_cast<std::size_t>(c.lengthAfter));
        EXPECT_EQ(playedEffects, std::vector<int>{kCutSound});
        EXPECT_EQ(score, 123);
        EXPECT_EQ(comboColor, 4);
        EXPECT_EQ(comboCount, 3);
        // One burst per removed block, the tail first, then the bonus's own.
        const int removed = c.length - c.lengthAfter;
        ASSERT_EQ(explosions.size(), static_cast<std::size_t>(removed + 1));
        for (int k = 0; k < removed; ++k) {
            const int block = c.length - 1 - k;
            EXPECT_EQ(explosions[k]->x, 700.0 - 25 * block) << "burst " << k;
            EXPECT_EQ(explosions[k]->maxRadius, 100.0);
            EXPECT_EQ(explosions[k]->growth, 1.5);
            EXPECT_EQ(explosions[k]->color, palette[block % 6].WithAlpha(0.5f));
        }
        EXPECT_EQ(explosions[removed]->maxRadius, 150.0);
        EXPECT_EQ(explosions[removed]->color, (RgbaColor{1.0f, 0.5f, 0.1f, 0.5f}));
    }
}

// With lifetime 1.0 and 0.001 per tick the age first exceeds the lifetime after 1000 updates
// (1.0000000000000007 in doubles).
TEST_F(Bonuses, AnUncollectedBonusExpiresOnItsThousandthUpdate) {
    PlaceStraightSnake(4, 700.0, 500.0);
    PlaceBonus(kSpeedUp, 100, 100);
    int updates = 0;
    while (!bonuses.empty() && updates < 2000) {
        UpdateBonuses();
        ++updates;
    }
    EXPECT_EQ(updates, 1000);
    EXPECT_TRUE(explosions.empty());
    EXPECT_EQ(snake->speed, 2.0);

    // Expiry needs the age strictly past the lifetime: an age exactly at it lasts one more tick.
    bonuses.push_back(std::make_unique<CBonus>(kSpeedUp, 100, 100, 0.001, 32.0, 0.01));
    UpdateBonuses();
    ASSERT_EQ(bonuses.size(), 1u);
    EXPECT_EQ(bonuses[0]->age, 0.001);
    UpdateBonuses();
    EXPECT_TRUE(bonuses.empty());
}

TEST_F(Bonuses, ABonusCanStillBeCollectedInTheTickItsAgePassesItsLifetime) {
    PlaceStraightSnake(4, 300.0, 300.0);
    CBonus& b = PlaceBonus(kSpeedUp, 300, 300);
    b.age = 0.9995;
    UpdateBonuses();
    EXPECT_TRUE(bonuses.empty());
    EXPECT_EQ(snake->speed, 4.0);
    EXPECT_EQ(explosions.size(), 1u);
}

// [A, B] both in reach: B slides into A's freed slot, so it is neither animated nor tested for
// contact this tick, but its expiry is tested at once. [A, far, B]: both are collected in order.
TEST_F(Bonuses, ABonusThatSlidIntoACollectedOnesSlotIsOnlyTestedForExpiry) {
    PlaceStraightSnake(4, 300.0, 300.0);
    PlaceBonus(kSpeedUp, 300, 300);
    PlaceBonus(kSlowDown, 301, 300);
    UpdateBonuses();
    ASSERT_EQ(bonuses.size(), 1u);
    EXPECT_EQ(bonuses[0]->age, 0.0);
    EXPECT_EQ(snake->speed, 4.0);
    UpdateBonuses();
    EXPECT_TRUE(bonuses.empty());
    EXPECT_EQ(snake->speed, 2.0);

    // The same, but the second one is already past its lifetime: it vanishes with no effect.
    explosions.clear();
    PlaceBonus(kSpeedUp, 300, 300);
    PlaceBonus(kShorten, 301, 300).age = 1.5;
    UpdateBonuses();
    EXPECT_TRUE(bonuses.empty());
    EXPECT_EQ(explosions.size(), 1u);
    EXPECT_TRUE(playedEffects.empty());

    // Not adjacent: both are collected, the speed-up first.
    explosions.clear();
    snake->speed = 2.0;
    snake->turnRate = 1.4;
    PlaceBonus(kSpeedUp, 300, 300);
    PlaceBonus(kSpeedUp, 700, 100);
    PlaceBonus(kSlowDown, 290, 300);
    UpdateBonuses();
    ASSERT_EQ(bonuses.size(), 1u);
    EXPECT_EQ(bonuses[0]->x, 700);
    EXPECT_EQ(snake->speed, 2.0);
    EXPECT_EQ(snake->turnRate, 1.4);
    ASSERT_EQ(explosions.size(), 2u);
    EXPECT_EQ(explosions[0]->color, (RgbaColor{0.1f, 0.1f, 1.0f, 0.5f}));
    EXPECT_EQ(explosions[1]->color, (RgbaColor{1.0f, 0.1f, 0.1f, 0.5f}));
}

}  // namespace
}  // namespace world_test
