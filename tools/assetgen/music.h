// Velmarine.ogg: the background music, a 32-bar loop composed and rendered in code.
#pragma once

#include <cstddef>

#include "sound.h"

namespace assetgen {

// 105 beats a minute is exactly 25200 frames a beat at 44.1 kHz, so every bar, beat and
// sixteenth falls on a whole frame and the loop's length is exact.
inline constexpr int kMusicBeatFrames = 25200;
inline constexpr int kMusicBars = 32;
inline constexpr std::size_t kMusicFrames =
    static_cast<std::size_t>(kMusicBars) * 4 * kMusicBeatFrames;

// The finished loop, mastered: its last frame runs straight on into its first.
StereoBuffer RenderMusic();

}  // namespace assetgen
