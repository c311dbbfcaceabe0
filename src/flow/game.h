// The program's life: start-up, the tick-driven main loop, message screens, game over, shutdown.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct GameOptions {
    bool fullscreen = true;
    bool mute = false;
    bool symbols = false;
    std::optional<std::filesystem::path> dataDir;
};

// Ticks counted by the timer thread and not yet processed; the only datum shared between threads.
extern std::atomic<std::int32_t> pendingTicks;
// Non-zero: a press of this key has been acted on and the key has not been seen up since.
extern std::array<std::uint8_t, 127> keyLatch;

// 0 after a game played to its end; 1 when start-up failed (the reason is on stderr and in the
// log).
int RunGame(const GameOptions& options);

bool InitGame(int width, int height, bool fullscreen);
void ShutdownGame();
// Waits, redrawing the frozen dimmed scene, until closeKey is pressed anew.
void ShowMessage(const std::string& text, int closeKey);
void GameOver();
