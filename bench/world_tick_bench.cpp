// One full world tick for snakes of 4, 100 and 1000 blocks, with 3 pickups, 2 bonuses and 20
// explosions on the field.
//
// The body is laid out as a spiral with the head at its inner end, every block 26.5 px behind
// the one ahead and facing it, so that (as in a snake that is turning) most followers re-aim in
// the tick. Pickups and bonuses lie out of reach, so nothing is eaten, collected or cut and the
// tick does the same work every time. The world is put back before each iteration, outside the
// timed part.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <tuple>
#include <utility>
#include <vector>

#include "world/world.h"

namespace {

constexpr double kGap = 26.5;
constexpr double kArmSpacing = 60.0;  // between turns of the spiral, well clear of a 25 px bite

void BuildWorld(int length) {
    ResetWorld();

    snake = std::make_unique<CSnake>(0.0, 0.0, 2.0);
    snake->blocks.clear();
    // Archimedean spiral r = b * theta around the middle of the screen, walked in small steps.
    const double b = kArmSpacing / (2 * std::numbers::pi);
    double theta = 2 * std::numbers::pi;
    auto at = [&](double t) {
        return std::pair{400.0 + b * t * std::cos(t), 300.0 + b * t * std::sin(t)};
    };
    auto [px, py] = at(theta);
    for (int i = 0; i < length; ++i) {
        if (i > 0) {
            // Advance along the spiral until the chord to the previous block is kGap.
            auto [x, y] = at(theta);
            while (std::hypot(x - px, y - py) < kGap) {
                theta += 0.001;
                std::tie(x, y) = at(theta);
            }
            const float facing = static_cast<float>(std::atan2(py - y, px - x));
            const std::int32_t c = i % 6;
            snake->blocks.push_back(std::make_unique<CBlock>(x, y, 25.0, facing, palette[c], c));
            px = x;
            py = y;
        } else {
            snake->blocks.push_back(std::make_unique<CBlock>(px, py, 25.0, 0.0f, palette[0], 0));
        }
    }
    // The head carries on inwards, away from the body.
    if (length > 1) {
        const CBlock& neck = *snake->blocks[1];
        CBlock& head = *snake->blocks[0];
        head.angle = static_cast<float>(std::atan2(head.y - neck.y, head.x - neck.x) * 180 /
                                        std::numbers::pi);
    }

    for (auto [x, y] : {std::pair{50.0, 50.0}, {750.0, 50.0}, {750.0, 550.0}}) {
        pickups.push_back(std::make_unique<CPickup>(x, y, 15.0, palette[1], 1, 100));
    }
    bonuses.push_back(std::make_unique<CBonus>(0, 100, 500, 1.0, 32.0, 0.01));
    bonuses.push_back(std::make_unique<CBonus>(2, 700, 300, 1.0, 32.0, 0.01));
    for (int i = 0; i < 20; ++i) {
        SpawnExplosion(60.0 + 30 * i, 80.0, 100.0, 1.5, palette[i % 6]);
    }
    score = 0;
    comboColor = 0;
    comboCount = 1;
    bonusCounter = 0;
    bonusInterval = 1'000'000;  // no new bonus while measuring
}

// Copies of every record the tick changes, to put back before the next iteration.
struct Snapshot {
    std::vector<CBlock> blocks;
    std::vector<CBonus> bonuses;
    std::vector<CExplosion> explosions;
    double speed;
};

Snapshot Take() {
    Snapshot s{{}, {}, {}, snake->speed};
    for (const auto& b : snake->blocks) {
        s.blocks.push_back(*b);
    }
    for (const auto& b : bonuses) {
        s.bonuses.push_back(*b);
    }
    for (const auto& e : explosions) {
        s.explosions.push_back(*e);
    }
    return s;
}

bool Restore(const Snapshot& s) {
    if (snake->blocks.size() != s.blocks.size() || bonuses.size() != s.bonuses.size() ||
        explosions.size() != s.explosions.size() || pickups.size() != 3) {
        return false;
    }
    for (std::size_t i = 0; i < s.blocks.size(); ++i) {
        *snake->blocks[i] = s.blocks[i];
    }
    for (std::size_t i = 0; i < s.bonuses.size(); ++i) {
        *bonuses[i] = s.bonuses[i];
    }
    for (std::size_t i = 0; i < s.explosions.size(); ++i) {
        *explosions[i] = s.explosions[i];
    }
    snake->speed = s.speed;
    bonusCounter = 0;
    bonusInterval = 1'000'000;
    running = true;
    return true;
}

void BM_WorldTick(benchmark::State& state) {
    const int length = static_cast<int>(state.range(0));
    BuildWorld(length);
    const Snapshot start = Take();
    const KeyState noKeys{};
    // One tick up front to show how much of the body re-aims, which is the expensive path.
    RunWorldTick(noKeys);
    int reaimed = 0;
    for (std::size_t i = 1; i < start.blocks.size(); ++i) {
        reaimed += snake->blocks[i]->angle != start.blocks[i].angle;
    }
    for (auto _ : state) {
        if (!Restore(start)) {
            state.SkipWithError("the tick changed the world's shape");
            break;
        }
        const auto t0 = std::chrono::steady_clock::now();
        RunWorldTick(noKeys);
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.SetComplexityN(length);
    state.counters["reaimed"] = reaimed;
    DestroyWorld();
}
BENCHMARK(BM_WorldTick)->Arg(4)->Arg(100)->Arg(1000)->UseManualTime()->Complexity(benchmark::oN);

}  // namespace
