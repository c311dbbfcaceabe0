// The held-key state the game reads once per tick: no tap between two ticks is lost.
#include <gtest/gtest.h>

#include "platform/keyboard.h"

namespace {

using scancode::kLeft;

class KeyboardTest : public ::testing::Test {
protected:
    // The keyboard state is global and shared by all tests, so each test starts from it reset:
    // focus on, nothing held or latched, no recorded presses and no command-key filter.
    void SetUp() override {
        keyboard::SetFocus(true);
        keyboard::ReleaseAll();
        keyboard::ClearKeybuf();
        keyboard::ForgetPresses();
        keyboard::SetCommandKeys(nullptr);
    }
};

TEST_F(KeyboardTest, ATapBetweenTwoTicksReadsAsHeldForExactlyOneTick) {
    // Press and release both happen before a tick; Keys shows only what the last ClearKeybuf
    // latched.
    keyboard::Set(kLeft, true);
    keyboard::Set(kLeft, false);
    EXPECT_EQ(keyboard::Keys()[kLeft], 0) << "nothing changes before the tick";
    // ClearKeybuf is the tick boundary: this one latches the tap, the next one drops it, because
    // the key is already up.
    keyboard::ClearKeybuf();
    EXPECT_EQ(keyboard::Keys()[kLeft], 1) << "the tick sees the tap";
    keyboard::ClearKeybuf();
    EXPECT_EQ(keyboard::Keys()[kLeft], 0) << "and forgets it on the next";
}

TEST_F(KeyboardTest, AKeyStillDownStaysHeldAcrossTicksUntilReleased) {
    keyboard::Set(kLeft, true);
    for (int tick = 0; tick < 3; ++tick) {
        keyboard::ClearKeybuf();
        EXPECT_EQ(keyboard::Keys()[kLeft], 1) << "tick " << tick;
    }
    keyboard::Set(kLeft, false);
    keyboard::ClearKeybuf();
    EXPECT_EQ(keyboard::Keys()[kLeft], 0);
}

TEST_F(KeyboardTest, LosingTheFocusReleasesEveryKeyAndCodesPast126AreIgnored) {
    keyboard::Set(kLeft, true);
    // kKeyCount and -1 lie outside the key table and must be ignored without writing anything.
    keyboard::Set(kKeyCount, true);
    keyboard::Set(-1, true);
    keyboard::ReleaseAll();
    keyboard::ClearKeybuf();
    for (int code = 0; code < kKeyCount; ++code) {
        EXPECT_EQ(keyboard::Keys()[static_cast<std::size_t>(code)], 0) << code;
    }
}

TEST_F(KeyboardTest, CommandKeysAreListedAmongThePressesButNeverReadAsHeld) {
    // The filter gets the code and whether Alt was down, so Enter counts as a command only
    // together with Alt.
    keyboard::SetCommandKeys([](int code, bool alt) {
        return code == scancode::kF11 || (code == scancode::kEnter && alt);
    });
    keyboard::KeyDown(scancode::kF11, false);
    keyboard::KeyDown(scancode::kEnter, true);
    keyboard::KeyDown(scancode::kM, false);
    keyboard::ClearKeybuf();
    EXPECT_EQ(keyboard::Keys()[scancode::kF11], 0);
    EXPECT_EQ(keyboard::Keys()[scancode::kEnter], 0) << "Alt+Enter is no Enter for the game";
    EXPECT_EQ(keyboard::Keys()[scancode::kM], 1);
    // Presses lists every KeyDown in order, command keys included, with its Alt flag.
    const auto presses = keyboard::Presses();
    ASSERT_EQ(presses.size(), 3u);
    EXPECT_EQ(presses[0].code, scancode::kF11);
    EXPECT_TRUE(presses[1].alt);
    EXPECT_EQ(presses[2].code, scancode::kM);
    keyboard::ForgetPresses();
    EXPECT_TRUE(keyboard::Presses().empty());
}

TEST_F(KeyboardTest, PadInputMapsToGameKeysOnlyFromTheSticksThatSteerAndOnlyWithTheFocus) {
    struct Case {
        const char* input;
        void (*apply)();
        int key;  // the game key that must read as held, or -1 for none
    };
    const Case cases[] = {
        {"button A", [] { keyboard::PadButton(0, true); }, scancode::kEnter},
        {"button Back", [] { keyboard::PadButton(6, true); }, scancode::kEscape},
        {"button Start", [] { keyboard::PadButton(7, true); }, scancode::kP},
        {"left stick pushed left", [] { keyboard::PadStick(0, false, -0.9f); }, scancode::kLeft},
        {"d-pad pushed right", [] { keyboard::PadStick(3, true, 0.9f); }, scancode::kRight},
        {"a trigger at rest", [] { keyboard::PadStick(2, false, -1.0f); }, -1},
        {"left stick barely moved", [] { keyboard::PadStick(0, false, -0.4f); }, -1},
        {"button A without the focus",
         [] {
             keyboard::SetFocus(false);
             keyboard::PadButton(0, true);
         },
         -1},
    };
    for (const Case& c : cases) {
        // Resets the shared state between cases, including the focus switched off by the last
        // case.
        SetUp();
        c.apply();
        keyboard::ClearKeybuf();
        int heldCount = 0;
        for (int code = 0; code < kKeyCount; ++code) {
            // Summing every key proves that each input holds exactly one game key, not one among
            // several.
            heldCount += keyboard::Keys()[static_cast<std::size_t>(code)];
        }
        if (c.key < 0) {
            EXPECT_EQ(heldCount, 0) << c.input;
        } else {
            EXPECT_EQ(heldCount, 1) << c.input;
            EXPECT_EQ(keyboard::Keys()[static_cast<std::size_t>(c.key)], 1) << c.input;
        }
    }
}

// A game that ended with the window in the background must not leave the next one deaf to pads,
// holding keys or replaying old presses.
TEST_F(KeyboardTest, AResetForgetsKeysPressesAndALostFocus) {
    keyboard::Set(kLeft, true);
    keyboard::KeyDown(scancode::kF11, false);
    keyboard::SetFocus(false);
    // Reset must also restore the focus: the pad button below works only with the focus.
    keyboard::Reset();
    keyboard::ClearKeybuf();
    EXPECT_EQ(keyboard::Keys()[kLeft], 0);
    EXPECT_TRUE(keyboard::Presses().empty());
    keyboard::PadButton(0, true);
    keyboard::ClearKeybuf();
    EXPECT_EQ(keyboard::Keys()[scancode::kEnter], 1);
}

TEST_F(KeyboardTest, ReleasingAPadButtonNeverReleasesTheSameKeyHeldOnTheKeyboard) {
    // Keyboard and pad holds are tracked apart, so returning the stick to rest ends only the pad's
    // hold on Left.
    keyboard::KeyDown(scancode::kLeft, false);
    keyboard::PadStick(0, false, -1.0f);
    keyboard::PadStick(0, false, 0.0f);
    keyboard::ClearKeybuf();
    // Two ticks, so anything latched only by the stick's brief push has already been dropped.
    keyboard::ClearKeybuf();
    EXPECT_EQ(keyboard::Keys()[scancode::kLeft], 1);
}

// The platform takes a press for a repeat when it never saw the release (it went to another
// window): the character event brings the key back, but never a command key's repeats.
TEST_F(KeyboardTest, ACharacterEventForAKeyWeHaveAsUpPressesItAgainButNeverACommandKey) {
    keyboard::SetCommandKeys([](int code, bool) { return code == scancode::kF11; });
    keyboard::KeyDown(scancode::kP, false);
    keyboard::KeyUp(scancode::kP);  // as the X server's state reports it
    keyboard::ClearKeybuf();
    keyboard::ClearKeybuf();
    ASSERT_EQ(keyboard::Keys()[scancode::kP], 0);
    // P is down again after one tick, but F11 is not, and only the first KeyDown counts as a
    // press.
    keyboard::KeyCharacter(scancode::kP, false);
    keyboard::KeyCharacter(scancode::kF11, false);
    keyboard::ClearKeybuf();
    EXPECT_EQ(keyboard::Keys()[scancode::kP], 1);
    EXPECT_EQ(keyboard::Keys()[scancode::kF11], 0);
    EXPECT_EQ(keyboard::Presses().size(), 1u) << "a repeat is no new press";
}

}  // namespace
