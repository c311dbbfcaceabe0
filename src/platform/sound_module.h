// What the game and its sound module share. The module carries the Allegro audio add-ons and
// libpulse, which a muted game never maps; the game opens it with dlopen only when sound is wanted.
#pragma once

#include <cstddef>

#include "platform/audio.h"

// The module writes no log of its own: its lines go through these to the game's one log.
struct SoundModuleHost {
    void (*info)(const char* text, std::size_t length);
    void (*warning)(const char* text, std::size_t length);
};

// The back-end, owned by the caller, or null when no device answers (said through the host
// first). C++ objects cross here, so the name carries the interface's version, to be raised with
// any change to SoundBackend or the host: a module built for another version then lacks the name
// and is refused by dlsym instead of being called.
using OpenSoundModuleFunction = SoundBackend* (*)(const SoundModuleHost* host);
inline constexpr const char* kOpenSoundModuleSymbol = "beadsnake_open_sound_v1";
