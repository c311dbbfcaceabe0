// The three one-shot effects: ball1.ogg (cut), ball2.ogg (eat) and ball3.ogg (run ended).
#pragma once

#include "sound.h"

namespace assetgen {

// A snip and a falling, hollow drop: the snake loses its tail.
StereoBuffer RenderCutSound();
// A short rising bloop: a pickup swallowed. The most frequent sound, so the lightest.
StereoBuffer RenderEatSound();
// A quick climbing chime: a run paid out. It plays together with the eat sound.
StereoBuffer RenderRunEndedSound();

}  // namespace assetgen
