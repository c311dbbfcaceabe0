// The held-key state the game reads once per tick: no tap between two ticks is lost.
#include <gtest/gtest.h>

#include "platform/screen.h"

namespace {

constexpr int kLeft = 82;

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        keyboard::ReleaseAll();
        keyboard::ClearKeybuf();
    }
};

TEST_F(KeyboardTest, ATapBetweenTwoTicksReadsAsHeldForExactlyOneTick) {
    keyboard::Set(kLeft, true);
    keyboard::Set(kLeft, false);
    EXPECT_EQ(keyboard::Keys()[kLeft], 0) << "nothing changes before the tick";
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
    keyboard::Set(127, true);
    keyboard::Set(-1, true);
    keyboard::ReleaseAll();
    keyboard::ClearKeybuf();
    for (int code = 0; code < 127; ++code) {
        EXPECT_EQ(keyboard::Keys()[static_cast<std::size_t>(code)], 0) << code;
    }
}

}  // namespace
