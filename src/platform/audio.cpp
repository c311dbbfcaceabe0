#include "platform/audio.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "platform/module_loader.h"
#include "platform/regular_file.h"
#include "platform/sound_module.h"

namespace fs = std::filesystem;

namespace {

class NullSound final : public SoundBackend {
public:
    bool OpenMusic(const fs::path&) override { return true; }
    bool LoadEffect(int, const fs::path&) override { return true; }
    void PlayMusic(int) override {}
    void PlayEffect(int) override {}
    void SetMuted(bool muted) override { muted_ = muted; }
    bool Muted() const override { return muted_; }
    bool Silent() const override { return true; }

private:
    bool muted_ = false;
};

using namespace std::chrono_literals;

// A sound server that accepts a connection and never answers would hold start-up for ever.
constexpr auto kOpenLimit = 2s;
// Stopping the sound normally is quick; the whole exit must stay well under a second, on a loaded
// machine too.
constexpr auto kCloseLimit = 200ms;

std::atomic<bool> leftBehind{false};
std::atomic<int> moduleWarnings{0};

// What the module says once it was left behind is no longer the game's concern: a late "no sound
// device" would be a second warning about the one silence.
void LogInfo(const char* text, std::size_t length) {
    if (!leftBehind.load()) {
        gamelog::Info(std::string_view(text, length));
    }
}
void LogWarning(const char* text, std::size_t length) {
    if (!leftBehind.load()) {
        ++moduleWarnings;
        gamelog::Warning(std::string_view(text, length));
    }
}
// Threads left behind may still call it, so it lives as long as the process.
constexpr SoundModuleHost kHost{LogInfo, LogWarning};

// One piece of work on a thread of its own, waited for with a time limit. Whatever the waiter
// gives up on stays with the thread, which keeps the state alive through the shared pointer.
template <typename Result>
struct Errand {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    Result result{};
};

// OpenAL reads its log level once, as it loads: it must be quiet before the module is mapped,
// unless the player asked for its messages.
void QuietSoundLibraries() {
    setenv("ALSOFT_LOGLEVEL", "0", 0);
}

}  // namespace

std::unique_ptr<SoundBackend> MakeNullSound() {
    return std::make_unique<NullSound>();
}

std::unique_ptr<SoundBackend> OpenSound(bool forceSilent, const std::function<bool()>& giveUp) {
    // Silent asked for: the sound libraries are never loaded, which is the module's whole point.
    if (forceSilent) {
        return MakeNullSound();
    }
    QuietSoundLibraries();
    const LoadedModule module =
        OpenGameModule(BEADSNAKE_SOUND_MODULE, kOpenSoundModuleSymbol, "sound");
    if (module.entry == nullptr) {
        gamelog::Warning(module.error + "; playing silently");
        return MakeNullSound();
    }
    auto open = reinterpret_cast<OpenSoundModuleFunction>(module.entry);
    gamelog::Info("audio module: " + PrintablePath(module.file));
    // The sound server may accept the connection and then never answer; the module's start runs
    // on a thread of its own, waited for at most kOpenLimit.
    auto errand = std::make_shared<Errand<SoundBackend*>>();
    std::thread([errand, open] {
        SoundBackend* backend = open(&kHost);
        std::lock_guard lock(errand->mutex);
        errand->result = backend;  // kept, never used, when the wait was given up
        errand->finished = true;
        errand->done.notify_all();
    }).detach();
    const auto end = std::chrono::steady_clock::now() + kOpenLimit;
    std::unique_lock lock(errand->mutex);
    while (!errand->finished && std::chrono::steady_clock::now() < end && !giveUp()) {
        errand->done.wait_for(lock, 20ms);
    }
    if (!errand->finished) {
        const bool closing = giveUp();
        leftBehind = true;
        if (closing) {
            gamelog::Info("the game is closing: the sound's start is left behind");
        } else {
            gamelog::Warning("the sound server did not answer within " +
                             std::to_string(kOpenLimit.count()) + " s; playing silently");
        }
        return MakeNullSound();
    }
    // Null means no device answered, which the module has said; if it said nothing, the game
    // says it, as every silence gets its one reason.
    std::unique_ptr<SoundBackend> backend(errand->result);
    if (backend == nullptr) {
        if (moduleWarnings.load() == 0) {
            gamelog::Warning("the sound module " + PrintablePath(module.file) +
                             " gave no sound and said not why; playing silently");
        }
        return MakeNullSound();
    }
    return backend;
}

void CloseSound(std::unique_ptr<SoundBackend>& sound) {
    if (sound == nullptr || dynamic_cast<NullSound*>(sound.get()) != nullptr) {
        sound.reset();
        return;
    }
    auto errand = std::make_shared<Errand<bool>>();
    std::thread([errand, backend = sound.release()] {
        delete backend;
        std::lock_guard lock(errand->mutex);
        errand->finished = true;
        errand->done.notify_all();
    }).detach();
    std::unique_lock lock(errand->mutex);
    if (!errand->done.wait_for(lock, kCloseLimit, [&] { return errand->finished; })) {
        // The game itself has ended as it should: the log has it, the terminal need not.
        gamelog::Info("the sound did not stop within " +
                      std::to_string(std::chrono::milliseconds(kCloseLimit).count()) +
                      " ms (the sound server does not answer); left behind");
        leftBehind = true;
    }
}

bool SoundLeftBehind() {
    return leftBehind.load();
}

void EndProcess(int status) {
    std::fflush(nullptr);
    _exit(status);
}
