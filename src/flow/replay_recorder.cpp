// The recorder: one byte of steering a tick, until the game ends.
#include "flow/replay_recorder.h"

void ReplayRecorder::Start(std::uint32_t seed) {
    replay_ = Replay{};
    replay_.gameVersion = GameVersion();
    replay_.seed = seed;
    // Ten minutes of play without a reallocation.
    replay_.steering.reserve(85 * 60 * 10);
    finished_ = false;
    overflowed_ = false;
}

void ReplayRecorder::RecordTick(const KeyState& key) {
    if (finished_) {
        return;
    }
    if (replay_.steering.size() >= kMaxReplayTicks) {
        overflowed_ = true;
        return;
    }
    replay_.steering.push_back(SteeringOf(key));
}

void ReplayRecorder::Finish(GameEnd how, std::int32_t score, std::int32_t length) {
    if (finished_) {
        return;
    }
    replay_.end = how;
    replay_.score = score;
    replay_.length = length;
    finished_ = true;
}
