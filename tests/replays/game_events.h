// What happened in a game, as seen from outside the world while it runs: the events each stored
// replay is chosen for. Shared by the generator that picks the games and the test that replays
// them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "flow/replay.h"
#include "world/world.h"

namespace replay_test {

class GameEvents : public ReplayObserver {
public:
    int pickupsEaten = 0;
    int runsPaid = 0;  // runs of two or more broken by another colour
    int longestRunPaid = 0;
    int bites = 0;
    std::array<int, 3> bonusesTaken{};  // by bonus type: speed up, slow down, shorten
    int shortenings = 0;                // shorten bonuses that actually cut five blocks
    int longest = 0;                    // the snake's greatest length

    void BeforeTick(std::uint32_t) override {
        cutsThisTick_ = 0;
        lengthBefore_ = snake->blocks.size();
        bonusesBefore_.clear();
        for (const auto& b : bonuses) {
            bonusesBefore_.push_back({b->type, b->x, b->y, b->age});
        }
    }

    void OnEffect(int slot) override {
        if (slot == kEatSound) {
            ++pickupsEaten;
        } else if (slot == kRunEndedSound) {
            // The fanfare plays before the run is reset, so comboCount still holds its length.
            ++runsPaid;
            longestRunPaid = std::max(longestRunPaid, static_cast<int>(comboCount));
        } else if (slot == kCutSound) {
            ++cutsThisTick_;
        }
    }

    void AfterTick(std::uint32_t) override {
        int shortenTaken = 0;
        for (const Seen& before : bonusesBefore_) {
            const bool stillThere = std::any_of(bonuses.begin(), bonuses.end(), [&](const auto& b) {
                return b->type == before.type && b->x == before.x && b->y == before.y;
            });
            // A bonus leaves early only when the head takes it; expiry comes at an age of 1.
            if (!stillThere && before.age < 0.99) {
                ++bonusesTaken[static_cast<std::size_t>(before.type)];
                shortenTaken += before.type == 2 ? 1 : 0;
            }
        }
        // The cut sound means a bite, or a shorten bonus taken (which plays it even when the snake
        // is too short to lose anything).
        bites += std::max(0, cutsThisTick_ - shortenTaken);
        if (shortenTaken > 0 && lengthBefore_ >= 10 && snake->blocks.size() + 5 <= lengthBefore_) {
            ++shortenings;
        }
        longest = std::max(longest, static_cast<int>(snake->blocks.size()));
    }

private:
    struct Seen {
        std::int32_t type;
        std::int32_t x;
        std::int32_t y;
        double age;
    };
    std::vector<Seen> bonusesBefore_;
    std::size_t lengthBefore_ = 0;
    int cutsThisTick_ = 0;
};

}  // namespace replay_test
