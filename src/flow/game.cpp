#include "flow/game.h"

#include <allegro5/allegro.h>

#include <cstdlib>
#include <ctime>
#include <future>
#include <memory>

#include "flow/game_files.h"
#include "flow/high_score.h"
#include "flow/key_latch.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/tick_timer.h"
#include "presentation/game_pictures.h"
#include "presentation/scene.h"
#include "presentation/to_string.h"
#include "world/world.h"

std::atomic<std::int32_t> pendingTicks{0};
std::array<std::uint8_t, 127> keyLatch{};

namespace {

constexpr int kMusicVolume = 50;  // of 255: the music sits under the effects

GameOptions options;
GameFiles files;
TickTimer tickTimer;
std::unique_ptr<SoundBackend> sound;

void PlayEffectNow(int slot) {
    if (sound) {
        sound->PlayEffect(slot);
    }
}

// Frames between two ticks would be identical, so the loop sleeps until the next one.
void WaitForTick() {
    if (pendingTicks.load() <= 0) {
        pendingTicks.wait(0);
    }
    screen::PumpEvents();
    if (screen::TakeMuteToggles() % 2 == 1 && sound) {
        sound->SetMuted(!sound->Muted());
        gamelog::Info(sound->Muted() ? "sound muted" : "sound on");
    }
}

// What start-up reads from the data folder before it needs the screen: the font's glyph images and
// every picture, decoded on a second thread while the screen opens (which takes most of start-up
// under a software renderer). The results are taken in the usual order, so a bad file is reported
// at the same step, and with the same words, as if it had been read there.
struct Prefetch {
    bool fontRead = false;
    std::string fontError;
    DecodedPictures pictures;
};
std::future<Prefetch> prefetch;

void StartPrefetch() {
    prefetch = std::async(std::launch::async, [dir = files.dataDir] {
        Prefetch p;
        p.fontRead = hudFont.ReadFace((dir / "lsansdi.ttf").string(), p.fontError);
        p.pictures = DecodeGamePictures(dir);
        return p;
    });
}

bool LoadFont(Prefetch& fetched) {
    std::string error = fetched.fontError;
    if (!fetched.fontRead || !hudFont.Upload(error)) {
        gamelog::Error(DataFileMessage(files, "lsansdi.ttf", error));
        return false;
    }
    return true;
}

bool LoadPictures(const DecodedPictures& pictures) {
    std::string failedFile;
    std::string error;
    if (!UploadGamePictures(pictures, failedFile, error)) {
        gamelog::Error(DataFileMessage(files, failedFile, error));
        return false;
    }
    return true;
}

void SeedRandom() {
    // time * rand + rand, wrapping in 32 bits; the three calls in exactly this order.
    const auto t = static_cast<std::uint32_t>(std::time(nullptr));
    const auto r1 = static_cast<std::uint32_t>(std::rand());
    const auto r2 = static_cast<std::uint32_t>(std::rand());
    std::srand(t * r1 + r2);
}

void ProcessTicks() {
    while (pendingTicks.load() > 0) {
        keyboard::ClearKeybuf();
        RunWorldTick(keyboard::Keys());
        pendingTicks.fetch_sub(1);
    }
}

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

void RunIteration() {
    ProcessTicks();
    HandleEscape();
    HandlePause();
    DrawGameFrame();
}

}  // namespace

bool InitGame(int width, int height, bool fullscreen) {
    (void)width;
    (void)height;  // the canvas is always 800 x 600; full screen scales it
    std::string error;
    StartPrefetch();
    const bool opened = screen::Open(fullscreen, error);
    // Taken even when the screen failed, so that the reading thread is finished before shutdown.
    Prefetch fetched = prefetch.get();
    if (!opened) {
        gamelog::Error("the screen could not be set up: " + error);
        return false;
    }
    screenW = screen::Width();
    screenH = screen::Height();
    if (!LoadFont(fetched)) {
        return false;
    }
    tickTimer.Start(pendingTicks);
    SeedRandom();

    sound = OpenSound(options.mute);
    sound->OpenMusic(files.dataDir / "Velmarine.ogg");
    for (int i = 1; i <= 3; ++i) {
        sound->LoadEffect(i, files.dataDir / ("ball" + ToString(i) + ".ogg"));
    }
    if (!LoadPictures(fetched.pictures)) {
        return false;
    }

    playEffectHook = PlayEffectNow;
    gameOverHook = GameOver;
    CreateStartingWorld();
    keyLatch.fill(0);
    running = true;
    return true;
}

void ShutdownGame() {
    sound.reset();
    ReleaseGamePictures();
    hudFont.Destroy();
    DestroyWorld();
    keyLatch.fill(0);
    tickTimer.Stop();
    screen::Close();
    if (al_is_system_installed()) {
        al_uninstall_system();
    }
}

void ShowMessage(const std::string& text, int closeKey) {
    for (;;) {
        if (screen::CloseRequested()) {
            return;
        }
        if (pendingTicks.load() >= 1) {
            keyboard::ClearKeybuf();
            if (MessageScreenTick(keyboard::Keys(), keyLatch, closeKey)) {
                return;  // the caller's next tick batch processes this tick
            }
            pendingTicks.fetch_sub(1);
        } else {
            DrawMessageFrame(text);
            WaitForTick();
            // A message screen already holds the game still: switching away here must not pause
            // the play that follows it.
            (void)screen::TakeFocusLost();
        }
    }
}

void GameOver() {
    const BestScoreRecord record = ReadBestScore(files.highScore);
    const std::int32_t best = record.best;
    const std::string text = "Highest score: " + ToString(best) +
                             "\nYour score: " + ToString(score) +
                             "\n\nGame Over! Press ESC to quit";
    // A record that exists but cannot be read may hold more than this score: it is kept as it is.
    if (record.state == RecordState::kUnreadable) {
        gamelog::Error("the best score cannot be read and is left as it is: " + record.error);
    }
    ShowMessage(text, scancode::kEscape);
    if (score > best && record.state != RecordState::kUnreadable) {
        const StoreResult stored = StoreBestScoreIfBetter(files.highScore, score);
        if (stored.outcome == StoreOutcome::kUnreadable) {
            gamelog::Error("the best score cannot be read and is left as it is: " + stored.error);
        } else if (stored.outcome == StoreOutcome::kFailed) {
            gamelog::Error("the new best score " + ToString(score) +
                           " could not be stored: " + stored.error);
        }
    }
}

int RunGame(const GameOptions& gameOptions) {
    options = gameOptions;
    drawSymbols = options.symbols;
    files = LocateGameFiles(options.dataDir);
    CreateStateFolder(files);
    gamelog::Open(files.log);
    if (!InitGame(800, 600, options.fullscreen)) {
        ShutdownGame();
        gamelog::Close();
        return 1;
    }
    sound->PlayMusic(kMusicVolume);
    ShowMessage("Press ENTER to start", scancode::kEnter);
    while (running) {
        RunIteration();
        if (running) {
            WaitForTick();
        }
    }
    ShutdownGame();
    gamelog::Close();
    return 0;
}
