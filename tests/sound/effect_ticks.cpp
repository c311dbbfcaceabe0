// Lists the sound effects a recorded game plays, by running its world again: one line per effect,
//   TICK SLOT SECONDS
// where TICK counts the game's world ticks from 1 and SECONDS is how long after the first world
// tick that tick is due on the game's clock. Several effects of one tick come in the order the
// world asked for them.
//   effect_ticks REPLAY
#include <cstdio>
#include <string>

#include "flow/replay.h"
#include "platform/tick_timer.h"

namespace {

class EffectList : public ReplayObserver {
public:
    void BeforeTick(std::uint32_t tick) override { tick_ = tick; }
    void OnEffect(int slot) override {
        const auto due = TickTimer::Deadline(tick_ - 1);
        std::printf("%u %d %.6f\n", tick_, slot, static_cast<double>(due.count()) * 1e-9);
    }

private:
    std::uint32_t tick_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: effect_ticks REPLAY\n");
        return 2;
    }
    Replay replay;
    std::string error;
    if (!ReadReplay(argv[1], replay, error)) {
        std::fprintf(stderr, "effect_ticks: %s\n", error.c_str());
        return 2;
    }
    EffectList effects;
    const ReplayOutcome outcome = VerifyReplay(replay, &effects);
    // A replay this build plays differently would put the effects at the wrong ticks.
    if (!(outcome == RecordedOutcome(replay))) {
        std::fprintf(stderr, "effect_ticks: %s does not replay as recorded\n", argv[1]);
        return 1;
    }
    return 0;
}
