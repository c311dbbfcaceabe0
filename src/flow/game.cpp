// The main loop, the message screens, game over and the record.
#include "flow/game.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "core/file_names.h"
#include "flow/high_score.h"
#include "flow/key_latch.h"
#include "flow/session.h"
#include "flow/sound_track.h"
#include "platform/draw_kit.h"
#include "platform/keyboard.h"
#include "platform/log.h"
#include "platform/regular_file.h"
#include "platform/screen.h"
#include "presentation/scene.h"
#include "presentation/to_string.h"
#include "world/world.h"

Session session;
std::atomic<std::int32_t> pendingTicks{0};
KeyState keyLatch{};

namespace {

// A quarter of a second of ticks at 1193181 / 14037 a second. A short hiccup is caught up at once;
// a longer stall (the process stopped, a debugger, a suspended machine) is not played back in one
// burst the player cannot react to: it pauses the game instead.
constexpr int kMaxCatchUpTicks = 21;
// A switch of screens is done in steps: the request, the window manager's answer, the first
// frames drawn at the new size (slow under a software renderer, with buffers made anew). A second
// holds them all, measured at 0.2 to 0.5 s under mutter with a software renderer.
constexpr double kScreenChangeSeconds = 1.0;
const std::string kPauseText = "Press P to resume";
const std::string kNoBestGameText =
    "No best game yet: set a record,\nand it is kept to watch here.\n\nPress ESC to close";

// The control keys pressed at any tick of the batch just processed: a tap inside a slow frame of
// several ticks still counts.
struct ControlPresses {
    bool escape = false;
    bool pause = false;
};
ControlPresses controlPresses;
// Set when Escape or the close button ends the game, for the game's recording.
bool endedByEscape = false;
// The clock's ticks used up so far, processed or dropped: the next one is the clock's tick
// ticksTaken + 1.
std::int64_t ticksTaken = 0;

// ---- Waiting and window events ----------------------------------------------------------------

// Frames between two ticks would be identical, so the game sleeps until the next one.
void WaitForTick() {
    if (pendingTicks.load() > 0) {
        return;
    }
    if (session.driver != nullptr) {
        pendingTicks += session.driver->wait();
        return;
    }
    pendingTicks.wait(0);
}

// F11 and Alt+Enter switch between full screen and a window; that Enter is not a game key.
bool IsWindowSwitchKey(int code, bool alt) {
    return code == scancode::kF11 || (code == scancode::kEnter && alt);
}

void HandleMute() {
    int presses = 0;
    for (const keyboard::Press& press : keyboard::Presses()) {
        presses += press.code == scancode::kM ? 1 : 0;
    }
    if (presses % 2 == 1 && session.sound) {
        session.sound->SetMuted(!session.sound->Muted());
        gamelog::Info(session.sound->Muted() ? "sound muted" : "sound on");
        session.settings.muted = session.sound->Muted();
        KeepSettings();
    }
}

void HandleWindowSwitch() {
    for (const keyboard::Press& press : keyboard::Presses()) {
        if (IsWindowSwitchKey(press.code, press.alt)) {
            screen::ToggleFullscreen();
            session.settings.fullscreen = screen::IsFullscreen();
            KeepSettings();
        }
    }
}

// Window events are read once per wake-up; the keys they bring wait for the next tick.
void HandleEvents() {
    screen::PumpEvents();
    HandleWindowSwitch();
    HandleMute();
    if (session.sound) {
        session.sound->CheckDevice();
    }
    keyboard::ForgetPresses();
}

// ---- Ticks ------------------------------------------------------------------------------------

// One tick taken from the clock: the keys as of this tick go to step, and the tick is used up
// unless step returns false, which leaves it pending for the main loop to process.
template <typename Step>
bool ConsumeTick(Step step) {
    keyboard::ClearKeybuf();
    if (!step(keyboard::Keys())) {
        return false;
    }
    pendingTicks.fetch_sub(1);
    ++ticksTaken;
    return true;
}

// True once a watched game has run all its recorded ticks.
bool WatchedGameOver() {
    return session.watched &&
           session.recorder.Recording().TickCount() >= session.watched->TickCount();
}

// The keys the world reads this tick: the player's own, or a watched game's steering.
KeyState WorldKeys(const KeyState& key) {
    if (!session.watched) {
        return key;
    }
    KeyState steered = key;
    const KeyState recorded =
        KeysOf(session.watched->steering[session.recorder.Recording().TickCount()]);
    steered[scancode::kLeft] = recorded[scancode::kLeft];
    steered[scancode::kRight] = recorded[scancode::kRight];
    return steered;
}

void NoteWorldTickRan() {
    if (session.driver != nullptr && session.driver->worldTickRan) {
        pendingTicks += session.driver->worldTickRan();
    }
}

// Each tick's keys also go through the control keys' latches, so that no press is missed; once
// the world has ended the game, its game-over screen has dealt with them. Ticks that keep arriving
// while the batch runs count against the catch-up limit too: false when the batch was cut there
// with ticks still pending.
bool ProcessTicks() {
    controlPresses = {};
    int processed = 0;
    while (pendingTicks.load() > 0) {
        if (processed == kMaxCatchUpTicks) {
            return false;
        }
        ++processed;
        ConsumeTick([](const KeyState& key) {
            if (WatchedGameOver()) {
                return true;  // the recording has run out: the world stands still
            }
            const KeyState worldKey = WorldKeys(key);
            if (session.recorder.Recording().TickCount() == 0) {
                NotePlayStart(ticksTaken + 1);
            }
            session.recorder.RecordTick(worldKey);
            if (BeginWorldTick(worldKey)) {
                GameOver();
            }
            EndWorldTick();
            NoteWorldTickRan();
            if (running) {
                controlPresses.escape |= ControlKeyPressed(key, keyLatch, scancode::kEscape);
                controlPresses.pause |= ControlKeyPressed(key, keyLatch, scancode::kP);
            }
            return true;
        });
    }
    return true;
}

// ---- Message screens --------------------------------------------------------------------------

void ShowMessageFrame(const std::string& text) {
    DrawMessageFrame(text);
    if (session.driver != nullptr && session.driver->messageFrame) {
        session.driver->messageFrame(text);
    }
}

// Waits until closeKey is pressed anew, testing it once per tick. The tick that sees the press is
// left pending: the main loop's next batch processes it. The frozen dimmed scene is drawn when the
// screen opens and then only when the window has lost its picture: a still screen costs next to
// nothing, which matters most for a game paused in the background.
void ShowMessage(const std::string& text, int closeKey) {
    bool shown = false;
    for (;;) {
        if (screen::CloseRequested()) {
            return;
        }
        if (pendingTicks.load() >= 1) {
            const bool closes = !ConsumeTick([closeKey](const KeyState& key) {
                return !MessageScreenTick(key, keyLatch, closeKey);
            });
            if (closes) {
                return;
            }
        } else {
            const bool stale = screen::TakeRedrawNeeded();
            if (!shown || stale) {
                ShowMessageFrame(text);
                shown = true;
            }
            WaitForTick();
            HandleEvents();
            // A message screen already holds the game still: switching away here must not pause
            // the play that follows it.
            (void)screen::TakeFocusLost();
        }
    }
}

// ---- Control keys -----------------------------------------------------------------------------

// The close button and SIGTERM end the game the way Escape does, so the record is kept.
// Escape's latch is cleared when the key is seen up, as P's is: otherwise an Escape still held
// when a message screen closed would stay latched and the key would stop working in play.
void HandleEscape() {
    // A watched game ends where its player pressed Escape.
    if (running && (controlPresses.escape || screen::CloseRequested() || WatchedGameOver())) {
        keyLatch[scancode::kEscape] = 1;
        running = false;
        endedByEscape = true;
        GameOver();
    }
}

void HandlePause() {
    if (controlPresses.pause && running) {
        ShowMessage(kPauseText, scancode::kP);
    }
    // Switching away from the window never costs the game.
    if (screen::TakeFocusLost() && running) {
        keyLatch[scancode::kP] = 1;
        ShowMessage(kPauseText, scancode::kP);
    }
}

// The ticks of a stall are dropped, and the game waits on the pause screen as after a focus loss.
// While the screen changes the world simply waits instead: the player asked for the change and
// plays on once it is done. True when the game paused.
bool PauseForStall(bool insideBatch) {
    const std::int32_t pending = pendingTicks.load();
    pendingTicks.fetch_sub(pending);
    ticksTaken += pending;
    if (screen::SecondsSinceChange() < kScreenChangeSeconds) {
        gamelog::Info(ToString(pending) + " ticks passed while the screen changed");
        return false;
    }
    gamelog::Info(insideBatch ? "a stall inside a tick batch: " + ToString(pending) +
                                    " ticks beyond its " + ToString(kMaxCatchUpTicks) + ": paused"
                              : "a stall of " + ToString(pending) + " ticks: paused");
    keyLatch[scancode::kP] = 1;
    ShowMessage(kPauseText, scancode::kP);
    return true;
}

void HandleStall() {
    if (pendingTicks.load() > kMaxCatchUpTicks && running) {
        PauseForStall(false);
    }
}

// ---- The loop ---------------------------------------------------------------------------------

void RunIteration() {
    HandleStall();
    const bool wholeBatch = ProcessTicks();
    HandleEscape();
    // A batch cut at the limit is a stall that began while it ran; its pause stands for a P
    // pressed in the same batch.
    if (!wholeBatch && running && PauseForStall(true)) {
        controlPresses.pause = false;
    }
    HandlePause();
    DrawGameFrame();
}

// --replay-best watches the game kept beside the record; false when there is none yet.
bool FindBestGame(const GameFiles& files) {
    if (!session.options.replayBest) {
        return true;
    }
    const std::filesystem::path best = files.highScore.parent_path() / filename::kBestReplay;
    std::error_code ec;
    if (!std::filesystem::exists(best, ec)) {
        return false;
    }
    session.options.replay = best;
    return true;
}

int Finish(int status) {
    ShutdownGame();
    gamelog::Close();
    if (SoundLeftBehind()) {
        EndProcess(status);
    }
    return status;
}

int Run(const GameOptions& options, const HeadlessDriver* driver) {
    ResetGame();
    session.options = options;
    session.driver = driver;
    session.files = LocateGameFiles(options.dataDir);
    const bool bestGameFound = FindBestGame(session.files);
    if (!ReadWatchedGame()) {
        return 2;
    }
    CreateStateFolder(session.files);
    keyboard::SetCommandKeys(IsWindowSwitchKey);
    gamelog::Open(session.files.log);
    if (!InitGame()) {
        return Finish(1);
    }
    // Asked from the desktop before any record was set: the window says so, and closes.
    if (!bestGameFound) {
        running = false;
        ShowMessage(kNoBestGameText, scancode::kEscape);
        return Finish(0);
    }
    session.sound->PlayMusic(kMusicVolume);
    ShowMessage("Press ENTER to start", scancode::kEnter);
    // Closed on the start screen (the close button, a logout, SIGTERM): the game was never played,
    // so not one tick of it runs and nothing of it is kept.
    if (screen::CloseRequested()) {
        running = false;
    }
    while (running) {
        RunIteration();
        if (running) {
            WaitForTick();
            HandleEvents();
        }
    }
    return Finish(0);
}

void StoreGame(const std::filesystem::path& file) {
    std::string error;
    if (!StoreReplay(file, session.recorder.Recording(), error)) {
        gamelog::Warning("the game's replay was not kept in " + PrintablePath(file) + ": " + error);
    }
}

// Stored before the game-over screen opens: a logout or a lost display while it is up keeps the
// record and the game's replay. A record that exists but cannot be read may hold more than this
// score, so it is left as it is; another copy of the game may have stored a better one since it
// was read, so the store compares again. A watched game keeps nothing.
void KeepGame(const BestScoreRecord& record) {
    session.recorder.Finish(endedByEscape ? GameEnd::kEscape : GameEnd::kEdge, score,
                            snake ? static_cast<std::int32_t>(snake->blocks.size()) : 0);
    const std::filesystem::path folder = session.files.highScore.parent_path();
    if (session.recorder.Complete()) {
        StoreGame(folder / filename::kLastReplay);
    }
    if (record.state == RecordState::kUnreadable) {
        gamelog::Error("the best score cannot be read and is left as it is: " + record.error);
        return;
    }
    if (score <= record.best) {
        return;
    }
    const StoreResult stored = StoreBestScoreIfBetter(session.files.highScore, score);
    if (stored.outcome == StoreOutcome::kUnreadable) {
        gamelog::Error("the best score cannot be read and is left as it is: " + stored.error);
    } else if (stored.outcome == StoreOutcome::kFailed) {
        gamelog::Error("the new best score " + ToString(score) +
                       " could not be stored: " + stored.error);
    } else if (stored.outcome == StoreOutcome::kStored && session.recorder.Complete()) {
        StoreGame(folder / filename::kBestReplay);
    }
}

}  // namespace

// A game to watch is read before anything else opens: a file that is no replay of this game
// ends the program with a message, and nothing else happens.
bool ReadWatchedGame() {
    session.watched.reset();
    if (!session.options.replay) {
        return true;
    }
    Replay replay;
    std::string error;
    if (!ReadReplay(*session.options.replay, replay, error)) {
        gamelog::Error("the replay " + PrintablePath(*session.options.replay) +
                       " cannot be played: " + error);
        return false;
    }
    session.watched = std::move(replay);
    return true;
}

void ResetGame() {
    ResetWorld();
    keyboard::Reset();
    kit::ResetFlags();
    session.options = {};
    session.files = {};
    session.sound.reset();
    session.driver = nullptr;
    session.recorder = ReplayRecorder();
    session.watched.reset();
    session.exporting = false;
    pendingTicks = 0;
    keyLatch.fill(0);
    controlPresses = {};
    endedByEscape = false;
    ticksTaken = 0;
}

// Runs as a modal screen: inside the world's tick when the snake leaves the screen, or after a tick
// batch for Escape. When it closes, its caller goes on where it stopped: the rest of that world tick
// and any ticks still pending (with the game over), or the pause check; then one last game frame.
void GameOver() {
    const BestScoreRecord record = ReadBestScore(session.files.highScore);
    if (!session.watched) {
        KeepGame(record);
    }
    ShowMessage(GameOverText(record.best), scancode::kEscape);
}

std::string GameOverText(std::int32_t best) {
    return "Highest score: " + ToString(best) + "\nYour score: " + ToString(score) +
           "\n\nGame Over! Press ESC to quit";
}

int RunGame(const GameOptions& options) {
    return Run(options, nullptr);
}

int RunGameHeadless(const GameOptions& options, const HeadlessDriver& driver) {
    return Run(options, &driver);
}
