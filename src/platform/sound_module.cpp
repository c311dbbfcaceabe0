// The game's real sound back-end: Allegro's audio add-ons, and a watch on the desktop's sound
// server. Built as a module of its own and opened by the game with dlopen (see audio.cpp), so
// that a muted game never maps them.
#include "platform/sound_module.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_acodec.h>
#include <allegro5/allegro_audio.h>
#include <dlfcn.h>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/simple.h>
#include <pulse/thread-mainloop.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/regular_file.h"

namespace {

using namespace std::chrono_literals;

// ---- How the game shows in the desktop's mixer -------------------------------------------------

// libpulse takes a client's properties from PULSE_PROP and PULSE_PROP_<key>, and the server gives
// them to the client's streams. A player's own setting of a key is kept.
bool PlayerSetProperty(const char* key) {
    if (std::getenv((std::string("PULSE_PROP_") + key).c_str()) != nullptr) {
        return true;
    }
    const char* all = std::getenv("PULSE_PROP");
    if (all == nullptr) {
        return false;
    }
    pa_proplist* list = pa_proplist_from_string(all);
    const bool set = list != nullptr && pa_proplist_contains(list, key) == 1;
    if (list != nullptr) {
        pa_proplist_free(list);
    }
    return set;
}

std::atomic<bool> appNamedByPlayer{false};

void NameTheGame() {
    for (const auto& [key, value] :
         {std::pair{"application.icon_name", "beadsnake"}, std::pair{"media.role", "game"}}) {
        if (!PlayerSetProperty(key)) {
            setenv((std::string("PULSE_PROP_") + key).c_str(), value, 1);
        }
    }
    appNamedByPlayer = PlayerSetProperty("application.name");
}

// ALSA prints its own errors (nine lines when there is no card) before the game's one warning.
void IgnoreAlsa(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
    if (std::getenv("LIBASOUND_DEBUG") != nullptr) {
        return;
    }
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD)) {
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
            set(IgnoreAlsa);
        }
    }
}

}  // namespace

// Allegro's PulseAudio voice names its stream "Allegro Voice" and its client after the program's
// file, and offers no setting for either. It opens the stream through this function, which the
// module exports: Allegro's library is loaded as the module's dependency, so its call binds here
// first, and the real one is called with the game's names.
extern "C" __attribute__((visibility("default"))) pa_simple* pa_simple_new(
    const char* server, const char* name, pa_stream_direction_t direction, const char* device,
    const char* streamName, const pa_sample_spec* spec, const pa_channel_map* map,
    const pa_buffer_attr* attributes, int* error) {
    using Function = decltype(&pa_simple_new);
    static const Function real = [] {
        void* library = dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_NOLOAD);
        return library != nullptr ? reinterpret_cast<Function>(dlsym(library, "pa_simple_new"))
                                  : nullptr;
    }();
    if (real == nullptr || real == &pa_simple_new) {
        if (error != nullptr) {
            *error = PA_ERR_NOTSUPPORTED;
        }
        return nullptr;
    }
    const bool playback = direction == PA_STREAM_PLAYBACK;
    (void)name;  // the player's own setting, when there is one, comes from the environment
    return real(server, appNamedByPlayer ? nullptr : "Beadsnake", direction, device,
                playback ? "Beadsnake music and effects" : streamName, spec, map, attributes,
                error);
}

namespace {

// Allegro's PulseAudio voice never reports a server that went away: it goes on writing into the
// dead connection, spinning a core. A connection of our own to the same server notices the loss;
// a new one, made while the sound is off, notices a server that is back.
class ServerWatch {
public:
    ServerWatch() {
        loop_ = pa_threaded_mainloop_new();
        if (loop_ == nullptr) {
            failed_ = true;
            return;
        }
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "beadsnake watch");
        if (context_ == nullptr) {
            failed_ = true;
            return;
        }
        pa_context_set_state_callback(context_, OnState, this);
        const bool connected =
            pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
        if (!connected || pa_threaded_mainloop_start(loop_) < 0) {
            // A context that did connect holds the server's socket until it is disconnected.
            if (connected) {
                pa_context_disconnect(context_);
            }
            pa_context_unref(context_);
            context_ = nullptr;
            failed_ = true;
        }
    }
    ~ServerWatch() {
        if (context_ != nullptr) {
            pa_threaded_mainloop_lock(loop_);
            pa_context_disconnect(context_);
            pa_threaded_mainloop_unlock(loop_);
            pa_threaded_mainloop_stop(loop_);
            pa_context_unref(context_);
        }
        if (loop_ != nullptr) {
            pa_threaded_mainloop_free(loop_);
        }
    }
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    bool Ready() const { return ready_.load(); }
    // Never connected: no server, or it refused.
    bool Failed() const { return failed_.load(); }
    // Connected, then the connection broke.
    bool Lost() const { return lost_.load(); }

private:
    static void OnState(pa_context* context, void* self) {
        auto* watch = static_cast<ServerWatch*>(self);
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) {
            watch->ready_ = true;
        } else if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
            (watch->ready_ ? watch->lost_ : watch->failed_) = true;
        }
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::atomic<bool> ready_ = false;
    std::atomic<bool> failed_ = false;
    std::atomic<bool> lost_ = false;
};

// Installs Allegro's audio on one driver, with room for the music stream's mixer plus many
// overlapping effects.
bool InstallAudio(const char* driver) {
    ALLEGRO_CONFIG* config = al_get_system_config();
    al_set_config_value(config, "audio", "driver", driver);
    if (!al_install_audio()) {
        return false;
    }
    if (al_init_acodec_addon() && al_reserve_samples(32)) {
        return true;
    }
    al_uninstall_audio();
    return false;
}

// Every Allegro audio call is made under one lock. The main thread only ever tries it: when the
// sound is being rebuilt (or stuck in a stalled server), an effect is skipped and a change of
// volume or mute waits for a later frame, but the game never waits. A second thread, with the
// server watch, takes the sound down when the server goes away and rebuilds it when one is back.
class AllegroSound final : public SoundBackend {
public:
    AllegroSound(const SoundModuleHost& host, bool throughServer) : host_(host) {
        installed_ = true;
        voiceUp_ = true;
        if (throughServer) {
            watch_ = std::make_unique<ServerWatch>();
            keeper_ = std::thread([this] { Keep(); });
        }
    }
    ~AllegroSound() override {
        if (keeper_.joinable()) {
            {
                std::lock_guard lock(keeperMutex_);
                stopping_ = true;
            }
            keeperWake_.notify_all();
            keeper_.join();
        }
        std::lock_guard lock(mutex_);
        TakeDown();
    }

    bool OpenMusic(const std::filesystem::path& file) override {
        std::lock_guard lock(mutex_);
        musicFile_ = file;
        return installed_ && LoadMusic(true);
    }

    bool LoadEffect(int slot, const std::filesystem::path& file) override {
        if (slot < 1 || slot > 3) {
            return false;
        }
        std::lock_guard lock(mutex_);
        effectFiles_[slot - 1] = file;
        return installed_ && LoadSample(slot, true);
    }

    void PlayMusic(int volume) override {
        musicVolume_ = volume;
        musicWanted_ = true;
        CheckDevice();
    }

    void PlayEffect(int slot) override {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (lock && slot >= 1 && slot <= 3 && effects_[slot - 1] != nullptr) {
            al_play_sample(effects_[slot - 1], 1.0f, ALLEGRO_AUDIO_PAN_NONE, 1.0f,
                           ALLEGRO_PLAYMODE_ONCE, nullptr);
        }
    }

    void SetMuted(bool muted) override {
        muted_ = muted;
        CheckDevice();
    }
    bool Muted() const override { return muted_; }
    bool Silent() const override { return !voiceUp_; }

    // Brings the sound in line with the volume and mute asked for, when the lock is free.
    void CheckDevice() override {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (lock) {
            Apply();
        }
    }

private:
    void Warn(const std::string& line) const { host_.warning(line.data(), line.size()); }
    void Say(const std::string& line) const { host_.info(line.data(), line.size()); }

    // ---- Under mutex_ ----

    bool LoadMusic(bool warn) {
        if (music_ != nullptr) {
            al_destroy_audio_stream(music_);
            music_ = nullptr;
        }
        applied_ = {};
        // Allegro opens the file by name with a plain blocking open: a pipe in its place would
        // stall start-up for ever, so the file is checked first.
        if (const FileProblem problem = CheckRegularFile(musicFile_); !problem.ok()) {
            if (warn) {
                Warn("music " + PrintablePath(musicFile_) + " " + problem.Describe() +
                     "; playing without it");
            }
            return false;
        }
        music_ = al_load_audio_stream(musicFile_.c_str(), 4, 2048);
        // A file with headers but no sound would loop on nothing: its feeder thread spins and
        // never lets the stream be destroyed, so the game could not quit.
        if (music_ != nullptr && !(al_get_audio_stream_length_secs(music_) > 0.0)) {
            al_destroy_audio_stream(music_);
            music_ = nullptr;
        }
        if (music_ == nullptr) {
            if (warn) {
                Warn("music " + PrintablePath(musicFile_) +
                     " could not be opened; playing without it");
            }
            return false;
        }
        al_set_audio_stream_playmode(music_, ALLEGRO_PLAYMODE_LOOP);
        // Allegro pans to the centre by default, which costs 3 dB on each side: the music is to
        // sit at exactly its set share of the file's level.
        al_set_audio_stream_pan(music_, ALLEGRO_AUDIO_PAN_NONE);
        al_set_audio_stream_playing(music_, false);
        al_attach_audio_stream_to_mixer(music_, al_get_default_mixer());
        return true;
    }

    bool LoadSample(int slot, bool warn) {
        ALLEGRO_SAMPLE*& sample = effects_[slot - 1];
        if (sample != nullptr) {
            al_destroy_sample(sample);
            sample = nullptr;
        }
        const std::filesystem::path& file = effectFiles_[slot - 1];
        if (const FileProblem problem = CheckRegularFile(file); !problem.ok()) {
            if (warn) {
                Warn("sound " + PrintablePath(file) + " " + problem.Describe() +
                     "; it stays silent");
            }
            return false;
        }
        sample = al_load_sample(file.c_str());
        if (sample == nullptr && warn) {
            Warn("sound " + PrintablePath(file) + " could not be loaded; it stays silent");
        }
        return sample != nullptr;
    }

    void Apply() {
        if (!installed_) {
            return;
        }
        const Settings wanted{muted_.load(), musicVolume_.load(), musicWanted_.load(), true};
        if (wanted.muted != applied_.muted || !applied_.valid) {
            al_set_mixer_gain(al_get_default_mixer(), wanted.muted ? 0.0f : 1.0f);
        }
        if (music_ != nullptr && (wanted.volume != applied_.volume || !applied_.valid)) {
            al_set_audio_stream_gain(music_, static_cast<float>(wanted.volume) / 255.0f);
        }
        if (music_ != nullptr && wanted.playing && (!applied_.playing || !applied_.valid)) {
            al_set_audio_stream_playing(music_, true);
        }
        applied_ = wanted;
    }

    void TakeDown() {
        if (!installed_) {
            return;
        }
        installed_ = false;
        voiceUp_ = false;
        // Stream first, then the samples in slot order, then the library.
        if (music_ != nullptr) {
            al_destroy_audio_stream(music_);
            music_ = nullptr;
        }
        for (ALLEGRO_SAMPLE*& sample : effects_) {
            if (sample != nullptr) {
                al_destroy_sample(sample);
                sample = nullptr;
            }
        }
        al_uninstall_audio();
        watch_.reset();
    }

    // The voice is the one connection to the server; the mixer, the music and the effects stay as
    // they are. (Allegro's PulseAudio driver cannot be shut down and installed again: it keeps a
    // freed device list and crashes on the second start.)
    void DropVoice() {
        voiceUp_ = false;
        al_set_default_voice(nullptr);
        watch_.reset();
    }

    // The music goes on where it was, at its volume and mute, as if the server had never left.
    bool Rebuild(std::unique_ptr<ServerWatch> watch) {
        if (!al_restore_default_mixer()) {
            al_set_default_voice(nullptr);
            return false;
        }
        voiceUp_ = true;
        watch_ = std::move(watch);
        applied_ = {};
        Apply();
        return true;
    }

    // ---- The keeper's thread ----

    void Keep() {
        auto nextTry = std::chrono::steady_clock::now();
        std::unique_lock wait(keeperMutex_);
        while (!keeperWake_.wait_for(wait, 200ms, [this] { return stopping_; })) {
            wait.unlock();
            if (voiceUp_ && watch_ != nullptr && watch_->Lost()) {
                {
                    std::lock_guard lock(mutex_);
                    DropVoice();
                }
                Warn("the sound server went away; playing silently");
                nextTry = std::chrono::steady_clock::now() + 1s;
            } else if (!voiceUp_ && std::chrono::steady_clock::now() >= nextTry) {
                TryServer();
                nextTry = std::chrono::steady_clock::now() + 1s;
            }
            wait.lock();
        }
    }

    // Looks for a server once, briefly; rebuilds the sound on it when it answers.
    void TryServer() {
        auto watch = std::make_unique<ServerWatch>();
        for (int i = 0; i < 20 && !watch->Ready() && !watch->Failed(); ++i) {
            std::unique_lock wait(keeperMutex_);
            if (keeperWake_.wait_for(wait, 50ms, [this] { return stopping_; })) {
                return;
            }
        }
        if (!watch->Ready()) {
            return;
        }
        std::lock_guard lock(mutex_);
        if (Rebuild(std::move(watch))) {
            Say("the sound server is back: sound on");
        }
    }

    struct Settings {
        bool muted = false;
        int volume = 0;
        bool playing = false;
        bool valid = false;
    };

    SoundModuleHost host_;
    std::mutex mutex_;
    std::unique_ptr<ServerWatch> watch_;
    bool installed_ = false;
    std::atomic<bool> voiceUp_ = false;  // a voice plays the mixer to the device
    ALLEGRO_AUDIO_STREAM* music_ = nullptr;
    std::array<ALLEGRO_SAMPLE*, 3> effects_{};
    std::filesystem::path musicFile_;
    std::array<std::filesystem::path, 3> effectFiles_;
    Settings applied_;
    // What the game asked for, set without the lock.
    std::atomic<bool> muted_ = false;
    std::atomic<int> musicVolume_ = 0;
    std::atomic<bool> musicWanted_ = false;

    std::mutex keeperMutex_;
    std::condition_variable keeperWake_;
    bool stopping_ = false;
    std::thread keeper_;
};

void Say(void (*sink)(const char*, std::size_t), std::string_view line) {
    sink(line.data(), line.size());
}

}  // namespace

extern "C" __attribute__((visibility("default"))) SoundBackend* beadsnake_open_sound_v1(
    const SoundModuleHost* host) {
    if (!al_is_system_installed() && !al_init()) {
        Say(host->warning, "the sound system could not start; playing silently");
        return nullptr;
    }
    NameTheGame();
    QuietAlsa();
    // The desktop's sound server first: it is where most players' sound goes and it costs little
    // memory, unlike OpenAL's fixed table of voices (figures: docs/performance.md, "Behind the
    // comments"). Then the card itself, then OpenAL, whatever it reaches.
    // Allegro feeds the server in writes of 1024 frames (23 ms) by default; an effect waits for the
    // next write, so smaller ones bring it closer to its tick. The server's own buffering is left
    // as it is: asking it for less (PULSE_LATENCY_MSEC of 20 to 40) clicked on a loaded machine.
    al_set_config_value(al_get_system_config(), "pulseaudio", "buffer_size", "256");
    for (const char* driver : {"pulseaudio", "alsa", "openal"}) {
        if (InstallAudio(driver)) {
            Say(host->info, std::string("sound: ") + driver);
            return new AllegroSound(*host, std::string_view(driver) == "pulseaudio");
        }
    }
    Say(host->warning, "no sound device; playing silently");
    return nullptr;
}

// The game looks the entry point up by the name in sound_module.h: this keeps the two in step.
static_assert(std::string_view(kOpenSoundModuleSymbol) == "beadsnake_open_sound_v1");
[[maybe_unused]] constexpr OpenSoundModuleFunction kEntryPointType = &beadsnake_open_sound_v1;
