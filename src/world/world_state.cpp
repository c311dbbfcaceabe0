// The world's records, its global state, the shared helpers and the start and end of a world.
#include <numbers>

#include "world/world.h"

int screenW = 0;
int screenH = 0;
bool running = false;

PlayEffectHook playEffectHook = nullptr;

void PlayEffect(int slot) {
    if (playEffectHook != nullptr) {
        playEffectHook(slot);
    }
}

const std::array<RgbaColor, 6> palette = {{
    {0.6f, 0.0f, 0.0f, 1.0f},
    {0.5f, 0.5f, 1.0f, 1.0f},
    {0.0f, 0.6f, 0.0f, 1.0f},
    {0.8f, 0.5f, 0.0f, 1.0f},
    {0.6f, 0.6f, 0.0f, 1.0f},
    {0.6f, 0.6f, 0.6f, 1.0f},
}};

std::unique_ptr<CSnake> snake;
std::vector<std::unique_ptr<CPickup>> pickups;
std::vector<std::unique_ptr<CBonus>> bonuses;
std::vector<std::unique_ptr<CExplosion>> explosions;
std::int32_t score = 0;
std::int32_t comboColor = 0;
std::int32_t comboCount = 1;
std::int32_t bonusCounter = 0;
std::int32_t bonusInterval = 0;
RandomGenerator worldRandom;

// Headings live in degrees because steering adds turn rates given in degrees. The conversion
// starts from the single-precision argument, so a heading handed over from another block picks up
// that rounding, as the snake's trail always has.
CBlock::CBlock(double x, double y, double radius, float headingRadians, RgbaColor color,
               std::int32_t colorIndex)
    : x(x),
      y(y),
      radius(radius),
      angle(static_cast<float>(headingRadians * 180 / std::numbers::pi)),
      color(color),
      colorIndex(colorIndex) {}

CPickup::CPickup(double x, double y, double radius, RgbaColor color, std::int32_t colorIndex,
                 std::int32_t points)
    : x(x), y(y), radius(radius), points(points), color(color), colorIndex(colorIndex) {}

std::int32_t RandomColorIndex() {
    return worldRandom.Next() % 6;
}

// A free span of W - 100 keeps everything 50 pixels clear of the left and top edges. With no
// screen mode the span is negative and C's remainder keeps the sign of the draw, so spawns still
// land in 50..149. A span of exactly zero (a 100-pixel screen) would divide by zero; there is
// no room to choose from then, so the draw is still made (keeping the sequence) and ignored.
static std::int32_t RandomCoordinate(int extent) {
    const int span = extent - 100;
    const int r = worldRandom.Next();
    return (span == 0 ? 0 : r % span) + 50;
}

SpawnPosition RandomSpawnPosition() {
    const std::int32_t x = RandomCoordinate(screenW);
    const std::int32_t y = RandomCoordinate(screenH);
    return {x, y};
}

void SpawnExplosion(double x, double y, double maxRadius, double growth, RgbaColor color) {
    explosions.push_back(std::make_unique<CExplosion>(x, y, maxRadius, growth, color));
}

bool BeginWorldTick(const KeyState& key) {
    UpdateBonuses();
    return snake->Update(key);
}

void EndWorldTick() {
    UpdateExplosions();
    AdvanceBonusSpawn();
}

bool RunWorldTick(const KeyState& key) {
    const bool left = BeginWorldTick(key);
    EndWorldTick();
    return left;
}

void CreateStartingWorld() {
    for (int i = 0; i < 3; ++i) {
        SpawnPickup();
    }
    snake = std::make_unique<CSnake>(screenW / 2, screenH - 100, 2.0);
    comboColor = 0;
    comboCount = 1;
    bonusCounter = 0;
    bonusInterval = worldRandom.Next() % 1000 + 500;
    score = 0;
}

namespace {
template <typename T>
void DestroyAll(std::vector<std::unique_ptr<T>>& list) {
    for (auto& entry : list) {
        entry.reset();
    }
    list.clear();
}
}  // namespace

void DestroyWorld() {
    DestroyAll(pickups);
    DestroyAll(bonuses);
    DestroyAll(explosions);
    snake.reset();
}

void ResetWorld() {
    DestroyWorld();
    screenW = 800;
    screenH = 600;
    running = true;
    playEffectHook = nullptr;
    score = 0;
    comboColor = 0;
    comboCount = 1;
    bonusCounter = 0;
    bonusInterval = 0;
    worldRandom.Seed(1);
}
