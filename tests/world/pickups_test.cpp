// Pickups: spawning, the head's reach, what eating does, and the run of one colour.
#include <gtest/gtest.h>

#include "world_fixture.h"

namespace world_test {
namespace {

using Pickups = WorldTest;

TEST_F(Pickups, ASpawnDrawsColourThenXThenYAndAppends) {
    PlacePickup(10.0, 10.0, 0);
    const std::vector<int> r = RandSequence(8, 3);
    SpawnPickup();
    ASSERT_EQ(pickups.size(), 2u);
    const CPickup& p = *pickups[1];
    const std::int32_t c = r[0] % 6;
    EXPECT_EQ(p.colorIndex, c);
    EXPECT_EQ(p.x, r[1] % 700 + 50);
    EXPECT_EQ(p.y, r[2] % 500 + 50);
    EXPECT_EQ(p.radius, 15.0);
    EXPECT_EQ(p.color, palette[c]);
}

TEST_F(Pickups, APickupIsWorthFiftyPointsMoreForEachColourStep) {
    const int points[6] = {50, 100, 150, 200, 250, 300};
    bool seen[6] = {};
    for (int i = 0; i < 200; ++i) {
        SpawnPickup();
        const CPickup& p = *pickups.back();
        EXPECT_EQ(p.points, points[p.colorIndex]);
        seen[p.colorIndex] = true;
    }
    for (int c = 0; c < 6; ++c) {
        EXPECT_TRUE(seen[c]) << "colour " << c << " never spawned";
    }
}

// Only the head's 25 px reach counts, strictly: the pickup's own radius plays no part.
TEST_F(Pickups, TheHeadEatsOnlyPickupsStrictlyWithinItsRadius) {
    struct Case {
        double dx;
        double dy;
        bool eaten;
    };
    for (const Case& c : {Case{25.0, 0.0, false}, Case{0.0, -25.0, false}, Case{15.0, 20.0, false},
                          Case{24.99, 0.0, true}, Case{-15.0, 19.99, true}, Case{0.0, 0.0, true}}) {
        pickups.clear();
        PlaceStraightSnake(4, 300.0, 300.0);
        PlacePickup(300.0 + c.dx, 300.0 + c.dy, 1);
        EatPickups();
        EXPECT_EQ(snake->blocks.size(), c.eaten ? 5u : 4u) << c.dx << ", " << c.dy;
    }
}

TEST_F(Pickups, EatingGrowsTheSnakeScoresAndReplacesThePickup) {
    CSnake& s = PlaceStraightSnake(4, 300.0, 300.0);
    PlacePickup(600.0, 100.0, 1);
    PlacePickup(310.0, 305.0, 3);
    PlacePickup(100.0, 100.0, 4);
    comboColor = 3;
    const std::vector<int> r = RandSequence(21, 3);

    EatPickups();

    EXPECT_EQ(playedEffects, std::vector<int>{kEatSound});
    ASSERT_EQ(s.blocks.size(), 5u);
    const CBlock& tail = *s.blocks[4];
    EXPECT_EQ(tail.x, 300.0 - 100);
    EXPECT_EQ(tail.colorIndex, 3);
    EXPECT_EQ(tail.color, palette[3]);
    ASSERT_EQ(explosions.size(), 2u);
    EXPECT_EQ(explosions[0]->x, 310.0);
    EXPECT_EQ(explosions[0]->y, 305.0);
    EXPECT_EQ(explosions[0]->maxRadius, 200.0);
    EXPECT_EQ(explosions[0]->growth, 3.0);
    EXPECT_EQ(explosions[0]->color, palette[3].WithAlpha(0.5f));
    EXPECT_EQ(explosions[1]->x, tail.x);
    EXPECT_EQ(explosions[1]->y, tail.y);
    EXPECT_EQ(explosions[1]->maxRadius, 100.0);
    EXPECT_EQ(explosions[1]->growth, 4.0);
    EXPECT_EQ(explosions[1]->color, palette[3].WithAlpha(0.5f));
    EXPECT_EQ(score, 200);
    EXPECT_EQ(comboCount, 2);
    // The eaten one is gone, the others keep their order and the replacement comes last.
    ASSERT_EQ(pickups.size(), 3u);
    EXPECT_EQ(pickups[0]->x, 600.0);
    EXPECT_EQ(pickups[1]->x, 100.0);
    EXPECT_EQ(pickups[2]->colorIndex, r[0] % 6);
    EXPECT_EQ(pickups[2]->x, r[1] % 700 + 50);
    EXPECT_EQ(pickups[2]->y, r[2] % 500 + 50);
}

// From the start-up run (0, 1): colour 2 scores 150 and the run (0, 1) pays 50 with no fanfare;
// two more of colour 2 score 150 each; colour 5 scores 300 and the run (2, 3) pays 450.
TEST_F(Pickups, TheWorkedRunExampleScores1250) {
    struct Step {
        std::int32_t color;
        std::int32_t score;
        std::int32_t comboColor;
        std::int32_t comboCount;
        std::vector<int> sounds;
    };
    const Step steps[] = {
        {2, 200, 2, 1, {kEatSound}},
        {2, 350, 2, 2, {kEatSound}},
        {2, 500, 2, 3, {kEatSound}},
        {5, 1250, 5, 1, {kEatSound, kRunEndedSound}},
    };
    PlaceStraightSnake(4, 300.0, 300.0);
    for (const Step& step : steps) {
        pickups.clear();
        playedEffects.clear();
        PlacePickup(300.0, 300.0, step.color);
        worldRandom.Seed(4);  // keeps each replacement well away from the head
        EatPickups();
        EXPECT_EQ(score, step.score) << "eating colour " << step.color;
        EXPECT_EQ(comboColor, step.comboColor) << "eating colour " << step.color;
        EXPECT_EQ(comboCount, step.comboCount) << "eating colour " << step.color;
        EXPECT_EQ(playedEffects, step.sounds) << "eating colour " << step.color;
    }
}

// A pickup of another colour ends the run (c, n) and pays (c * 50 + 50) * n on top of its own
// points; the run-ended sound marks runs of two or more only.
TEST_F(Pickups, ARunEndedByAnotherColourPaysForItsWholeLength) {
    struct Case {
        std::int32_t runColor;
        std::int32_t runLength;
        std::int32_t eaten;
        std::int32_t gain;
        bool fanfare;
    };
    const Case cases[] = {
        {0, 1, 1, 100 + 50, false},  // the start-up run pays too, silently
        {0, 2, 1, 100 + 100, true},
        {3, 4, 0, 50 + 800, true},
        {5, 2, 4, 250 + 600, true},
        {5, 1, 0, 50 + 300, false},
        {2, 10, 3, 200 + 1500, true},
        {0, 1, 0, 50, false},  // the first pickup of colour 0 just lengthens the start-up run
    };
    PlaceStraightSnake(4, 300.0, 300.0);
    for (const Case& c : cases) {
        pickups.clear();
        playedEffects.clear();
        score = -40;
        comboColor = c.runColor;
        comboCount = c.runLength;
        PlacePickup(300.0, 300.0, c.eaten);
        worldRandom.Seed(4);
        EatPickups();
        SCOPED_TRACE(::testing::Message() << "run (" << c.runColor << ", " << c.runLength
                                          << ") then colour " << c.eaten);
        EXPECT_EQ(score, -40 + c.gain);
        const bool sameColour = c.eaten == c.runColor;
        EXPECT_EQ(comboColor, c.eaten);
        EXPECT_EQ(comboCount, sameColour ? c.runLength + 1 : 1);
        EXPECT_EQ(playedEffects.size(), c.fanfare ? 2u : 1u);
    }
}

// [A, B, C] with A and B in reach: B slides into A's slot and waits for the next step.
// [A, C, B]: B is still ahead of the walk and is eaten in the same step.
TEST_F(Pickups, ASecondPickupInReachIsEatenNowUnlessItSlidIntoTheFreedSlot) {
    struct Case {
        bool secondRightBehind;
        std::size_t eatenNow;
    };
    for (const Case& c : {Case{true, 1u}, Case{false, 2u}}) {
        pickups.clear();
        CSnake& s = PlaceStraightSnake(4, 300.0, 300.0);
        PlacePickup(305.0, 300.0, 1);
        if (c.secondRightBehind) {
            PlacePickup(295.0, 300.0, 1);
            PlacePickup(700.0, 100.0, 1);
        } else {
            PlacePickup(700.0, 100.0, 1);
            PlacePickup(295.0, 300.0, 1);
        }
        worldRandom.Seed(4);
        EatPickups();
        EXPECT_EQ(s.blocks.size(), 4 + c.eatenNow) << "right behind: " << c.secondRightBehind;
        EXPECT_EQ(pickups.size(), 3u);
        EatPickups();
        EXPECT_EQ(s.blocks.size(), 6u) << "right behind: " << c.secondRightBehind;
    }
}

// The eaten pickup was first in the list, so its replacement lands ahead of the walk.
TEST_F(Pickups, AReplacementThatLandsUnderTheHeadIsEatenInTheSameStep) {
    const std::vector<int> r = RandSequence(17, 3);
    const double x = r[1] % 700 + 50;
    const double y = r[2] % 500 + 50;
    const std::int32_t c = r[0] % 6;
    comboColor = c;  // same colour throughout, so no run ends
    CSnake& s = PlaceStraightSnake(4, x, y);
    PlacePickup(x, y, c);
    PlacePickup(x + 200, y, 0);
    PlacePickup(x - 200, y, 0);
    worldRandom.Seed(17);
    EatPickups();
    EXPECT_EQ(s.blocks.size(), 6u);
    EXPECT_EQ(pickups.size(), 3u);
    EXPECT_EQ(playedEffects, (std::vector<int>{kEatSound, kEatSound}));
    EXPECT_EQ(comboCount, 3);
}

}  // namespace
}  // namespace world_test
