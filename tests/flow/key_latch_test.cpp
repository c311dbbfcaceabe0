// Held keys act once; message screens wait for a fresh press.
#include "flow/key_latch.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

using scancode::kEnter;
using scancode::kEscape;
using scancode::kP;

KeyState Keys(std::initializer_list<int> down) {
    KeyState key{};
    for (int code : down) {
        key[static_cast<std::size_t>(code)] = 1;
    }
    return key;
}

// Feeds one key state per consumed tick; returns the tick on which the screen closed, or -1.
int TicksUntilClosed(KeyState& latch, int closeKey, std::initializer_list<KeyState> ticks) {
    int tick = 0;
    for (const KeyState& key : ticks) {
        if (MessageScreenTick(key, latch, closeKey)) {
            return tick;
        }
        ++tick;
    }
    return -1;
}

TEST(MessageScreen, EnterHeldWhileTheGameStartsClosesTheStartScreenOnItsFirstTick) {
    KeyState latch{};
    EXPECT_EQ(TicksUntilClosed(latch, kEnter, {Keys({kEnter})}), 0);
    EXPECT_EQ(latch[kEnter], 1) << "the same press must not act again";
}

TEST(MessageScreen, APauseOpenedByAHeldPClosesOnlyAfterPIsSeenUpAndPressedAgain) {
    KeyState key = Keys({kP});
    KeyState latch{};
    ASSERT_TRUE(ControlKeyPressed(key, latch, kP));
    EXPECT_EQ(TicksUntilClosed(latch, kP, {key, key, Keys({}), Keys({}), Keys({kP})}), 4);
    // Back in play with P still held: no second pause until it has been released.
    EXPECT_FALSE(ControlKeyPressed(Keys({kP}), latch, kP));
    EXPECT_FALSE(ControlKeyPressed(Keys({}), latch, kP));
    EXPECT_TRUE(ControlKeyPressed(Keys({kP}), latch, kP));
}

TEST(MessageScreen, EscapeDuringThePauseDoesNotCloseItOrEndTheGame) {
    KeyState latch = Keys({kP});
    EXPECT_EQ(TicksUntilClosed(latch, kP, {Keys({kEscape}), Keys({kEscape}), Keys({kEscape})}), -1);
    EXPECT_EQ(latch[kEscape], 1) << "copied from the key state while the screen waited";
}

TEST(MessageScreen, TheEscapeThatClosesGameOverDoesNotActAgainInTheLoop) {
    KeyState latch = Keys({kEscape});
    EXPECT_EQ(TicksUntilClosed(latch, kEscape, {Keys({kEscape}), Keys({}), Keys({kEscape})}), 2);
    EXPECT_FALSE(ControlKeyPressed(Keys({kEscape}), latch, kEscape));
}

TEST(ControlKeys, AnEscapeHeldWhenAMessageClosedWorksAgainOnceReleased) {
    // The pause closes on a tick where Escape is also down: its latch is copied as set.
    KeyState latch = Keys({kP});
    ASSERT_EQ(TicksUntilClosed(latch, kP, {Keys({kEscape}), Keys({kEscape, kP})}), 1);
    EXPECT_EQ(latch[kEscape], 1);
    EXPECT_FALSE(ControlKeyPressed(Keys({kEscape}), latch, kEscape));
    EXPECT_FALSE(ControlKeyPressed(Keys({}), latch, kEscape));
    EXPECT_TRUE(ControlKeyPressed(Keys({kEscape}), latch, kEscape))
        << "Escape must end the game once it has been released and pressed again";
}

}  // namespace
