// Explosions: growth, fading, removal, and the walk that skips the entry after a removed one.
#include <gtest/gtest.h>

#include "world_fixture.h"

namespace world_test {
namespace {

using Explosions = WorldTest;

// Updates a lone explosion until it is removed; returns how many updates that took and the radius
// it had reached on the update that removed it.
std::pair<int, double> Lifetime(double maxRadius, double growth) {
    explosions.clear();
    SpawnExplosion(0.0, 0.0, maxRadius, growth, palette[0]);
    int updates = 0;
    double radius = 0.0;
    while (!explosions.empty() && updates < 1000) {
        radius = explosions[0]->radius + explosions[0]->growth;
        UpdateExplosions();
        ++updates;
    }
    return {updates, radius};
}

// Each burst of the game fades out at half its limit: after the first n with
// n >= maxRadius / (2 * growth) updates, at radius n * growth.
TEST_F(Explosions, EveryKindOfBurstLastsUntilItIsHalfAsWideAsItsLimit) {
    struct Case {
        double maxRadius;
        double growth;
        int updates;
        double finalRadius;
    };
    const Case cases[] = {
        {100.0, 1.5, 34, 51.0},   // a block cut off by a bite or a shorten bonus
        {200.0, 3.0, 34, 102.0},  // at an eaten pickup
        {100.0, 4.0, 13, 52.0},   // at the new tail
        {150.0, 2.0, 38, 76.0},   // at a collected bonus
        {100.0, 25.0, 2, 50.0},   // alpha 0.5 - 0.25 - 0.25 is exactly 0: gone, not lingering
    };
    for (const Case& c : cases) {
        const auto [updates, radius] = Lifetime(c.maxRadius, c.growth);
        EXPECT_EQ(updates, c.updates) << c.maxRadius << ", " << c.growth;
        EXPECT_NEAR(radius, c.finalRadius, 1e-9) << c.maxRadius << ", " << c.growth;
    }
}

// The pickup's burst: radius 3, 6, ..., alpha 0.5 - 0.015 per step, the colour's alpha following
// in single precision; after 33 updates it is still (just) visible.
TEST_F(Explosions, GrowsAndFadesInStepsWithItsColoursAlphaInSinglePrecision) {
    SpawnExplosion(40.0, 50.0, 200.0, 3.0, palette[3]);
    CExplosion& e = *explosions[0];
    UpdateExplosions();
    EXPECT_EQ(e.radius, 3.0);
    EXPECT_DOUBLE_EQ(e.alpha, 0.485);
    EXPECT_EQ(e.color, palette[3].WithAlpha(static_cast<float>(e.alpha)));
    for (int i = 1; i < 33; ++i) {
        UpdateExplosions();
    }
    EXPECT_NEAR(e.radius, 99.0, 1e-9);
    EXPECT_NEAR(e.alpha, 0.005, 1e-12);
    EXPECT_EQ(e.color.a, static_cast<float>(e.alpha));
    EXPECT_EQ(e.x, 40.0);
    EXPECT_EQ(e.y, 50.0);
    UpdateExplosions();
    EXPECT_TRUE(explosions.empty());
}

TEST_F(Explosions, OneAtItsLimitNoLongerChanges) {
    SpawnExplosion(0.0, 0.0, 0.0, 1.0, palette[0]);
    UpdateExplosions();
    ASSERT_EQ(explosions.size(), 1u);
    EXPECT_EQ(explosions[0]->radius, 0.0);
    EXPECT_EQ(explosions[0]->alpha, 0.5);
}

// The one behind a removed burst slides into its slot and is skipped for this tick, so it lasts
// one tick longer than it would alone.
TEST_F(Explosions, TheEntryAfterARemovedOneIsNotAdvancedThatTick) {
    SpawnExplosion(0.0, 0.0, 100.0, 4.0, palette[0]);  // removed on its 13th update
    for (int i = 0; i < 12; ++i) {
        UpdateExplosions();
    }
    SpawnExplosion(0.0, 0.0, 100.0, 4.0, palette[1]);
    SpawnExplosion(0.0, 0.0, 100.0, 4.0, palette[2]);
    UpdateExplosions();
    ASSERT_EQ(explosions.size(), 2u);
    EXPECT_EQ(explosions[0]->radius, 0.0) << "slid into the freed slot";
    EXPECT_EQ(explosions[1]->radius, 4.0);

    int ticks = 1;
    while (explosions.size() == 2) {
        UpdateExplosions();
        ++ticks;
    }
    EXPECT_EQ(ticks, 13);
    EXPECT_EQ(explosions[0]->color.r, palette[1].r) << "the skipped one outlives the other";
    UpdateExplosions();
    EXPECT_TRUE(explosions.empty());
}

}  // namespace
}  // namespace world_test
