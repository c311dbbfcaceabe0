#include "platform/audio.h"

#include <dlfcn.h>

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/log.h"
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

void LogInfo(const char* text, std::size_t length) {
    gamelog::Info(std::string_view(text, length));
}
void LogWarning(const char* text, std::size_t length) {
    gamelog::Warning(std::string_view(text, length));
}

// Only places fixed by the executable's own location: beside it (the build tree), then the
// installed layout's private library folder. Never the working directory, a search path or the
// environment, which outside input could point at a library of its choosing.
std::vector<fs::path> ModuleCandidates(const fs::path& exeDir) {
    return {exeDir / BEADSNAKE_SOUND_MODULE,
            (exeDir / BEADSNAKE_SOUND_MODULE_DIR / BEADSNAKE_SOUND_MODULE).lexically_normal()};
}

std::string Listed(const std::vector<fs::path>& paths) {
    std::string text;
    for (const fs::path& path : paths) {
        text += (text.empty() ? "" : " or ") + PrintablePath(path);
    }
    return text;
}

}  // namespace

std::unique_ptr<SoundBackend> MakeNullSound() {
    return std::make_unique<NullSound>();
}

std::unique_ptr<SoundBackend> OpenSound(bool forceSilent) {
    // Silent asked for: the sound libraries are never loaded, which is the module's whole point.
    if (forceSilent) {
        return MakeNullSound();
    }
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        gamelog::Warning("the sound module cannot be found: the program's own path is unknown (" +
                         ec.message() + "); playing silently");
        return MakeNullSound();
    }
    const std::vector<fs::path> candidates = ModuleCandidates(exe.parent_path());
    fs::path module;
    for (const fs::path& candidate : candidates) {
        if (fs::exists(candidate, ec)) {
            module = candidate;
            break;
        }
    }
    if (module.empty()) {
        gamelog::Warning("no sound module at " + Listed(candidates) + "; playing silently");
        return MakeNullSound();
    }
    // Local, so that its libraries' symbols cannot stand in for the game's own. Never closed, not
    // even when it proves useless: the back-end's code and Allegro's audio threads live as long as
    // the game, and a library's constructors may have left hooks behind (unloading a stray copy of
    // Xlib crashed the game).
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        gamelog::Warning("the sound module " + PrintablePath(module) + " could not be loaded (" +
                         PrintableText(dlerror()) + "); playing silently");
        return MakeNullSound();
    }
    auto open = reinterpret_cast<OpenSoundModuleFunction>(dlsym(handle, kOpenSoundModuleSymbol));
    if (open == nullptr) {
        const char* error = dlerror();
        gamelog::Warning("the sound module " + PrintablePath(module) + " could not be used (" +
                         PrintableText(error != nullptr ? error : "no entry point") +
                         "); playing silently");
        return MakeNullSound();
    }
    gamelog::Info("audio module: " + PrintablePath(module));
    const SoundModuleHost host{LogInfo, LogWarning};
    // Null means no device answered, which the module has already said.
    std::unique_ptr<SoundBackend> backend(open(&host));
    return backend != nullptr ? std::move(backend) : MakeNullSound();
}
