// Replays: a game kept as its seed and its steering, tick by tick, to be stored, read back and
// checked by running the world again.
//
// The world depends on nothing but the seed of its random numbers (worldRandom) before the starting world is made and,
// on each world tick, the two steering keys; everything else it reads is fixed for a whole game.
// A replay therefore holds exactly those, plus how and when the game ended and the final score and
// length, which running the world again must reproduce.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "world/world.h"

inline constexpr std::string_view kReplayMagic = "beadsnake-replay";
inline constexpr int kReplayFormatVersion = 1;

// Four hours of play at 85 ticks a second. Longer games are not kept: the bound keeps what a file
// can make the reader allocate small (one byte a tick).
inline constexpr std::uint32_t kMaxReplayTicks = 85u * 60 * 60 * 4;
// A replay that changes its steering on every one of kMaxReplayTicks ticks takes about 2.5 MB;
// nothing larger can be a replay.
inline constexpr std::size_t kMaxReplayBytes = std::size_t{4} << 20;

// One tick's steering: which of the two arrow keys were held.
inline constexpr std::uint8_t kSteerLeft = 1;
inline constexpr std::uint8_t kSteerRight = 2;

enum class GameEnd : std::uint8_t {
    kEscape,  // Escape or the window's close button, after the tick batch it was seen in
    kEdge,    // the snake's head left the screen, inside a tick
};

struct Replay {
    std::string gameVersion;
    std::uint32_t seed = 0;
    GameEnd end = GameEnd::kEscape;
    std::int32_t score = 0;   // when the game-over screen opened
    std::int32_t length = 0;  // blocks of the snake, likewise
    // One entry per world tick, kSteerLeft | kSteerRight bits. Its size is the number of ticks
    // the world ran, which is also the tick on which the game ended.
    std::vector<std::uint8_t> steering;

    std::uint32_t TickCount() const { return static_cast<std::uint32_t>(steering.size()); }
};

// The version of this build of the game. A replay from any other version is refused: a change
// to the world, however small, plays the same steering differently.
std::string_view GameVersion();

std::uint8_t SteeringOf(const KeyState& key);
KeyState KeysOf(std::uint8_t steering);

// The text of a replay (docs/replay-format.md). The replay must have at most kMaxReplayTicks ticks.
std::string FormatReplay(const Replay& replay);
// Reads the text of a replay. Anything that is not exactly a replay this build can play is
// refused with a one-line reason in `error`: another format or game version, a truncated, corrupt
// or oversized text. Never allocates more than about kMaxReplayTicks bytes.
bool ParseReplay(std::string_view text, Replay& replay, std::string& error);
// Reads at most kMaxReplayBytes from a regular file and parses them; a reason in `error` on
// failure.
bool ReadReplay(const std::filesystem::path& file, Replay& replay, std::string& error);
// Replaces `file` with the replay's text, crash-safely, as the best-score record is.
bool StoreReplay(const std::filesystem::path& file, const Replay& replay, std::string& error);

// Records a game as it is played, one world tick at a time.
//
// How the main loop must feed it, for VerifyReplay to play the same game:
//  - Start(seed) with the very value the world's generator was seeded with before CreateStartingWorld (in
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
// when it matches, 1 when it differs, 2 when the file cannot be read (the reason on `errors`).
int RunReplayVerify(const std::filesystem::path& file, std::FILE* out, std::FILE* errors = stderr);
