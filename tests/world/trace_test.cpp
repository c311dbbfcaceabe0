// A whole game replayed from a fixed seed and a scripted pilot, checked against a recorded summary.
//
// The pilot keeps the snake on the screen by steering (so the game-over path never runs; the
// test's own hook counts calls and the trace requires none), and otherwise chases the nearest
// bonus or pickup, with a scripted wiggle so that both keys and no key are exercised too. The
// first ticks are checked against values worked out by hand; the rest against the golden table
// below, recorded from an earlier run, so that any change to a rule shows up as a diff.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "world_fixture.h"

namespace world_test {
namespace {

constexpr unsigned kTraceSeed = 20240613;
constexpr int kTraceTicks = 6000;
constexpr int kCheckEvery = 500;

// Turns towards (tx, ty): right when the target lies clockwise of the heading. A target close by
// and well off to the side lies inside the turning circle and would be orbited for ever, so the
// pilot runs straight on until it can come round at it again.
KeyState SteerTowards(const CBlock& head, double tx, double ty) {
    const double want = std::atan2(ty - head.y, tx - head.x) * 180 / std::numbers::pi;
    const double diff = std::remainder(want - head.angle, 360.0);
    const double d2 = (tx - head.x) * (tx - head.x) + (ty - head.y) * (ty - head.y);
    if (d2 < 110.0 * 110.0 && std::abs(diff) > 50.0) {
        return kNoKeys;
    }
    const bool left = diff < -4.0;
    const bool right = diff > 4.0;
    return Keys(left, right);
}

KeyState Pilot(int tick) {
    const CBlock& head = *snake->blocks[0];
    // Within 130 px of an edge and not already moving away from it: turn whichever way swings the
    // heading off that edge soonest. The turning radius is at most about 82 px (2 px per tick at
    // 1.4 degrees per tick).
    const double nx = (head.x < 130) - (head.x > 670);
    const double ny = (head.y < 130) - (head.y > 470);
    if (nx != 0 || ny != 0) {
        const double heading = head.angle * std::numbers::pi / 180;
        if (std::cos(heading) * nx + std::sin(heading) * ny < 0.3) {
            const bool clockwise = -std::sin(heading) * nx + std::cos(heading) * ny > 0;
            return Keys(!clockwise, clockwise);
        }
    }
    // Every 97 ticks: 6 ticks with both keys held, then 6 with none.
    const int phase = tick % 97;
    if (phase < 6) {
        return Keys(true, true);
    }
    if (phase < 12) {
        return kNoKeys;
    }
    double tx = 0.0, ty = 0.0, best = 1e300;
    auto consider = [&](double x, double y) {
        const double d = (x - head.x) * (x - head.x) + (y - head.y) * (y - head.y);
        if (d < best) {
            best = d;
            tx = x;
            ty = y;
        }
    };
    for (const auto& b : bonuses) {
        consider(b->x, b->y);
    }
    if (bonuses.empty()) {
        for (const auto& p : pickups) {
            consider(p->x, p->y);
        }
    }
    return SteerTowards(head, tx, ty);
}

struct Summary {
    int tick;
    std::int32_t score;
    std::size_t blocks;
    std::size_t bonuses;
    std::size_t explosions;
    std::int32_t comboColor;
    std::int32_t comboCount;
    double speed;
    double headX;
    double headY;
    double tailX;
    double tailY;
    int cuts;
    int eats;
    int runsEnded;
};

Summary Summarise(int tick) {
    Summary s{tick,
              score,
              snake->blocks.size(),
              bonuses.size(),
              explosions.size(),
              comboColor,
              comboCount,
              snake->speed,
              snake->blocks.front()->x,
              snake->blocks.front()->y,
              snake->blocks.back()->x,
              snake->blocks.back()->y,
              0,
              0,
              0};
    for (int slot : playedEffects) {
        s.cuts += slot == kCutSound;
        s.eats += slot == kEatSound;
        s.runsEnded += slot == kRunEndedSound;
    }
    return s;
}

std::string AsRow(const Summary& s) {
    char row[300];
    std::snprintf(row, sizeof row,
                  "{%d, %d, %zu, %zu, %zu, %d, %d, %.1f, %.6f, %.6f, %.6f, %.6f, %d, %d, %d},",
                  s.tick, s.score, s.blocks, s.bonuses, s.explosions, s.comboColor, s.comboCount,
                  s.speed, s.headX, s.headY, s.tailX, s.tailY, s.cuts, s.eats, s.runsEnded);
    return row;
}

// Recorded from an earlier run: tick, score, blocks, bonuses, explosions, run colour and
// length, speed, head x and y, tail x and y, cut, eat and run-ended sounds so far.
const std::vector<Summary> kGolden = {
    {500, 1250, 7, 0, 0, 5, 1, 2.0, 305.167653, 224.744022, 165.353325, 234.550937, 0, 3, 0},
    {1000, 2100, 9, 0, 0, 4, 1, 2.0, 410.307805, 366.405559, 602.285163, 287.049011, 0, 5, 0},
    {1500, 2700, 11, 0, 1, 4, 1, 4.0, 568.172508, 393.263822, 317.882088, 374.447432, 0, 7, 0},
    {2000, 4650, 11, 0, 1, 4, 2, 4.0, 376.516712, 291.121447, 525.416279, 391.131271, 1, 12, 1},
    {2500, 8200, 19, 0, 1, 0, 1, 4.0, 699.088379, 260.325023, 320.814849, 129.658234, 1, 20, 2},
    {3000, 9150, 22, 0, 0, 5, 1, 4.0, 190.397387, 488.303924, 385.849315, 262.125888, 1, 23, 2},
    {3500, 9150, 22, 0, 0, 5, 1, 4.0, 258.050612, 277.939482, 632.288117, 82.151718, 1, 23, 2},
    {4000, 5950, 19, 0, 0, 0, 1, 4.0, 662.786433, 359.903400, 508.697405, 132.911133, 3, 25, 2},
    {4500, 5000, 19, 0, 0, 0, 1, 4.0, 726.973487, 305.835916, 675.650771, 88.844026, 4, 26, 2},
    {5000, 5550, 21, 1, 0, 3, 1, 4.0, 603.228732, 122.380480, 703.531436, 111.926370, 4, 28, 2},
    {5500, 6300, 23, 0, 0, 4, 1, 4.0, 121.410677, 261.135110, 369.505671, 387.041501, 4, 30, 2},
    {6000, 7600, 26, 1, 0, 4, 1, 4.0, 182.161325, 303.438996, 414.201165, 445.933681, 4, 33, 2},
};

using Trace = WorldTest;

TEST_F(Trace, AScriptedGameReplaysExactly) {
    worldRandom.Seed(kTraceSeed);
    CreateStartingWorld();

    // Hand-worked first ticks: the head starts at (400, 500) with heading 0, which is inside the
    // bottom margin, so the pilot turns left towards the middle: heading -1.4 degrees (as a float,
    // -1.39999998), the head moving 2 px along it (cos 1.4 deg = 0.99970149, sin = 0.02443218).
    // The body's gaps stay below the slack (27 px < 27.95 px), so it keeps heading 0.
    struct Step {
        double headX;
        double headY;
        float heading;
    };
    const Step firstSteps[] = {
        {401.999402980, 499.951135645, -1.4f},
        {403.997015254, 499.853436107, -2.8f},
        {405.991644209, 499.706959719, -4.2f},
    };
    int tick = 0;
    for (const Step& step : firstSteps) {
        RunWorldTick(Pilot(++tick));
        EXPECT_NEAR(Head().x, step.headX, 1e-6) << "tick " << tick;
        EXPECT_NEAR(Head().y, step.headY, 1e-6) << "tick " << tick;
        EXPECT_FLOAT_EQ(Head().angle, step.heading) << "tick " << tick;
        for (int i = 1; i < 4; ++i) {
            EXPECT_EQ(snake->blocks[i]->x, 400.0 - 25 * i + 2 * tick) << "tick " << tick;
            EXPECT_EQ(snake->blocks[i]->y, 500.0) << "tick " << tick;
        }
    }

    std::vector<Summary> actual;
    while (tick < kTraceTicks) {
        RunWorldTick(Pilot(++tick));
        ASSERT_EQ(pickups.size(), 3u) << "tick " << tick;
        if (tick % kCheckEvery == 0) {
            actual.push_back(Summarise(tick));
        }
    }
    EXPECT_TRUE(running);

    std::string rows;
    for (const Summary& s : actual) {
        rows += "    " + AsRow(s) + "\n";
    }
    ASSERT_EQ(actual.size(), kGolden.size()) << "recorded rows:\n" << rows;
    for (std::size_t k = 0; k < actual.size(); ++k) {
        const Summary& a = actual[k];
        const Summary& g = kGolden[k];
        SCOPED_TRACE(::testing::Message() << "tick " << g.tick);
        EXPECT_EQ(a.tick, g.tick);
        EXPECT_EQ(a.score, g.score);
        EXPECT_EQ(a.blocks, g.blocks);
        EXPECT_EQ(a.bonuses, g.bonuses);
        EXPECT_EQ(a.explosions, g.explosions);
        EXPECT_EQ(a.comboColor, g.comboColor);
        EXPECT_EQ(a.comboCount, g.comboCount);
        EXPECT_EQ(a.speed, g.speed);
        EXPECT_NEAR(a.headX, g.headX, 1e-5);
        EXPECT_NEAR(a.headY, g.headY, 1e-5);
        EXPECT_NEAR(a.tailX, g.tailX, 1e-5);
        EXPECT_NEAR(a.tailY, g.tailY, 1e-5);
        EXPECT_EQ(a.cuts, g.cuts);
        EXPECT_EQ(a.eats, g.eats);
        EXPECT_EQ(a.runsEnded, g.runsEnded);
    }
    if (HasFailure()) {
        std::printf("This run's rows, for a deliberate change of the rules:\n%s", rows.c_str());
    }
}

}  // namespace
}  // namespace world_test
