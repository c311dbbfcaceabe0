// The game's real sound back-end: Allegro's audio add-ons, and a watch on the desktop's sound
// server. Built as a module of its own and opened by the game with dlopen (see audio.cpp), so
// that a muted game never maps them.
#include "platform/sound_module.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_acodec.h>
#include <allegro5/allegro_audio.h>
#include <pulse/context.h>
#include <pulse/thread-mainloop.h>

#include <array>
#include <atomic>
#include <string>
#include <string_view>

#include "platform/regular_file.h"

namespace {

// Allegro's PulseAudio voice never reports a server that went away: it goes on writing into the
// dead connection, spinning a core. A connection of our own to the same server notices the loss.
class ServerWatch {
public:
    ServerWatch() {
        loop_ = pa_threaded_mainloop_new();
        if (loop_ == nullptr) {
            return;
        }
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "beadsnake watch");
        if (context_ == nullptr) {
            return;
        }
        pa_context_set_state_callback(context_, OnState, this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            pa_threaded_mainloop_start(loop_) < 0) {
            pa_context_unref(context_);
            context_ = nullptr;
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

    bool Lost() const { return lost_.load(std::memory_order_relaxed); }

private:
    // Only a connection that was made and then broke counts: a watch that cannot connect at all
    // must not silence sound that Allegro plays.
    static void OnState(pa_context* context, void* self) {
        auto* watch = static_cast<ServerWatch*>(self);
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) {
            watch->ready_ = true;
        } else if (watch->ready_ &&
                   (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)) {
            watch->lost_.store(true, std::memory_order_relaxed);
        }
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool ready_ = false;  // touched by the watch's own thread only
    std::atomic<bool> lost_ = false;
};

class AllegroSound final : public SoundBackend {
public:
    AllegroSound(const SoundModuleHost& host, bool throughServer) : host_(host) {
        if (throughServer) {
            watch_ = std::make_unique<ServerWatch>();
        }
    }
    ~AllegroSound() override { Close(); }

    void CheckDevice() override {
        if (!closed_ && watch_ && watch_->Lost()) {
            Close();
            Warn("the sound server went away; playing silently");
        }
    }

    bool OpenMusic(const std::filesystem::path& file) override {
        if (closed_) {
            return false;
        }
        // Allegro opens the file by name with a plain blocking open: a pipe in its place would
        // stall start-up for ever, so the file is checked first.
        if (const FileProblem problem = CheckRegularFile(file); !problem.ok()) {
            Warn("music " + PrintablePath(file) + " " + problem.Describe() +
                 "; playing without it");
            return false;
        }
        music_ = al_load_audio_stream(file.c_str(), 4, 2048);
        // A file with headers but no sound would loop on nothing: its feeder thread spins and
        // never lets the stream be destroyed, so the game could not quit.
        if (music_ != nullptr && !(al_get_audio_stream_length_secs(music_) > 0.0)) {
            al_destroy_audio_stream(music_);
            music_ = nullptr;
        }
        if (music_ == nullptr) {
            Warn("music " + PrintablePath(file) + " could not be opened; playing without it");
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

    bool LoadEffect(int slot, const std::filesystem::path& file) override {
        if (closed_ || slot < 1 || slot > 3) {
            return false;
        }
        if (const FileProblem problem = CheckRegularFile(file); !problem.ok()) {
            Warn("sound " + PrintablePath(file) + " " + problem.Describe() + "; it stays silent");
            return false;
        }
        effects_[slot - 1] = al_load_sample(file.c_str());
        if (effects_[slot - 1] == nullptr) {
            Warn("sound " + PrintablePath(file) + " could not be loaded; it stays silent");
            return false;
        }
        return true;
    }

    void PlayMusic(int volume) override {
        if (music_ == nullptr) {
            return;
        }
        al_set_audio_stream_gain(music_, static_cast<float>(volume) / 255.0f);
        al_set_audio_stream_playing(music_, true);
    }

    void PlayEffect(int slot) override {
        if (slot >= 1 && slot <= 3 && effects_[slot - 1] != nullptr) {
            al_play_sample(effects_[slot - 1], 1.0f, ALLEGRO_AUDIO_PAN_NONE, 1.0f,
                           ALLEGRO_PLAYMODE_ONCE, nullptr);
        }
    }

    void SetMuted(bool muted) override {
        muted_ = muted;
        if (closed_) {
            return;
        }
        al_set_mixer_gain(al_get_default_mixer(), muted ? 0.0f : 1.0f);
    }
    bool Muted() const override { return muted_; }
    bool Silent() const override { return closed_; }

private:
    void Warn(const std::string& line) const { host_.warning(line.data(), line.size()); }

    void Close() {
        if (closed_) {
            return;
        }
        closed_ = true;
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

    SoundModuleHost host_;
    std::unique_ptr<ServerWatch> watch_;
    bool closed_ = false;
    ALLEGRO_AUDIO_STREAM* music_ = nullptr;
    std::array<ALLEGRO_SAMPLE*, 3> effects_{};
    bool muted_ = false;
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
    // The desktop's sound server first: it is where most players' sound goes and it costs little
    // memory, unlike OpenAL's fixed table of voices (figures: docs/performance.md, "Behind the
    // comments"). Then the card itself, then OpenAL, whatever it reaches.
    // Allegro feeds the server in writes of 1024 frames (23 ms) by default; an effect waits for the
    // next write, so smaller ones bring it closer to its tick. The server's own buffering is left
    // as it is: asking it for less (PULSE_LATENCY_MSEC of 20 to 40) clicked on a loaded machine.
    ALLEGRO_CONFIG* config = al_get_system_config();
    al_set_config_value(config, "pulseaudio", "buffer_size", "256");
    for (const char* driver : {"pulseaudio", "alsa", "openal"}) {
        al_set_config_value(config, "audio", "driver", driver);
        if (!al_install_audio()) {
            continue;
        }
        // Room for the music stream's mixer plus many overlapping effects.
        if (al_init_acodec_addon() && al_reserve_samples(32)) {
            Say(host->info, std::string("sound: ") + driver);
            return new AllegroSound(*host, std::string_view(driver) == "pulseaudio");
        }
        al_uninstall_audio();
    }
    Say(host->warning, "no sound device; playing silently");
    return nullptr;
}

// The game looks the entry point up by the name in sound_module.h: this keeps the two in step.
static_assert(std::string_view(kOpenSoundModuleSymbol) == "beadsnake_open_sound_v1");
[[maybe_unused]] constexpr OpenSoundModuleFunction kEntryPointType = &beadsnake_open_sound_v1;
