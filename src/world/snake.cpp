// The snake: its construction, growth, steering, trailing body, self-bite and screen test.
#include <cmath>
#include <numbers>

#include "world/world.h"

namespace {
// Every ball of the snake has this radius; the head's reach for pickups and bonuses is the same.
constexpr double kBlockRadius = 25.0;
constexpr double kStartTurnRate = 1.4;
// A follower keeps its heading until the gap has opened to sqrt(1.25) radii (about 28 px at
// radius 25), which is what lets the body swing out in loose curves instead of a rigid line.
constexpr double kFollowSlack = 1.25;
// The head always overlaps the block right behind it, so a bite counts from the third block on.
constexpr std::size_t kFirstBitableBlock = 2;
// A bitten-off block costs five times what a pickup of its colour pays.
constexpr std::int32_t kBitePenaltyPerColor = 250;

double Radians(float degrees) {
    return degrees * std::numbers::pi / 180;
}
}  // namespace

CSnake::CSnake(double x, double y, double speed)
    : x(x), y(y), speed(speed), turnRate(kStartTurnRate) {
    const std::int32_t head = RandomColorIndex();
    blocks.push_back(std::make_unique<CBlock>(x, y, kBlockRadius, 0.0f, palette[head], head));
    for (int i = 0; i < 3; ++i) {
        const std::int32_t c = RandomColorIndex();
        AddBlock(palette[c], c);
    }
}

CSnake::~CSnake() {
    for (auto& block : blocks) {
        block.reset();
    }
    blocks.clear();
}

void CSnake::AddBlock(RgbaColor color, std::int32_t colorIndex) {
    const CBlock& tail = *blocks.back();
    const double heading = Radians(tail.angle);
    blocks.push_back(std::make_unique<CBlock>(tail.x - std::cos(heading) * tail.radius,
                                              tail.y - std::sin(heading) * tail.radius, tail.radius,
                                              static_cast<float>(heading), color, colorIndex));
}

namespace {
// Cuts the snake at index i: every block from there to the tail bursts and costs points, and the
// run in progress is dropped in favour of the colour now at the tail.
void BiteAt(std::vector<std::unique_ptr<CBlock>>& blocks, std::size_t i) {
    for (std::size_t j = i; j < blocks.size(); ++j) {
        const CBlock& b = *blocks[j];
        SpawnExplosion(b.x, b.y, 100, 1.5, b.color);
        score -= b.colorIndex * kBitePenaltyPerColor + kBitePenaltyPerColor;
        blocks[j].reset();
    }
    PlayEffect(kCutSound);
    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i), blocks.end());
    comboColor = blocks.back()->colorIndex;
    comboCount = 1;
}
}  // namespace

bool CSnake::Update(const KeyState& key) {
    speed = ClampedSpeed(speed);

    CBlock& head = *blocks[0];
    if (key[scancode::kLeft] != 0) {
        head.angle = static_cast<float>(head.angle - turnRate);
    }
    if (key[scancode::kRight] != 0) {
        head.angle = static_cast<float>(head.angle + turnRate);
    }

    for (std::size_t i = 0; i < blocks.size(); ++i) {
        CBlock& b = *blocks[i];
        if (i >= 1) {
            const CBlock& ahead = *blocks[i - 1];
            const double dx = b.x - ahead.x;
            const double dy = b.y - ahead.y;
            if (dx * dx + dy * dy > kFollowSlack * (b.radius * b.radius)) {
                // The arc tangent runs in single precision, as the game's trail always has; the
                // extra half turn makes the block face its predecessor rather than away from it.
                const float toward = std::atan2(static_cast<float>(dy), static_cast<float>(dx));
                b.angle = static_cast<float>(toward * 180 / std::numbers::pi - 180);
            }
        }
        const double heading = Radians(b.angle);
        b.x += std::cos(heading) * speed;
        b.y += std::sin(heading) * speed;
        if (i >= kFirstBitableBlock) {
            const double dx = b.x - head.x;
            const double dy = b.y - head.y;
            if (dx * dx + dy * dy < b.radius * b.radius) {
                BiteAt(blocks, i);
                break;
            }
        }
    }

    EatPickups();

    // Once the game is over, later ticks never end it again, whichever edge the head crosses.
    const CBlock& front = *blocks[0];
    if (running && (front.x < 0 || front.x > screenW || front.y < 0 || front.y > screenH)) {
        running = false;
        return true;
    }
    return false;
}
