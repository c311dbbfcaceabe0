// The text of a replay: a game kept as its seed and its steering, tick by tick
// (docs/replay-format.md).
//
// The world depends on nothing but the seed of its random numbers (worldRandom) before the starting
// world is made and, on each world tick, the two steering keys; everything else it reads is fixed
// for a whole game. A replay therefore holds exactly those, plus how and when the game ended and
// the final score and length, which running the world again must reproduce.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/keys.h"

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

// "edge" or "escape", as the text and the command-line check write it.
std::string_view GameEndName(GameEnd end);

std::uint8_t SteeringOf(const KeyState& key);
KeyState KeysOf(std::uint8_t steering);

// The text of a replay (docs/replay-format.md). The replay must have at most kMaxReplayTicks ticks.
std::string FormatReplay(const Replay& replay);
// Reads the text of a replay. Anything that is not exactly a replay this build can play is
// refused with a one-line reason in `error`: another format or game version, a truncated, corrupt
// or oversized text. Never allocates more than about kMaxReplayTicks bytes.
bool ParseReplay(std::string_view text, Replay& replay, std::string& error);
