// The re-run: the world played again on a replay's seed and steering.
#include "flow/replay_rerun.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "flow/replay_file.h"
#include "world/world.h"

namespace {

// The world's effect hook is a plain function pointer, so the verification in progress is
// reached through this.
ReplayObserver* activeObserver = nullptr;

void ForwardEffect(int slot) {
    if (activeObserver != nullptr) {
        activeObserver->OnEffect(slot);
    }
}

std::string EndPhrase(GameEnd end) {
    return end == GameEnd::kEdge ? "ended at the screen edge" : "ended by Escape";
}

std::string Describe(const ReplayOutcome& o) {
    return "score " + std::to_string(o.score) + ", length " + std::to_string(o.length) + ", " +
           std::to_string(o.ticks) + " ticks, " + EndPhrase(o.end);
}

}  // namespace

ReplayOutcome VerifyReplay(const Replay& replay, ReplayObserver* observer) {
    // The reset puts the world on the game's 800 x 600 field, which full screen only scales.
    ResetWorld();
    activeObserver = observer;
    playEffectHook = ForwardEffect;
    worldRandom.Seed(replay.seed);
    CreateStartingWorld();

    // The score and length are the game's as its game-over screen opened: after the part of the
    // tick in which the snake left the field.
    ReplayOutcome outcome;
    std::uint32_t tick = 0;
    bool leftField = false;
    while (tick < replay.TickCount() && !leftField) {
        if (observer != nullptr) {
            observer->BeforeTick(tick + 1);
        }
        leftField = BeginWorldTick(KeysOf(replay.steering[tick]));
        if (leftField) {
            outcome = {GameEnd::kEdge, 0, score, static_cast<std::int32_t>(snake->blocks.size())};
        }
        EndWorldTick();
        ++tick;
        if (observer != nullptr) {
            observer->AfterTick(tick);
        }
    }
    if (!leftField) {
        outcome.end = GameEnd::kEscape;
        outcome.score = score;
        outcome.length = static_cast<std::int32_t>(snake->blocks.size());
    }
    outcome.ticks = tick;

    ResetWorld();
    activeObserver = nullptr;
    return outcome;
}

ReplayOutcome RecordedOutcome(const Replay& replay) {
    return ReplayOutcome{replay.end, replay.TickCount(), replay.score, replay.length};
}

int RunReplayVerify(const std::filesystem::path& file, std::FILE* out, std::FILE* errors) {
    Replay replay;
    std::string error;
    if (!ReadReplay(file, replay, error)) {
        std::fprintf(errors, "beadsnake: %s\n", error.c_str());
        return 2;
    }
    const ReplayOutcome played = VerifyReplay(replay);
    const ReplayOutcome recorded = RecordedOutcome(replay);
    std::fprintf(out, "score %d\nlength %d\nticks %u\nend %s\n", played.score, played.length,
                 played.ticks, std::string(GameEndName(played.end)).c_str());
    const bool matches = played == recorded;
    if (matches) {
        std::fprintf(out, "matches the replay\n");
    } else {
        std::fprintf(out, "differs from the replay, which recorded %s\n",
                     Describe(recorded).c_str());
    }
    // A result nobody can read (a full disk, a closed pipe) is no success.
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        std::fprintf(errors, "beadsnake: cannot write the result of the check: %s\n",
                     std::strerror(errno));
        return 1;
    }
    return matches ? 0 : 1;
}
