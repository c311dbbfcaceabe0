#include "platform/audio.h"

#include <string>
#include <string_view>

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

void LogInfo(const char* text, std::size_t length) {
    gamelog::Info(std::string_view(text, length));
}
void LogWarning(const char* text, std::size_t length) {
    gamelog::Warning(std::string_view(text, length));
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
    const LoadedModule module =
        OpenGameModule(BEADSNAKE_SOUND_MODULE, kOpenSoundModuleSymbol, "sound");
    if (module.entry == nullptr) {
        gamelog::Warning(module.error + "; playing silently");
        return MakeNullSound();
    }
    auto open = reinterpret_cast<OpenSoundModuleFunction>(module.entry);
    gamelog::Info("audio module: " + PrintablePath(module.file));
    const SoundModuleHost host{LogInfo, LogWarning};
    // Null means no device answered, which the module has already said.
    std::unique_ptr<SoundBackend> backend(open(&host));
    return backend != nullptr ? std::move(backend) : MakeNullSound();
}
