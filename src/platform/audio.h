// Music and sound effects, with a silent back-end for machines that have no sound device.
#pragma once

#include <filesystem>
#include <functional>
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
    // Called once a frame; never waits for the sound server.
    virtual void CheckDevice() {}
};

// The Allegro back-end, from the sound module beside the program (or in its installed library
// folder), when the module loads and a sound device answers within two seconds; otherwise the
// null one, after one warning. Silent asked for gives the null one without loading the module at
// all. giveUp is asked while the sound server is awaited: true (the game is closing) stops the
// wait at once.
std::unique_ptr<SoundBackend> OpenSound(bool forceSilent, const std::function<bool()>& giveUp);
std::unique_ptr<SoundBackend> MakeNullSound();

// Stops and releases the sound, waiting at most a fraction of a second: a sound server that
// stalls must not keep the game from ending. Past that the sound is left behind, said in the log.
void CloseSound(std::unique_ptr<SoundBackend>& sound);
// True once sound was left behind, at start-up or at the end: its libraries may still be busy on a
// thread of their own, so the process must end without shutting them down (EndProcess).
bool SoundLeftBehind();
// Ends the process at once with the given status, output flushed, running no exit handlers (they
// would shut down the sound that was left behind, and wait for it).
[[noreturn]] void EndProcess(int status);
