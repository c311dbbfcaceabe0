// Bonuses: the spawn schedule, the pulsing and fading animation, collection and expiry.
#include <cstddef>

#include "world/world.h"

namespace {

// Every bonus fades from full opacity to nothing over 1000 ticks (about 12 seconds) and pulses
// between 80 % and 100 % of its 32-pixel size.
constexpr double kLifetime = 1.0;
constexpr double kAgePerTick = 0.001;
constexpr double kMaxSize = 32.0;
constexpr double kPulseRatio = 1.25;
constexpr double kPulseStep = 0.1;
constexpr double kSpin = 0.01;

// The two speeds the snake moves at; speed bonuses step between them.
constexpr double kSlowSpeed = CSnake::kMinSpeed;
constexpr double kFastSpeed = CSnake::kMaxSpeed;
constexpr double kSpeedStep = 2.0;
// 1.4 degrees per tick at normal speed becomes 3.0 when fast, so the turning circle widens only a
// little although the snake doubles its speed.
constexpr double kTurnRateStep = 1.6;

// Shortening keeps the snake at five blocks or more.
constexpr std::size_t kShortenMinLength = 10;
constexpr std::size_t kShortenBy = 5;

RgbaColor ColorOfType(std::int32_t type) {
    switch (type) {
        case kSpeedUp:
            return {0.1f, 0.1f, 1.0f, 0.5f};
        case kSlowDown:
            return {1.0f, 0.1f, 0.1f, 0.5f};
        case kShorten:
            return {1.0f, 0.5f, 0.1f, 0.5f};
        default:
            return {0.0f, 0.0f, 0.0f, 0.0f};
    }
}

// The snake only clamps its speed when it moves, so a second speed bonus collected in the same
// tick would otherwise judge "already fast" or "already slow" from an out-of-range 6 or 0 and
// leave the turn rate out of step with the speed (three in one tick could even reverse the
// steering). Judging from the speed the snake would actually move at keeps the two states paired.
void SpeedUp(CSnake& s) {
    s.speed = CSnake::ClampedSpeed(s.speed);
    if (s.speed < kFastSpeed) {
        s.turnRate += kTurnRateStep;
    }
    s.speed += kSpeedStep;
}

void SlowDown(CSnake& s) {
    s.speed = CSnake::ClampedSpeed(s.speed);
    if (s.speed > kSlowSpeed) {
        s.turnRate -= kTurnRateStep;
    }
    s.speed -= kSpeedStep;
}

void Shorten(CSnake& s) {
    auto& blocks = s.blocks;
    const std::size_t n = blocks.size();
    if (n >= kShortenMinLength) {
        for (std::size_t k = n; k-- > n - kShortenBy;) {
            const CBlock& c = *blocks[k];
            SpawnExplosion(c.x, c.y, 100, 1.5, c.color);
            blocks[k].reset();
        }
        blocks.erase(blocks.end() - static_cast<std::ptrdiff_t>(kShortenBy), blocks.end());
    }
    // The cut sound plays even when the snake is too short to lose anything: the player still
    // hears that the bonus was taken.
    PlayEffect(kCutSound);
}

void ApplyEffect(std::int32_t type) {
    switch (type) {
        case kSpeedUp:
            SpeedUp(*snake);
            break;
        case kSlowDown:
            SlowDown(*snake);
            break;
        case kShorten:
            Shorten(*snake);
            break;
        default:
            break;
    }
}

void RemoveBonusAt(std::size_t i) {
    bonuses[i].reset();
    bonuses.erase(bonuses.begin() + static_cast<std::ptrdiff_t>(i));
}
}  // namespace

CBonus::CBonus(std::int32_t type, std::int32_t x, std::int32_t y, double lifetime, double maxSize,
               double spin)
    : type(type),
      x(x),
      y(y),
      age(0),
      lifetime(lifetime),
      minSize(maxSize / kPulseRatio),
      size(maxSize),
      maxSize(maxSize),
      shrinking(true),
      angle(0),
      spin(spin),
      alpha(1.0),
      color(ColorOfType(type)) {}

void CBonus::Update() {
    if (minSize >= size) {
        shrinking = false;
    } else if (size >= maxSize) {
        shrinking = true;
    }
    size += shrinking ? -kPulseStep : kPulseStep;
    angle += spin;
    alpha = 1 - age;
    age += kAgePerTick;
}

void UpdateBonuses() {
    for (std::size_t i = 0; i < bonuses.size(); ++i) {
        CBonus& b = *bonuses[i];
        b.Update();
        const CBlock& head = *snake->blocks[0];
        const double dx = static_cast<double>(b.x) - head.x;
        const double dy = static_cast<double>(b.y) - head.y;
        if (dx * dx + dy * dy < head.radius * head.radius) {
            ApplyEffect(b.type);
            SpawnExplosion(b.x, b.y, 150, 2.0, b.color);
            RemoveBonusAt(i);
        }
        // Expiry looks at whatever now stands at i, so the entry that slid into a collected
        // bonus's slot can expire in this tick although it is only animated in the next.
        if (i < bonuses.size() && bonuses[i]->age > bonuses[i]->lifetime) {
            RemoveBonusAt(i);
        }
    }
}

void AdvanceBonusSpawn() {
    ++bonusCounter;
    if (bonusCounter < bonusInterval) {
        return;
    }
    bonusCounter = 0;
    bonusInterval = worldRandom.Next() % 1000 + 500;
    const std::int32_t type = worldRandom.Next() % 3;
    const SpawnPosition at = RandomSpawnPosition();
    bonuses.push_back(std::make_unique<CBonus>(type, at.x, at.y, kLifetime, kMaxSize, kSpin));
}
