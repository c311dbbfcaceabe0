// The program's life, as main sees it: the options from the command line, and the game itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

struct GameOptions {
    // Given on the command line: full screen or a window for this run only. Unset: as last time.
    std::optional<bool> fullscreen;
    // No sound at all for this run, whatever was chosen last time.
    bool mute = false;
    bool symbols = false;
    std::optional<std::filesystem::path> dataDir;
    // The seed of the world's random numbers; by default it is made from the clock.
    std::optional<std::uint32_t> seed;
    // A recorded game to watch instead of playing one.
    std::optional<std::filesystem::path> replay;
};

// 0 after a game played to its end; 1 when start-up failed (the reason is on stderr and in the
// log); 2 when the replay to watch cannot be read.
int RunGame(const GameOptions& options);
