// What start-up prepares and the main loop uses during one run of the game.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/keys.h"
#include "flow/game.h"
#include "flow/game_files.h"
#include "flow/headless.h"
#include "flow/replay.h"
#include "flow/settings.h"
#include "platform/audio.h"

struct Session {
    GameOptions options;
    GameFiles files;
    std::unique_ptr<SoundBackend> sound;
    // Set for a run without the screen, the sound device and the clock.
    const HeadlessDriver* driver = nullptr;
    // The game being played, as it is played; or, when one is watched, the recorded game.
    ReplayRecorder recorder;
    std::optional<Replay> watched;
    // Set while a watched game is made into a video: no clock, no sound device, a window for the
    // progress, and the world's effect hook is the export's own.
    bool exporting = false;
    // The player's settings as they are to be stored: as read at start-up, with what the player
    // changed during the run. The command line's choices for this run never enter them.
    Settings settings;
    // False for a headless run, and when the settings file's place holds something else.
    bool settingsStorable = false;
};
extern Session session;

// Ticks counted by the timer thread and not yet processed; the only datum shared between threads.
extern std::atomic<std::int32_t> pendingTicks;
// Non-zero: a press of this key has been acted on and the key has not been seen up since.
extern KeyState keyLatch;

// Everything a game holds back to its state at program start: the world (with its generator),
// the keyboard, the drawing kit's flags, the session and the loop's counters and latches.
void ResetGame();
// Reads the game named by session.options.replay into session.watched (nothing to read: nothing
// watched). False, after logging why, when the file is no replay of this game.
bool ReadWatchedGame();
// Opens the screen, reads the data, starts the clock and the sound, seeds the random numbers and
// builds the starting world. False (after reporting why) when the game cannot start.
bool InitGame();
// Stores session.settings when they differ from what the file holds; a failure is reported once a
// run. Called when the player changes a setting, and at shutdown.
void KeepSettings();
// Releases everything InitGame made, whatever state it got to, and shuts the platform down.
void ShutdownGame();
// Logs when the first world tick of the game was due, on the wall clock, given its number on the
// game's clock: with the clock's absolute deadlines every later tick's time follows, which lets a
// recording of the sound be lined up with the game's events. Nothing without the clock.
void NotePlayStart(std::int64_t clockTick);
// The game-over screen and the record: when the snake leaves the field or on Escape.
void GameOver();
// What the game-over screen says, with the best score as read from the record.
std::string GameOverText(std::int32_t best);
