// The snake: construction, growth, steering, speed bounds, trailing, self-bite and the screen test.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>

#include "world_fixture.h"

namespace world_test {
namespace {

using Snake = WorldTest;

TEST_F(Snake, IsBuiltPointingRightWithItsColoursDrawnHeadFirst) {
    const std::vector<int> r = RandSequence(11, 4);
    const CSnake s(120.0, 80.0, 3.0);
    EXPECT_EQ(s.x, 120.0);
    EXPECT_EQ(s.y, 80.0);
    EXPECT_EQ(s.speed, 3.0);
    EXPECT_EQ(s.turnRate, 1.4);
    ASSERT_EQ(s.blocks.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const CBlock& b = *s.blocks[i];
        EXPECT_EQ(b.x, 120.0 - 25 * i);
        EXPECT_EQ(b.y, 80.0);
        EXPECT_EQ(b.angle, 0.0f);
        EXPECT_EQ(b.radius, 25.0);
        EXPECT_EQ(b.colorIndex, r[i] % 6);
        EXPECT_EQ(b.color, palette[r[i] % 6]);
    }
}

// The new block sits one tail radius straight behind the tail and takes over its heading.
TEST_F(Snake, AddsABlockOneRadiusBehindTheTailAlongItsHeading) {
    struct Case {
        float heading;
        double dx;
        double dy;
    };
    for (const Case& c : {Case{0.0f, -25.0, 0.0}, Case{90.0f, 0.0, -25.0}, Case{180.0f, 25.0, 0.0},
                          Case{-90.0f, 0.0, 25.0}, Case{45.0f, -17.67767, -17.67767},
                          Case{405.0f, -17.67767, -17.67767}}) {
        CSnake& s = PlaceSnake({{200.0, 200.0}, {175.0, 200.0, 0, c.heading}});
        s.AddBlock(palette[4], 4);
        ASSERT_EQ(s.blocks.size(), 3u);
        const CBlock& added = *s.blocks[2];
        EXPECT_NEAR(added.x, 175.0 + c.dx, 1e-5) << "heading " << c.heading;
        EXPECT_NEAR(added.y, 200.0 + c.dy, 1e-5) << "heading " << c.heading;
        EXPECT_NEAR(added.angle, c.heading, 1e-4) << "heading " << c.heading;
        EXPECT_EQ(added.radius, 25.0);
        EXPECT_EQ(added.color, palette[4]);
        EXPECT_EQ(added.colorIndex, 4);
    }
}

TEST_F(Snake, SteersTheHeadByTheTurnRateWhileAnArrowKeyIsHeld) {
    struct Case {
        bool left;
        bool right;
        double turnRate;
        float heading;
    };
    for (const Case& c : {Case{false, false, 1.4, 10.0f}, Case{true, false, 1.4, 8.6f},
                          Case{false, true, 1.4, 11.4f}, Case{true, true, 1.4, 10.0f},
                          Case{true, false, 3.0, 7.0f}, Case{false, true, 3.0, 13.0f}}) {
        PlaceSnake({{300.0, 300.0, 0, 10.0f}, {275.0, 300.0}});
        snake->turnRate = c.turnRate;
        snake->Update(Keys(c.left, c.right));
        EXPECT_FLOAT_EQ(Head().angle, c.heading)
            << "left " << c.left << " right " << c.right << " at " << c.turnRate;
    }
    PlaceSnake({{300.0, 300.0}, {275.0, 300.0}});
    snake->Update(Keys(true, false));
    EXPECT_EQ(Head().angle, -1.4f) << "each turn is stored in single precision";
}

// A full turn and a bit: the heading is never wrapped, and the head still moves the right way.
TEST_F(Snake, HeadingsGrowPastAFullTurnWithoutWrapping) {
    PlaceSnake({{400.0, 300.0}, {375.0, 300.0}});
    for (int tick = 0; tick < 300; ++tick) {
        snake->Update(Keys(false, true));
    }
    EXPECT_NEAR(Head().angle, 420.0f, 1e-2);
    const double x = Head().x;
    const double y = Head().y;
    snake->Update(kNoKeys);
    EXPECT_NEAR(Head().x - x, 2 * std::cos(std::numbers::pi / 3), 1e-3);
    EXPECT_NEAR(Head().y - y, 2 * std::sin(std::numbers::pi / 3), 1e-3);
}

// Bonuses leave the speed one step outside 2..4; it is brought back before any block moves.
TEST_F(Snake, ClampsItsSpeedIntoTwoToFourBeforeAnyBlockMoves) {
    struct Case {
        double before;
        double moved;
    };
    for (const Case& c : {Case{0.0, 2.0}, Case{1.999, 2.0}, Case{2.0, 2.0}, Case{3.0, 3.0},
                          Case{4.0, 4.0}, Case{4.001, 4.0}, Case{6.0, 4.0}}) {
        CSnake& s = PlaceStraightSnake(4, 300.0, 300.0);
        s.speed = c.before;
        s.Update(kNoKeys);
        EXPECT_EQ(s.speed, c.moved) << "speed " << c.before;
        EXPECT_EQ(s.blocks[0]->x, 300.0 + c.moved) << "speed " << c.before;
        // At 4 px the gaps open past the slack and the followers re-aim, at a heading a few
        // millionths of a degree off straight (pi in single precision), hence the tolerance.
        for (int i = 1; i < 4; ++i) {
            EXPECT_NEAR(s.blocks[i]->x, 300.0 - 25 * i + c.moved, 1e-9)
                << "speed " << c.before << " block " << i;
        }
    }
}

// The follower aims at where its predecessor is after this tick's move: from (177, 187.5) the head
// at (202, 200) is exactly sqrt(1.25) radii away, which is not yet too far, so it keeps heading 0;
// a tenth of a pixel further and it turns to face the head.
TEST_F(Snake, AFollowerTurnsOnlyOnceTheGapExceedsTheSlack) {
    PlaceSnake({{200.0, 200.0}, {177.0, 187.5}});
    snake->Update(kNoKeys);
    EXPECT_EQ(snake->blocks[1]->angle, 0.0f);
    EXPECT_EQ(snake->blocks[1]->x, 179.0);

    PlaceSnake({{200.0, 200.0}, {176.9, 187.5}});
    snake->Update(kNoKeys);
    const CBlock& follower = *snake->blocks[1];
    EXPECT_EQ(follower.angle, -333.526337f) << "atan2 - 180 degrees, not wrapped";
    EXPECT_NEAR(follower.x, 178.69027873410511, 1e-9);
    EXPECT_NEAR(follower.y, 188.39157279804348, 1e-9);
}

// From (158.81079, 180) the single-precision rule gives -335.15213; the arc tangent of the
// unrounded gap, widening atan2f's result before scaling it, or doubles throughout all give
// -335.152161.
TEST_F(Snake, AFollowersAimIsComputedInSinglePrecision) {
    PlaceSnake({{200.0, 200.0}, {158.81079, 180.0}});
    snake->Update(kNoKeys);
    EXPECT_EQ(snake->blocks[1]->angle, -335.15213f);
}

TEST_F(Snake, AFollowerNeverWaitsForItsPredecessor) {
    // Its predecessor comes back towards it, yet it keeps its heading and full speed.
    PlaceSnake({{200.0, 200.0, 0, 180.0f}, {175.0, 200.0}});
    snake->Update(kNoKeys);
    EXPECT_EQ(snake->blocks[1]->angle, 0.0f);
    EXPECT_EQ(snake->blocks[1]->x, 177.0);
}

// Blocks far from the head, except the one at biteAt, which sits 10 px from it.
void PlaceCoiledSnake(int length, int biteAt) {
    WorldTest::PlaceSnake({});
    for (int i = 0; i < length; ++i) {
        double x = 100.0 + 40 * i;
        double y = 500.0;
        if (i == 0) {
            x = 300.0;
            y = 300.0;
        } else if (i == biteAt) {
            x = 310.0;
            y = 300.0;
        }
        const std::int32_t c = i % 6;
        snake->blocks.push_back(std::make_unique<CBlock>(x, y, 25.0, 0.0f, palette[c], c));
    }
}

TEST_F(Snake, BitingItselfCutsFromTheBittenBlockToTheTail) {
    struct Case {
        int length;
        int biteAt;
    };
    for (const Case& c : {Case{4, 2}, Case{4, 3}, Case{6, 2}, Case{6, 4}, Case{9, 5}}) {
        SCOPED_TRACE(::testing::Message() << c.length << " blocks, bitten at " << c.biteAt);
        explosions.clear();
        playedEffects.clear();
        score = 1000;
        comboColor = 5;
        comboCount = 4;
        PlaceCoiledSnake(c.length, c.biteAt);
        // Where the cut blocks stand before the tick: the bitten one bursts 2 px on, after its
        // move; the walk stops there, so the blocks behind it burst where they stood.
        std::vector<std::pair<double, double>> cut;
        for (int j = c.biteAt; j < c.length; ++j) {
            cut.emplace_back(snake->blocks[j]->x, snake->blocks[j]->y);
        }
        int penalty = 0;
        for (int j = c.biteAt; j < c.length; ++j) {
            penalty += 250 * (j % 6 + 1);
        }

        snake->Update(kNoKeys);

        EXPECT_EQ(snake->blocks.size(), static_cast<std::size_t>(c.biteAt));
        EXPECT_EQ(score, 1000 - penalty);
        EXPECT_EQ(playedEffects, std::vector<int>{kCutSound});
        EXPECT_EQ(comboColor, (c.biteAt - 1) % 6);
        EXPECT_EQ(comboCount, 1);
        ASSERT_EQ(explosions.size(), cut.size());
        EXPECT_NEAR(std::hypot(explosions[0]->x - cut[0].first, explosions[0]->y - cut[0].second),
                    2.0, 1e-9);
        for (std::size_t k = 0; k < cut.size(); ++k) {
            if (k > 0) {
                EXPECT_EQ(explosions[k]->x, cut[k].first) << "explosion " << k;
                EXPECT_EQ(explosions[k]->y, cut[k].second) << "explosion " << k;
            }
            EXPECT_EQ(explosions[k]->maxRadius, 100.0);
            EXPECT_EQ(explosions[k]->growth, 1.5);
            EXPECT_EQ(explosions[k]->color, palette[(c.biteAt + k) % 6].WithAlpha(0.5f));
        }
    }
}

TEST_F(Snake, TheHeadAndTheBlockBehindItNeverCountAsABite) {
    // Block 1 lies right on top of the head.
    CSnake& s = PlaceSnake({{300.0, 300.0}, {300.0, 300.0}, {250.0, 300.0}, {225.0, 300.0}});
    s.Update(kNoKeys);
    EXPECT_EQ(s.blocks.size(), 4u);
    EXPECT_TRUE(playedEffects.empty());
}

// A chain folded back on itself, every gap 25 px so nobody re-aims and all move 2 px right:
// block 3 is then exactly one radius from the head, which is not yet a bite.
TEST_F(Snake, ABiteNeedsTheHeadStrictlyInsideTheBittenBlock) {
    struct Case {
        double thirdBlockY;
        std::size_t lengthAfter;
    };
    for (const Case& c : {Case{325.0, 4u}, Case{324.99, 3u}}) {
        CSnake& s =
            PlaceSnake({{300.0, 300.0}, {275.0, 300.0}, {275.0, 325.0}, {300.0, c.thirdBlockY}});
        s.Update(kNoKeys);
        EXPECT_EQ(s.blocks.size(), c.lengthAfter) << "third block at y " << c.thirdBlockY;
    }
}

// Stepping 2 px along each axis onto an edge keeps the game going; 1 px further ends it.
TEST_F(Snake, TheScreenTestEndsTheGameOnlyWhenTheHeadIsBeyondAnEdge) {
    struct Case {
        double x;
        double y;
        float heading;
        bool ends;
    };
    const Case cases[] = {
        {798.0, 300.0, 0.0f, false},  {799.0, 300.0, 0.0f, true},   // right
        {2.0, 300.0, 180.0f, false},  {1.0, 300.0, 180.0f, true},   // left
        {400.0, 598.0, 90.0f, false}, {400.0, 599.0, 90.0f, true},  // bottom
        {400.0, 2.0, -90.0f, false},  {400.0, 1.0, -90.0f, true},   // top
    };
    for (const Case& c : cases) {
        running = true;
        PlaceSnake({{c.x, c.y, 0, c.heading}});
        EXPECT_EQ(snake->Update(kNoKeys), c.ends) << "head from (" << c.x << ", " << c.y << ")";
        EXPECT_EQ(running, !c.ends) << "head from (" << c.x << ", " << c.y << ")";
    }
}

TEST_F(Snake, LeavingTheScreenClearsRunningAndIsReportedOnlyOnce) {
    PlaceSnake({{799.0, 300.0}, {774.0, 300.0}});
    EXPECT_TRUE(snake->Update(kNoKeys));
    EXPECT_FALSE(running);
    for (int tick = 0; tick < 5; ++tick) {
        EXPECT_FALSE(snake->Update(Keys(false, true))) << "tick " << tick;
    }
}

// The game over comes between the snake's part of the tick and the rest: the explosions and the
// bonus schedule of that tick are still to run when the caller hears of it.
TEST_F(Snake, TheTickInWhichTheHeadLeavesStopsBeforeExplosionsAndTheBonusSchedule) {
    PlaceSnake({{799.0, 300.0}, {774.0, 300.0}});
    SpawnExplosion(100.0, 100.0, 100.0, 1.5, palette[0]);
    bonusCounter = 7;
    EXPECT_TRUE(BeginWorldTick(kNoKeys));
    EXPECT_EQ(explosions[0]->radius, 0.0);
    EXPECT_EQ(bonusCounter, 7);
    EndWorldTick();
    EXPECT_EQ(explosions[0]->radius, 1.5);
    EXPECT_EQ(bonusCounter, 8);
}

TEST_F(Snake, LeftAloneTheStartingSnakeLeavesOnTheRightOnTick201) {
    CreateStartingWorld();
    int tick = 0;
    int endings = 0;
    while (running && tick < 1000) {
        endings += RunWorldTick(kNoKeys) ? 1 : 0;
        ++tick;
    }
    EXPECT_EQ(tick, 201);
    EXPECT_EQ(Head().x, 802.0);
    EXPECT_EQ(endings, 1);
}

}  // namespace
}  // namespace world_test
