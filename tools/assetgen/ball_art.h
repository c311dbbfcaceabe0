// The ball picture behind every block, pickup and bonus halo, and the desktop icons drawn from it.
#pragma once

#include "picture.h"

namespace assetgen {

// Opacity of the ball at a point measured in ball radii from its centre (the rim is at 1).
// The game tints blocks and pickups with a flat colour, so this is all the shading they get.
double BallAlpha(double nx, double ny);

// part2.png with part2_a.png: 64 x 64. The colour shows only in the bonus halo.
Picture MakeBallPicture();

// A square icon `size` pixels wide: a little snake of balls on a dark rounded tile.
Picture MakeAppIcon(int size);

}  // namespace assetgen
