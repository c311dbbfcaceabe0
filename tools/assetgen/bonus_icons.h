// The three bonus icons, told apart by shape alone as they spin: bolt, snail, scissors.
#pragma once

#include "picture.h"

namespace assetgen {

enum class BonusIcon {
    kFaster,   // bonus1: lightning bolt
    kSlower,   // bonus2: snail
    kShorten,  // bonus3: scissors
};

// 64 x 64, drawn about the centre, which is the pivot the game spins them on.
Picture MakeBonusIcon(BonusIcon icon);

}  // namespace assetgen
