// Pickups: spawning, eating them with the head, and the run of one colour that pays when it ends.
#include <cstddef>

#include "world/world.h"

namespace {
constexpr double kPickupRadius = 15.0;

// A pickup of colour c is worth (c + 1) * 50, and a run pays that much for each pickup in it.
std::int32_t PointsOf(std::int32_t colorIndex) {
    return colorIndex * 50 + 50;
}

void ApplyRunRule(std::int32_t colorIndex) {
    if (colorIndex == comboColor) {
        ++comboCount;
        return;
    }
    // A run of one pays too, but only a real run earns the fanfare.
    if (comboCount > 1) {
        PlayEffect(kRunEndedSound);
    }
    score += PointsOf(comboColor) * comboCount;
    comboColor = colorIndex;
    comboCount = 1;
}
}  // namespace

void SpawnPickup() {
    const std::int32_t c = RandomColorIndex();
    const SpawnPosition at = RandomSpawnPosition();
    pickups.push_back(
        std::make_unique<CPickup>(at.x, at.y, kPickupRadius, palette[c], c, PointsOf(c)));
}

void EatPickups() {
    for (std::size_t j = 0; j < pickups.size(); ++j) {
        const CBlock& head = *snake->blocks[0];
        const CPickup& p = *pickups[j];
        const double dx = p.x - head.x;
        const double dy = p.y - head.y;
        // Only the head's reach counts: a pickup is swallowed once its centre is inside the head.
        if (!(dx * dx + dy * dy < head.radius * head.radius)) {
            continue;
        }
        PlayEffect(kEatSound);
        snake->AddBlock(p.color, p.colorIndex);
        SpawnExplosion(p.x, p.y, 200, 3.0, p.color);
        const CBlock& tail = *snake->blocks.back();
        SpawnExplosion(tail.x, tail.y, 100, 4.0, tail.color);
        score += p.points;
        ApplyRunRule(p.colorIndex);
        pickups[j].reset();
        pickups.erase(pickups.begin() + static_cast<std::ptrdiff_t>(j));
        SpawnPickup();
    }
}
