// Playing a replay's game again on the world, headless and at full speed, to check it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "flow/replay_format.h"

// What running the world on a replay's seed and steering gave.
struct ReplayOutcome {
    GameEnd end = GameEnd::kEscape;  // kEscape: the steering ran out with the snake on the screen
    std::uint32_t ticks = 0;
    std::int32_t score = 0;
    std::int32_t length = 0;

    bool operator==(const ReplayOutcome&) const = default;
};

// Hears about a verification as it runs; tests use it to see what happened in a game.
class ReplayObserver {
public:
    virtual ~ReplayObserver() = default;
    // Around each world tick; `tick` counts from 1. The world's state is readable in both.
    virtual void BeforeTick(std::uint32_t tick) { (void)tick; }
    virtual void AfterTick(std::uint32_t tick) { (void)tick; }
    // A sound effect the world asked for, during a tick (world.h's slots).
    virtual void OnEffect(int slot) { (void)slot; }
};

// Runs the world as the game did, headless and at full speed: the world's generator seeded with
// the replay's seed, the starting world on the 800 x 600 field, then one world tick per recorded
// tick, stopping when the snake leaves the screen or the steering runs out. The score and length
// are taken when the game ended. Runs on the world's globals, from a reset and back to one: it
// depends on nothing the world held before, and leaves no entity and no hook behind.
ReplayOutcome VerifyReplay(const Replay& replay, ReplayObserver* observer = nullptr);
ReplayOutcome RecordedOutcome(const Replay& replay);

// The command-line check: prints the outcome to `out` and whether it matches the file. Returns 0
// when it matches, 1 when it differs or the result cannot be written, 2 when the file cannot be
// read (the reason on `errors`).
int RunReplayVerify(const std::filesystem::path& file, std::FILE* out, std::FILE* errors = stderr);
