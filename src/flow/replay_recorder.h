// Records a game as it is played, for the replay files.
#pragma once

#include <cstdint>

#include "core/keys.h"
#include "flow/replay_format.h"

// Records a game as it is played, one world tick at a time.
//
// How the main loop must feed it, for VerifyReplay to play the same game:
//  - Start(seed) with the very value the world's generator was seeded with before
//  CreateStartingWorld (in
//    SeedRandom, time * rand + rand), before the first world tick.
//  - RecordTick(keys) once for every RunWorldTick, just before it, with the very key state that
//    tick reads (after clear_keybuf). Message screens (start, pause, game over) consume ticks
//    without running the world: those are not recorded. The tick with which a message screen
//    returns is run by the next batch, and recorded there like any other.
//  - Finish(how, score, length) where GameOver is called, before its screen opens, with the score
//    and the snake's length at that moment: GameEnd::kEdge when the snake's screen test calls it
//    (inside the tick just recorded), GameEnd::kEscape when the loop's Escape or close handling
//    does (after the whole batch). The ticks a batch still runs after an edge ending, with
//    `running` false, are not part of the game; once finished, the recorder ignores them.
class ReplayRecorder {
public:
    void Start(std::uint32_t seed);
    // Costs one byte appended to a vector; nothing else.
    void RecordTick(const KeyState& key);
    void Finish(GameEnd how, std::int32_t score, std::int32_t length);

    bool Finished() const { return finished_; }
    // False when the game outlasted kMaxReplayTicks: such a game cannot be kept.
    bool Complete() const { return finished_ && !overflowed_; }
    const Replay& Recording() const { return replay_; }

private:
    Replay replay_;
    bool finished_ = false;
    bool overflowed_ = false;
};
