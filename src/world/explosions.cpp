// Explosions: discs of colour that widen and fade out after a game event.
#include <cstddef>

#include "world/world.h"

namespace {
// Every burst starts half transparent.
constexpr double kStartAlpha = 0.5;
}  // namespace

CExplosion::CExplosion(double x, double y, double maxRadius, double growth, RgbaColor color)
    : x(x),
      y(y),
      radius(0),
      maxRadius(maxRadius),
      growth(growth),
      alpha(kStartAlpha),
      color(color.WithAlpha(static_cast<float>(kStartAlpha))) {}

// Opacity falls by growth / maxRadius per step, so a burst has faded out by the time it is half
// as wide as its limit; the limit itself is never reached in play.
void CExplosion::Update() {
    if (maxRadius > radius) {
        radius += growth;
        alpha = alpha - growth / maxRadius;
        color = color.WithAlpha(static_cast<float>(alpha));
    }
}

void UpdateExplosions() {
    for (std::size_t i = 0; i < explosions.size(); ++i) {
        explosions[i]->Update();
        if (explosions[i]->alpha <= 0) {
            explosions[i].reset();
            explosions.erase(explosions.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}
