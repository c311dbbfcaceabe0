// The game world: entity records, the global lists that own them, and the per-tick operations.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/keys.h"
#include "core/rgba_color.h"
#include "world/random_generator.h"

// ---- What the game flow hands the world -------------------------------------------------------

// W and H of the current screen mode; 0 until the screen is set up.
extern int screenW;
extern int screenH;
// The game-in-progress flag; the snake clears it when its head leaves the screen.
extern bool running;

// Effect sample slots: 1 cut, 2 eat, 3 run ended.
inline constexpr int kCutSound = 1;
inline constexpr int kEatSound = 2;
inline constexpr int kRunEndedSound = 3;
using PlayEffectHook = void (*)(int slot);
extern PlayEffectHook playEffectHook;  // may be null: then effects are silent
void PlayEffect(int slot);

// ---- Entities ---------------------------------------------------------------------------------
// Each entity's Draw is declared with it, where the game's design puts it, but defined in
// presentation (scene.cpp): the world itself is built and tested without any drawing library.

class CBlock {
public:
    CBlock(double x, double y, double radius, float headingRadians, RgbaColor color,
           std::int32_t colorIndex);
    virtual ~CBlock() = default;

    double x;
    double y;
    double radius;
    float angle;  // degrees, never wrapped
    RgbaColor color;
    std::int32_t colorIndex;
};

class CPickup {
public:
    CPickup(double x, double y, double radius, RgbaColor color, std::int32_t colorIndex,
            std::int32_t points);
    virtual ~CPickup() = default;

    void Draw() const;  // presentation

    double x;
    double y;
    double radius;
    std::int32_t points;
    RgbaColor color;
    std::int32_t colorIndex;
};

class CSnake {
public:
    // Bonuses push the speed one step outside these bounds; the snake pulls it back before it
    // moves, so blocks only ever move 2 or 4 pixels a tick.
    static constexpr double kMinSpeed = 2.0;
    static constexpr double kMaxSpeed = 4.0;
    // The speed the snake moves at: speed brought back into kMinSpeed..kMaxSpeed.
    static constexpr double ClampedSpeed(double speed) {
        return speed < kMinSpeed ? kMinSpeed : (speed > kMaxSpeed ? kMaxSpeed : speed);
    }

    CSnake(double x, double y, double speed);
    virtual ~CSnake();

    void AddBlock(RgbaColor color, std::int32_t colorIndex);
    // True when this update's screen test found the head beyond an edge while the game was
    // running; `running` is cleared then, and the caller ends the game.
    bool Update(const KeyState& key);
    void Draw() const;  // presentation

    double x;
    double y;
    double speed;
    double turnRate;
    std::vector<std::unique_ptr<CBlock>> blocks;  // [0] is the head
};

// What a bonus does when the snake's head touches it; also the index of its picture.
enum BonusType : std::int32_t { kSpeedUp = 0, kSlowDown = 1, kShorten = 2 };
inline constexpr int kBonusTypeCount = 3;

class CBonus {
public:
    CBonus(std::int32_t type, std::int32_t x, std::int32_t y, double lifetime, double maxSize,
           double spin);
    virtual ~CBonus() = default;

    void Update();
    void Draw() const;  // presentation

    std::int32_t type;
    std::int32_t x;
    std::int32_t y;
    double age;
    double lifetime;
    double minSize;
    double size;
    double maxSize;
    bool shrinking;
    double angle;  // radians
    double spin;
    double alpha;
    RgbaColor color;
};

class CExplosion {
public:
    CExplosion(double x, double y, double maxRadius, double growth, RgbaColor color);
    virtual ~CExplosion() = default;

    void Update();
    void Draw() const;  // presentation

    double x;
    double y;
    double radius;
    double maxRadius;
    double growth;
    double alpha;
    RgbaColor color;
};

// ---- World state ------------------------------------------------------------------------------

extern const std::array<RgbaColor, 6> palette;

extern std::unique_ptr<CSnake> snake;
extern std::vector<std::unique_ptr<CPickup>> pickups;
extern std::vector<std::unique_ptr<CBonus>> bonuses;
extern std::vector<std::unique_ptr<CExplosion>> explosions;
extern std::int32_t score;
extern std::int32_t comboColor;
extern std::int32_t comboCount;
extern std::int32_t bonusCounter;
extern std::int32_t bonusInterval;
// Every random choice of the world; a game is its seed and its steering.
extern RandomGenerator worldRandom;

// ---- Operations -------------------------------------------------------------------------------

std::int32_t RandomColorIndex();
struct SpawnPosition {
    std::int32_t x;
    std::int32_t y;
};
SpawnPosition RandomSpawnPosition();
void SpawnExplosion(double x, double y, double maxRadius, double growth, RgbaColor color);
void SpawnPickup();
void EatPickups();
void UpdateBonuses();
void AdvanceBonusSpawn();
void UpdateExplosions();

// One logic tick, in the game's fixed order: bonuses, snake (with its pickup step), explosions,
// bonus schedule. It comes in two parts because the snake's screen test ends the game in the
// middle of a tick: BeginWorldTick runs the bonuses and the snake and returns true when the head
// left the field; the caller shows the game over, then EndWorldTick runs the rest of that tick.
bool BeginWorldTick(const KeyState& key);
void EndWorldTick();
// Both parts with nothing between them; true when the head left the field.
bool RunWorldTick(const KeyState& key);

// The starting world: three pickups, the four-block snake at (W / 2, H - 100), the run (0, 1),
// the bonus schedule and score 0. Draws its random numbers in the game's fixed order.
void CreateStartingWorld();
// Destroys every entity: pickups, bonuses, explosions, then the snake; leaves every list empty.
void DestroyWorld();
// Everything the world holds as at program start, on an 800 x 600 screen and running: no
// entities, no hooks, score 0, the run (0, 1), the bonus schedule at zero and the generator seeded
// with 1. The blank page that start-up, the replay check, tests and benchmarks start from.
void ResetWorld();
