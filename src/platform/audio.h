// Music and sound effects, with a silent back-end for machines that have no sound device.
#pragma once

#include <filesystem>
#include <memory>

class SoundBackend {
public:
    virtual ~SoundBackend() = default;
    // Each load reports failure but leaves the sound silent: the game goes on without it.
    virtual bool OpenMusic(const std::filesystem::path& file) = 0;
    virtual bool LoadEffect(int slot, const std::filesystem::path& file) = 0;  // slot 1..3
    // Loops the music for the rest of the run; volume on a 0..255 scale.
    virtual void PlayMusic(int volume) = 0;
    virtual void PlayEffect(int slot) = 0;
    virtual void SetMuted(bool muted) = 0;
    virtual bool Muted() const = 0;
    virtual bool Silent() const = 0;
    // Called once a frame: a sound server that went away leaves the game silent, said once.
    virtual void CheckDevice() {}
};

// The Allegro back-end, from the sound module beside the program (or in its installed library
// folder), when the module loads and a sound device answers; otherwise the null one, after one
// warning. Silent asked for gives the null one without loading the module at all.
std::unique_ptr<SoundBackend> OpenSound(bool forceSilent);
std::unique_ptr<SoundBackend> MakeNullSound();
