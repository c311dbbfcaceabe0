// Plays short games headless with a scripted pilot and keeps, for each thing the replay test wants
// to see happen, the first seed whose game shows it. Run it again when the game's version changes
// (a replay names the version it was made with) or when a change to the world is meant:
//
//   cmake --build --preset release --target make_replays
//   ./build/release/tests/flow/make_replays tests/replays
//
// Each game is recorded the way the main loop records one (ReplayRecorder fed one tick at a time,
// finished by the snake's game-over hook or by an Escape after the tick batch) and checked with
// VerifyReplay before it is written.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>

#include "flow/replay.h"
#include "game_events.h"
#include "world/world.h"

namespace {

using replay_test::GameEvents;

constexpr int kFieldWidth = 800;
constexpr int kFieldHeight = 600;
constexpr std::uint32_t kTickBudget = 8000;
// Ticks played after the wanted event before the pilot presses Escape, so that the event's
// aftermath (explosions, the new pickup) is part of the game.
constexpr std::uint32_t kAftermath = 40;
constexpr unsigned kFirstSeed = 1000;
constexpr unsigned kSeedsTried = 400;

KeyState Keys(bool left, bool right) {
    KeyState key{};
    key[scancode::kLeft] = left ? 1 : 0;
    key[scancode::kRight] = right ? 1 : 0;
    return key;
}

double HeadingRadians() {
    return snake->blocks[0]->angle * std::numbers::pi / 180;
}

// Left lowers the heading angle and Right raises it; on a y-down screen Right turns clockwise.
KeyState SteerTowards(double tx, double ty) {
    const CBlock& head = *snake->blocks[0];
    const double want = std::atan2(ty - head.y, tx - head.x) * 180 / std::numbers::pi;
    const double diff = std::remainder(want - head.angle, 360.0);
    const double d2 = (tx - head.x) * (tx - head.x) + (ty - head.y) * (ty - head.y);
    // A target inside the turning circle (about 82 px) would be orbited for ever: run on straight
    // until it can be come at again.
    if (d2 < 150.0 * 150.0 && std::abs(diff) > 60.0) {
        return KeyState{};
    }
    return Keys(diff<-3.0, diff> 3.0);
}

// Near an edge and heading towards it: turn whichever way swings off it soonest. Empty when the
// snake is safe.
bool AvoidEdges(KeyState& key) {
    const CBlock& head = *snake->blocks[0];
    constexpr double kMargin = 130;
    const double nx = (head.x < kMargin) - (head.x > kFieldWidth - kMargin);
    const double ny = (head.y < kMargin) - (head.y > kFieldHeight - kMargin);
    if (nx == 0 && ny == 0) {
        return false;
    }
    const double h = HeadingRadians();
    if (std::cos(h) * nx + std::sin(h) * ny >= 0.3) {
        return false;
    }
    const bool clockwise = -std::sin(h) * nx + std::cos(h) * ny > 0;
    key = Keys(!clockwise, clockwise);
    return true;
}

template <typename Want>
bool NearestPickup(Want want, double& tx, double& ty) {
    const CBlock& head = *snake->blocks[0];
    double best = 1e300;
    for (const auto& p : pickups) {
        const double d = (p->x - head.x) * (p->x - head.x) + (p->y - head.y) * (p->y - head.y);
        if (want(*p) && d < best) {
            best = d;
            tx = p->x;
            ty = p->y;
        }
    }
    return best < 1e300;
}

KeyState ChasePickups() {
    double tx = 0, ty = 0;
    NearestPickup([](const CPickup&) { return true; }, tx, ty);
    return SteerTowards(tx, ty);
}

// A game's plan: how to steer on each tick, and when the game has shown what it is kept for.
struct Plan {
    const char* file;
    std::function<KeyState(const GameEvents&)> pilot;
    std::function<bool(const GameEvents&)> done;
    bool endAtEdge = false;
    std::function<void()> reset = [] {};  // the pilot's own state, before each game
};

KeyState Guarded(const std::function<KeyState()>& steer) {
    KeyState key{};
    return AvoidEdges(key) ? key : steer();
}

// Bonuses of `type` are chased when there is one; otherwise pickups, until the snake is at least
// `minLength` long, which the shorten bonus needs to cut anything.
Plan BonusPlan(const char* file, std::int32_t type, std::size_t minLength) {
    return Plan{file,
                [type, minLength](const GameEvents&) {
                    return Guarded([&] {
                        for (const auto& b : bonuses) {
                            if (b->type == type && snake->blocks.size() >= minLength) {
                                return SteerTowards(b->x, b->y);
                            }
                        }
                        return ChasePickups();
                    });
                },
                [type, minLength](const GameEvents& e) {
                    return e.bonusesTaken[static_cast<std::size_t>(type)] > 0 &&
                           (minLength < 10 || e.shortenings > 0);
                }};
}

// Records one game played by `plan` from `seed`. False when the game did not show what it is
// for within the budget, or ended at the edge when it should not have.
bool Play(const Plan& plan, unsigned seed, Replay& result) {
    static ReplayRecorder recorder;
    static GameEvents* events = nullptr;
    GameEvents seen;
    events = &seen;
    plan.reset();
    playEffectHook = [](int slot) { events->OnEffect(slot); };
    DestroyWorld();
    screenW = kFieldWidth;
    screenH = kFieldHeight;
    worldRandom.Seed(seed);
    recorder.Start(seed);
    CreateStartingWorld();
    running = true;

    std::uint32_t doneAt = 0;
    for (std::uint32_t tick = 1; tick <= kTickBudget && running; ++tick) {
        seen.BeforeTick(tick);
        const KeyState key = plan.pilot(seen);
        recorder.RecordTick(key);
        if (BeginWorldTick(key)) {
            recorder.Finish(GameEnd::kEdge, score,
                            static_cast<std::int32_t>(snake->blocks.size()));
        }
        EndWorldTick();
        seen.AfterTick(tick);
        if (doneAt == 0 && plan.done(seen)) {
            doneAt = tick;
        }
        if (running && !plan.endAtEdge && doneAt != 0 && tick >= doneAt + kAftermath) {
            recorder.Finish(GameEnd::kEscape, score,
                            static_cast<std::int32_t>(snake->blocks.size()));
            break;
        }
    }
    const bool ok = recorder.Complete() && doneAt != 0 &&
                    (recorder.Recording().end == GameEnd::kEdge) == plan.endAtEdge;
    DestroyWorld();
    playEffectHook = nullptr;
    if (ok) {
        result = recorder.Recording();
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_replays FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];

    // The bite: grow long enough for the body to close a circle (a full turn is about 515 px of
    // path, some 18 blocks), go to the middle, then circle left.
    constexpr std::size_t kBiteLength = 18;
    bool circling = false;
    Plan bite{"bite.replay",
              [&](const GameEvents&) {
                  if (snake->blocks.size() < kBiteLength) {
                      return Guarded(ChasePickups);
                  }
                  const CBlock& head = *snake->blocks[0];
                  circling = circling || std::hypot(head.x - 400, head.y - 300) < 60;
                  return circling ? Keys(true, false)
                                  : Guarded([] { return SteerTowards(400, 300); });
              },
              [](const GameEvents& e) { return e.bites > 0; }, false, [&] { circling = false; }};

    // Every effect in a short game, for the test that listens to them: the shorten bonus is
    // chased whenever one is out (it sounds the cut even on a short snake), otherwise pickups of
    // the run's colour, so that a run pays (the eat and the run's fanfare in the same tick).
    constexpr std::uint32_t kShortGame = 900;
    std::uint32_t soundTicks = 0;
    Plan sounds{
        "sounds.replay",
        [](const GameEvents&) {
            return Guarded([] {
                for (const auto& b : bonuses) {
                    if (b->type == kShorten) {
                        return SteerTowards(b->x, b->y);
                    }
                }
                double tx = 0, ty = 0;
                if (!NearestPickup([](const CPickup& p) { return p.colorIndex == comboColor; }, tx,
                                   ty)) {
                    NearestPickup([](const CPickup&) { return true; }, tx, ty);
                }
                return SteerTowards(tx, ty);
            });
        },
        [&](const GameEvents& e) {
            return ++soundTicks <= kShortGame && e.bonusesTaken[kShorten] > 0 && e.runsPaid > 0;
        },
        false, [&] { soundTicks = 0; }};

    const Plan plans[] = {
        // Runs: the pickup of the run's colour is preferred, so runs grow; a long one must pay.
        Plan{"runs.replay",
             [](const GameEvents&) {
                 return Guarded([] {
                     double tx = 0, ty = 0;
                     if (!NearestPickup([](const CPickup& p) { return p.colorIndex == comboColor; },
                                        tx, ty)) {
                         NearestPickup([](const CPickup&) { return true; }, tx, ty);
                     }
                     return SteerTowards(tx, ty);
                 });
             },
             [](const GameEvents& e) { return e.longestRunPaid >= 3; }},
        bite,
        BonusPlan("speed_up.replay", 0, 0),
        BonusPlan("slow_down.replay", 1, 0),
        BonusPlan("shorten.replay", 2, 10),
        // The edge: eat three pickups, then run straight off the screen.
        Plan{"edge.replay",
             [](const GameEvents& e) {
                 return e.pickupsEaten < 3 ? Guarded(ChasePickups) : KeyState{};
             },
             [](const GameEvents& e) { return e.pickupsEaten >= 3; }, true},
        sounds,
    };

    int failures = 0;
    for (const Plan& plan : plans) {
        Replay replay;
        unsigned seed = kFirstSeed;
        while (seed < kFirstSeed + kSeedsTried && !Play(plan, seed, replay)) {
            ++seed;
        }
        if (seed == kFirstSeed + kSeedsTried) {
            std::fprintf(stderr, "%s: no seed gave the game wanted\n", plan.file);
            ++failures;
            continue;
        }
        if (VerifyReplay(replay) != RecordedOutcome(replay)) {
            std::fprintf(stderr, "%s: the recording does not play back the same\n", plan.file);
            ++failures;
            continue;
        }
        std::string error;
        if (!StoreReplay(folder / plan.file, replay, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            ++failures;
            continue;
        }
        std::printf("%-18s seed %u, %u ticks, score %d, length %d, %s\n", plan.file, seed,
                    replay.TickCount(), replay.score, replay.length,
                    replay.end == GameEnd::kEdge ? "edge" : "escape");
    }
    return failures == 0 ? 0 : 1;
}
