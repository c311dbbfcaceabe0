// Long randomised games with the world's invariants checked after every tick.
//
// Usage: world_soak [--seeds N] [--ticks T] [--first-seed S]
// Plays N games (rand seeds S, S+1, ...) of T ticks each under random steering, wrapping the
// snake back onto the screen whenever its head leaves it so that a game never ends early. Exits
// non-zero at the first broken invariant, naming the seed and the tick.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "world/world.h"

namespace {

// Defaults when a flag is absent: 20 games of 50 000 ticks from seed 1.
struct Options {
    int seeds = 20;
    int ticks = 50'000;
    unsigned firstSeed = 1;
};

// Accepts only the three flags, each followed by its value; an unknown flag, or a flag in last
// place with no value after it, fails. Values go through atoi and strtoul, so non-numeric text
// reads as 0, and a zero or negative count of seeds or ticks is rejected at the end.
bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--seeds") == 0 && hasValue) {
            options.seeds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--ticks") == 0 && hasValue) {
            options.ticks = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--first-seed") == 0 && hasValue) {
            options.firstSeed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            return false;
        }
    }
    return options.seeds > 0 && options.ticks > 0;
}

// Totals over all games, printed by main; every field but longest is a running sum.
struct Counts {
    long long ticks = 0;
    long long cuts = 0;
    long long eats = 0;
    long long runsEnded = 0;
    long long wraps = 0;
    long long bonusesSpawned = 0;
    std::size_t longest = 0;
};

Counts counts;
// Effects started during the current tick, indexed by effect slot; slot 0 is never counted.
// PlayGame zeroes it before each tick and reads it after.
int effectsThisTick[4] = {};

// Installed as the world's effect hook; slots outside 1..3 are ignored.
void CountEffect(int slot) {
    if (slot >= 1 && slot <= 3) {
        ++effectsThisTick[slot];
    }
}

// Only the two turning keys are ever set; every other key stays zero.
KeyState Keys(bool left, bool right) {
    KeyState key{};
    key[scancode::kLeft] = left ? 1 : 0;
    key[scancode::kRight] = right ? 1 : 0;
    return key;
}

// Random steering in stretches: nothing, left, right, both, or a stretch of chasing the nearest
// pickup so that the snake grows long enough to bite itself and to be shortened.
class Steering {
public:
    explicit Steering(unsigned seed) : rng_(seed) {}

    // Each stretch lasts 1 to 80 ticks and picks one of six modes; modes 4 and 5 both chase, so
    // about a third of stretches steer towards a pickup.
    KeyState Next() {
        if (left_ == 0) {
            left_ = std::uniform_int_distribution<int>(1, 80)(rng_);
            mode_ = std::uniform_int_distribution<int>(0, 5)(rng_);
        }
        --left_;
        switch (mode_) {
            case 0:
                return Keys(false, false);
            case 1:
                return Keys(true, false);
            case 2:
                return Keys(false, true);
            case 3:
                return Keys(true, true);
            default:
                return Chase();
        }
    }

private:
    // Steers towards the nearest pickup by squared distance. With no pickups the target stays at
    // the head, atan2 gives 0 and the snake turns towards angle 0. The wanted heading is in
    // degrees and remainder folds the difference into -180..180: wanted 90 with heading 100 gives
    // -10, which presses left. Within 3 degrees neither key is pressed, so the snake does not
    // jitter.
    static KeyState Chase() {
        const CBlock& head = *snake->blocks[0];
        double tx = head.x, ty = head.y, best = 1e300;
        for (const auto& p : pickups) {
            const double d = (p->x - head.x) * (p->x - head.x) + (p->y - head.y) * (p->y - head.y);
            if (d < best) {
                best = d;
                tx = p->x;
                ty = p->y;
            }
        }
        const double want = std::atan2(ty - head.y, tx - head.x) * 180 / std::numbers::pi;
        const double diff = std::remainder(want - head.angle, 360.0);
        return Keys(diff<-3.0, diff> 3.0);
    }

    std::mt19937 rng_;
    int left_ = 0;
    int mode_ = 0;
};

// The test's stand-in for game over: the whole snake is shifted by a screen width or height so
// that the head is back on the screen, and the game goes on.
void WrapSnake() {
    // Each axis shifts only when the head is off that side: a head at x = -3 gives dx = 800 and
    // lands at 797, while a head on the screen gives 0.
    const CBlock& head = *snake->blocks[0];
    const double dx = head.x < 0 ? screenW : (head.x > screenW ? -screenW : 0);
    const double dy = head.y < 0 ? screenH : (head.y > screenH ? -screenH : 0);
    for (auto& b : snake->blocks) {
        b->x += dx;
        b->y += dy;
    }
    // Sets again the run flag the world cleared, so the next tick proceeds.
    running = true;
    ++counts.wraps;
}

template <typename T>
bool AnyNull(const std::vector<std::unique_ptr<T>>& list) {
    for (const auto& entry : list) {
        if (!entry) {
            return true;
        }
    }
    return false;
}

// Returns what is wrong with the world after a tick, or an empty string.
std::string CheckWorld(const std::vector<std::pair<double, double>>& before) {
    const double headX = before[0].first;
    const double headY = before[0].second;
    if (!snake) {
        return "the snake is gone";
    }
    const auto& blocks = snake->blocks;
    if (blocks.size() < 2) {
        return "fewer than two blocks";
    }
    if (AnyNull(blocks) || AnyNull(pickups) || AnyNull(bonuses) || AnyNull(explosions)) {
        return "a null entry left in a list";
    }
    if (pickups.size() != 3) {
        return "pickups: " + std::to_string(pickups.size()) + " instead of 3";
    }
    const double speed = snake->speed;
    if (!(speed >= 2.0 && speed <= 4.0)) {
        return "moved at speed " + std::to_string(speed);
    }
    // Only two exact states pass: normal (speed 2, turn rate 1.4) and fast (speed 4, turn rate 3).
    // The comparisons are exact, so the world must assign these values rather than compute them.
    const bool normal = speed == 2.0 && snake->turnRate == 1.4;
    const bool fast = speed == 4.0 && snake->turnRate == 3.0;
    if (!normal && !fast) {
        return "speed " + std::to_string(speed) + " with turn rate " +
               std::to_string(snake->turnRate);
    }
    // The head must have moved exactly one speed-length step, to within 1e-9.
    const double moved = std::hypot(blocks[0]->x - headX, blocks[0]->y - headY);
    if (std::abs(moved - speed) > 1e-9) {
        return "the head moved " + std::to_string(moved) + " at speed " + std::to_string(speed);
    }
    // With nothing cut off this tick, every block that was there before has moved one step.
    if (effectsThisTick[kCutSound] == 0) {
        // Only blocks present before the tick are compared, so a block added this tick is not
        // checked; after a cut the indices shift, which is why the check is skipped then.
        for (std::size_t i = 1; i < before.size(); ++i) {
            const double step =
                std::hypot(blocks[i]->x - before[i].first, blocks[i]->y - before[i].second);
            if (std::abs(step - speed) > 1e-9) {
                return "block " + std::to_string(i) + " moved " + std::to_string(step);
            }
        }
    }
    for (const auto& b : blocks) {
        if (b->radius != 25.0 || b->colorIndex < 0 || b->colorIndex > 5 ||
            !(b->color == palette[b->colorIndex])) {
            return "a block with radius " + std::to_string(b->radius) + ", colour " +
                   std::to_string(b->colorIndex);
        }
    }
    for (const auto& p : pickups) {
        // Pickups keep a 50-pixel margin inside the 800 x 600 screen, and their points follow the
        // colour: colour 2 is worth 2 * 50 + 50 = 150.
        if (p->x < 50 || p->x > 749 || p->y < 50 || p->y > 549 || p->radius != 15.0 ||
            p->points != p->colorIndex * 50 + 50 || !(p->color == palette[p->colorIndex])) {
            return "a malformed pickup";
        }
    }
    for (const auto& b : bonuses) {
        if (b->type < 0 || b->type > 2 || b->age > b->lifetime || b->x < 50 || b->x > 749 ||
            b->y < 50 || b->y > 549 || b->size < 25.5 || b->size > 32.0) {
            return "a malformed or expired bonus";
        }
    }
    for (const auto& e : explosions) {
        // The colour's alpha must equal the explosion's alpha converted to float, exactly.
        if (!(e->alpha > 0.0 && e->alpha <= 0.5) || e->color.a != static_cast<float>(e->alpha)) {
            return "an explosion with alpha " + std::to_string(e->alpha);
        }
    }
    if (comboCount < 1 || comboColor < 0 || comboColor > 5) {
        return "run (" + std::to_string(comboColor) + ", " + std::to_string(comboCount) + ")";
    }
    return {};
}

// Resets the world, seeds the world's random source and the steering with the same seed so that a
// failing seed replays the same game, and plays `ticks` ticks. Returns false at the first broken
// invariant after printing it.
bool PlayGame(unsigned seed, int ticks) {
    DestroyWorld();
    // Set before CreateStartingWorld, which runs with these sizes in place.
    screenW = 800;
    screenH = 600;
    worldRandom.Seed(seed);
    CreateStartingWorld();
    running = true;
    Steering steering(seed);
    std::vector<std::pair<double, double>> before;
    for (int tick = 1; tick <= ticks; ++tick) {
        before.clear();
        for (const auto& b : snake->blocks) {
            before.emplace_back(b->x, b->y);
        }
        // Read before the tick: counts the tick when the bonus counter is about to reach its
        // interval, a prediction of a spawn rather than an observed one.
        const bool spawnDue = bonusCounter + 1 >= bonusInterval;
        // Cleared here because CountEffect increments it during RunWorldTick.
        std::memset(effectsThisTick, 0, sizeof effectsThisTick);

        RunWorldTick(steering.Next());

        const std::string problem = CheckWorld(before);
        if (!problem.empty()) {
            std::fprintf(stderr, "seed %u, tick %d: %s\n", seed, tick, problem.c_str());
            return false;
        }
        counts.cuts += effectsThisTick[kCutSound];
        counts.eats += effectsThisTick[kEatSound];
        counts.runsEnded += effectsThisTick[kRunEndedSound];
        counts.bonusesSpawned += spawnDue;
        counts.longest = std::max(counts.longest, snake->blocks.size());
        ++counts.ticks;
        // Wrapping after the check and before the next snapshot keeps the screen-width jump out of
        // the next tick's head-movement check.
        if (!running) {
            WrapSnake();
        }
    }
    return true;
}

}  // namespace

// Exit status is 2 for bad arguments, 1 for a broken invariant and 0 otherwise; the totals are
// printed in both of the last two cases.
int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--seeds N] [--ticks T] [--first-seed S]\n", argv[0]);
        return 2;
    }
    // Hooked before any game so that every effect is counted.
    playEffectHook = CountEffect;
    const auto start = std::chrono::steady_clock::now();
    bool ok = true;
    // Stops at the first failing game; later seeds are not played.
    for (int i = 0; i < options.seeds && ok; ++i) {
        ok = PlayGame(options.firstSeed + static_cast<unsigned>(i), options.ticks);
    }
    DestroyWorld();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "%lld ticks in %.1f s over %d seeds: %lld pickups eaten, %lld cut sounds, %lld runs "
        "ended with the fanfare, %lld bonuses spawned, %lld wraps, longest snake %zu blocks\n",
        counts.ticks, seconds, options.seeds, counts.eats, counts.cuts, counts.runsEnded,
        counts.bonusesSpawned, counts.wraps, counts.longest);
    if (!ok) {
        std::printf("FAILED\n");
        return 1;
    }
    return 0;
}
