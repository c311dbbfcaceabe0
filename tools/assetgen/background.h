// The play field's backdrop, bg.png: deep water with light from above, drawn under everything.
#pragma once

#include "picture.h"

namespace assetgen {

// 800 x 600, opaque. The game shows it at 45 % over black, so it is painted brighter than it
// will ever appear.
Picture MakeBackground();

}  // namespace assetgen
