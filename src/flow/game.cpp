// The main loop, the message screens, game over and the record.
#include "flow/game.h"

#include <string>

#include "flow/high_score.h"
#include "flow/key_latch.h"
#include "flow/session.h"
#include "platform/keyboard.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "presentation/scene.h"
#include "presentation/to_string.h"
#include "world/world.h"

Session session;
std::atomic<std::int32_t> pendingTicks{0};
KeyState keyLatch{};

namespace {

constexpr int kMusicVolume = 50;  // of 255: the music sits under the effects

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
    }
}

void HandleWindowSwitch() {
    for (const keyboard::Press& press : keyboard::Presses()) {
        if (IsWindowSwitchKey(press.code, press.alt)) {
            screen::ToggleFullscreen();
        }
    }
}

// Window events are read once per wake-up; the keys they bring wait for the next tick.
void HandleEvents() {
    screen::PumpEvents();
    HandleWindowSwitch();
    HandleMute();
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
    return true;
}

void ProcessTicks() {
    while (pendingTicks.load() > 0) {
        ConsumeTick([](const KeyState& key) {
            RunWorldTick(key);
            return true;
        });
    }
}

// ---- Message screens --------------------------------------------------------------------------

void ShowMessageFrame(const std::string& text) {
    DrawMessageFrame(text);
    if (session.driver != nullptr && session.driver->messageFrame) {
        session.driver->messageFrame(text);
    }
}

// Waits, redrawing the frozen dimmed scene once per tick, until closeKey is pressed anew. The tick
// that sees the press is left pending: the main loop's next batch processes it.
void ShowMessage(const std::string& text, int closeKey) {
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
            ShowMessageFrame(text);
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
    const bool pressed = ControlKeyPressed(keyboard::Keys(), keyLatch, scancode::kEscape);
    if (pressed || (screen::CloseRequested() && running)) {
        keyLatch[scancode::kEscape] = 1;
        running = false;
        GameOver();
    }
}

void HandlePause() {
    if (ControlKeyPressed(keyboard::Keys(), keyLatch, scancode::kP)) {
        ShowMessage("Press P to resume", scancode::kP);
    }
    // Switching away from the window never costs the game.
    if (screen::TakeFocusLost() && running) {
        keyLatch[scancode::kP] = 1;
        ShowMessage("Press P to resume", scancode::kP);
    }
}

// ---- The loop ---------------------------------------------------------------------------------

void RunIteration() {
    ProcessTicks();
    HandleEscape();
    HandlePause();
    DrawGameFrame();
}

int Run(const GameOptions& options, const HeadlessDriver* driver) {
    session.options = options;
    session.driver = driver;
    session.files = LocateGameFiles(options.dataDir);
    keyboard::SetCommandKeys(IsWindowSwitchKey);
    gamelog::Open(session.files.log);
    if (!InitGame()) {
        ShutdownGame();
        gamelog::Close();
        return 1;
    }
    session.sound->PlayMusic(kMusicVolume);
    ShowMessage("Press ENTER to start", scancode::kEnter);
    while (running) {
        RunIteration();
        if (running) {
            WaitForTick();
            HandleEvents();
        }
    }
    ShutdownGame();
    gamelog::Close();
    return 0;
}

}  // namespace

// Runs as a modal screen: from the world's tick when the snake leaves the screen, or after a tick
// batch for Escape. When it closes, its caller goes on where it stopped: the rest of that world tick
// and any ticks still pending (with the game over), or the pause check; then one last game frame.
void GameOver() {
    const std::int32_t best = ReadBestScore(session.files.highScore);
    const std::string text = "Highest score: " + ToString(best) +
                             "\nYour score: " + ToString(score) +
                             "\n\nGame Over! Press ESC to quit";
    ShowMessage(text, scancode::kEscape);
    if (score > best) {
        std::string error;
        if (!StoreBestScore(session.files.highScore, score, error)) {
            gamelog::Error("the new best score " + ToString(score) + " could not be stored in " +
                           session.files.highScore.string() + ": " + error);
        }
    }
}

int RunGame(const GameOptions& options) {
    return Run(options, nullptr);
}

int RunGameHeadless(const GameOptions& options, const HeadlessDriver& driver) {
    return Run(options, &driver);
}
