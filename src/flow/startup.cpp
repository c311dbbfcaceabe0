// Start-up and shutdown: the screen, the data, the clock, the sound and the starting world.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <future>
#include <string>

#include "core/file_names.h"
#include "flow/session.h"
#include "platform/keyboard.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/tick_timer.h"
#include "presentation/game_pictures.h"
#include "presentation/scene.h"
#include "world/world.h"

namespace {

TickTimer tickTimer;
// What the settings file holds, as far as this run knows.
Settings storedSettings;
bool settingsStoreFailed = false;

void PlayEffectNow(int slot) {
    if (session.sound) {
        session.sound->PlayEffect(slot);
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
    bool iconRead = false;
    std::string iconError;
    RgbaImage icon;
};

// The icon is a small picture: a file that would decode to more is not one.
constexpr std::size_t kMaxIconBytes = std::size_t{512} * 512 * 4;

std::future<Prefetch> StartPrefetch() {
    return std::async(std::launch::async, [dir = session.files.dataDir] {
        Prefetch p;
        p.fontRead = hudFont.ReadFace((dir / filename::kFont).string(), p.fontError);
        p.pictures = DecodeGamePictures(dir);
        PictureBudget iconBudget{kMaxIconBytes};
        p.iconRead = ReadPng(dir / filename::kIcon, p.icon, p.iconError, &iconBudget);
        return p;
    });
}

// A headless run neither reads nor writes the player's settings: it plays with the defaults.
void ReadSettings() {
    session.settings = Settings{};
    session.settingsStorable = false;
    settingsStoreFailed = false;
    if (session.driver != nullptr) {
        return;
    }
    LoadedSettings loaded = LoadSettings(session.files.settings);
    if (!loaded.warning.empty()) {
        gamelog::Warning(loaded.warning);
    }
    session.settings = loaded.settings;
    // An export's progress window is no choice of the player's: it never changes the settings.
    session.settingsStorable = loaded.storable && !session.exporting;
    storedSettings = loaded.settings;
}

bool OpenScreen(std::string& error) {
    if (session.driver != nullptr) {
        screen::OpenNull();
        return true;
    }
    // An export shows only its progress: a window, whatever the settings say.
    std::optional<screen::WindowPlace> window;
    if (!session.exporting && session.settings.windowSize && session.settings.windowPosition) {
        window = screen::WindowPlace{
            session.settings.windowPosition->x, session.settings.windowPosition->y,
            session.settings.windowSize->width, session.settings.windowSize->height};
    }
    return screen::Open(
        !session.exporting && session.options.fullscreen.value_or(session.settings.fullscreen),
        window, error);
}

// Without a screen the data is still read, so a bad file stops start-up just the same.
bool LoadFont(Prefetch& fetched) {
    std::string error = fetched.fontError;
    if (!fetched.fontRead || (screen::CanDraw() && !hudFont.Upload(error))) {
        gamelog::Error(DataFileMessage(session.files, filename::kFont, error));
        return false;
    }
    return true;
}

// Without its icon the game still plays: the desktop shows its default one.
void ShowIcon(const Prefetch& fetched) {
    if (!screen::CanDraw()) {
        return;
    }
    if (!fetched.iconRead) {
        gamelog::Warning(DataFileMessage(session.files, filename::kIcon, fetched.iconError) +
                         "; the window has no icon of its own");
        return;
    }
    screen::SetIcon(fetched.icon);
}

bool LoadPictures(const DecodedPictures& pictures) {
    std::string failedFile = pictures.failedFile;
    std::string error = pictures.error;
    if (!pictures.ok || (screen::CanDraw() && !UploadGamePictures(pictures, failedFile, error))) {
        gamelog::Error(DataFileMessage(session.files, failedFile, error));
        return false;
    }
    return true;
}

void StartSound() {
    session.sound = session.driver != nullptr || session.exporting
                        ? MakeNullSound()
                        : OpenSound(session.options.mute, screen::CloseRequested);
    // Muted last time: the sound is there for M to bring back. With --mute it is not there at all,
    // and M then only chooses sound for the next run.
    if (session.options.mute || session.settings.muted) {
        session.sound->SetMuted(true);
        gamelog::Info("sound muted");
    }
    session.sound->OpenMusic(session.files.dataDir / filename::kMusic);
    for (int slot = 1; slot <= filename::kEffectCount; ++slot) {
        session.sound->LoadEffect(slot, session.files.dataDir / filename::Effect(slot));
    }
}

// The seed is kept with the game's recording: with each tick's steering it is all a replay needs.
void SeedRandom() {
    std::uint32_t seed = 0;
    if (session.watched) {
        seed = session.watched->seed;
    } else if (session.options.seed) {
        seed = *session.options.seed;
    } else {
        // time * rand + rand, wrapping in 32 bits; the three calls in exactly this order. The two
        // draws come from a generator that was never seeded, as the C library's was here.
        RandomGenerator unseeded;
        const auto t = static_cast<std::uint32_t>(std::time(nullptr));
        const auto r1 = static_cast<std::uint32_t>(unseeded.Next());
        const auto r2 = static_cast<std::uint32_t>(unseeded.Next());
        seed = t * r1 + r2;
    }
    worldRandom.Seed(seed);
    session.recorder = ReplayRecorder();
    session.recorder.Start(seed);
}

}  // namespace

void NotePlayStart(std::int64_t clockTick) {
    if (!tickTimer.Running()) {
        return;
    }
    using namespace std::chrono;
    const steady_clock::time_point due = tickTimer.StartTime() + TickTimer::Deadline(clockTick);
    const auto wall = duration_cast<nanoseconds>(
        (system_clock::now() - (steady_clock::now() - due)).time_since_epoch());
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%lld.%09lld",
                  static_cast<long long>(wall.count() / 1'000'000'000),
                  static_cast<long long>(wall.count() % 1'000'000'000));
    gamelog::Info("play began on tick " + std::to_string(clockTick) + " of the clock, due at " +
                  seconds + " on the wall clock");
}

void KeepSettings() {
    // The window as it is now, or as it was before full screen.
    if (const std::optional<screen::WindowPlace> window = screen::WindowedPlace()) {
        session.settings.windowSize = WindowSize{window->width, window->height};
        session.settings.windowPosition = WindowPosition{window->x, window->y};
    }
    if (!session.settingsStorable || session.settings == storedSettings) {
        return;
    }
    std::string error;
    if (StoreSettings(session.files.settings, session.settings, error)) {
        storedSettings = session.settings;
    } else if (!settingsStoreFailed) {
        settingsStoreFailed = true;
        gamelog::Warning("the settings could not be kept: " + error);
    }
}

bool InitGame() {
    std::string error;
    ReadSettings();
    std::future<Prefetch> prefetch = StartPrefetch();
    const bool opened = OpenScreen(error);
    // Taken even when the screen failed, so that the reading thread is finished before shutdown.
    Prefetch fetched = prefetch.get();
    if (!opened) {
        gamelog::Error("the screen could not be set up: " + error);
        return false;
    }
    screenW = screen::Width();
    screenH = screen::Height();
    ShowIcon(fetched);
    if (!LoadFont(fetched)) {
        return false;
    }
    pendingTicks = 0;
    if (session.driver == nullptr && !session.exporting) {
        tickTimer.Start(pendingTicks);
    }
    SeedRandom();
    StartSound();
    if (!LoadPictures(fetched.pictures)) {
        return false;
    }

    drawSymbols = session.options.symbols;
    hudNote = session.watched ? "Replay" : "";
    playEffectHook = PlayEffectNow;
    CreateStartingWorld();
    keyLatch.fill(0);
    running = true;
    return true;
}

void ShutdownGame() {
    KeepSettings();
    CloseSound(session.sound);
    ReleaseGamePictures();
    hudFont.Destroy();
    DestroyWorld();
    keyLatch.fill(0);
    tickTimer.Stop();
    // Allegro's shutdown would stop the sound left behind, and wait for it: the process ends
    // without it instead (EndProcess).
    if (!SoundLeftBehind()) {
        screen::ShutdownSystem();
    }
}
