// libFuzzer target for the replay reader: any bytes must be refused with a reason or read into a
// replay that writes back to the same replay, within the tick bound; small games are also played.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "flow/replay.h"

namespace {

// Playing every accepted replay would spend the run in the world; short games still reach it.
constexpr std::uint32_t kMaxTicksPlayed = 3000;

[[noreturn]] void Fault() {
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Replay replay;
    std::string error;
    if (!ParseReplay(text, replay, error)) {
        if (error.empty()) {
            Fault();
        }
        return 0;
    }
    if (replay.TickCount() > kMaxReplayTicks || replay.length < 1 ||
        replay.gameVersion != GameVersion()) {
        Fault();
    }
    // The reader accepts only what the writer could have written, up to how runs are split and
    // lines wrapped: writing it out again must give a text that reads back the same.
    const std::string again = FormatReplay(replay);
    Replay back;
    if (!ParseReplay(again, back, error) || back.seed != replay.seed || back.end != replay.end ||
        back.score != replay.score || back.length != replay.length ||
        back.steering != replay.steering || FormatReplay(back) != again) {
        Fault();
    }
    if (replay.TickCount() <= kMaxTicksPlayed) {
        const ReplayOutcome outcome = VerifyReplay(replay);
        if (outcome.ticks > replay.TickCount() || outcome.length < 1) {
            Fault();
        }
    }
    return 0;
}
