// Full screen on a screen wider than the field's shape: the field is scaled and letterboxed,
// upright, and nothing of the game is ever drawn on the black bars beside it. Run on a
// 1280 x 768 screen.
#include "game_harness.h"

namespace {

using namespace e2e;

// Pixels in the columns x0..x1 that are not black.
int LitPixels(const Picture& p, int x0, int x1) {
    int lit = 0;
    for (int y = 0; y < p.height; ++y) {
        for (int x = x0; x < x1; ++x) {
            const unsigned char* c = p.At(x, y);
            lit += (c[0] | c[1] | c[2]) != 0 ? 1 : 0;
        }
    }
    return lit;
}

TEST_F(GameSession, NothingIsDrawnOnTheBarsBesideAScaledField) {
    Game game(workDir_, {"--fullscreen", "--mute"});
    ASSERT_TRUE(game.HasWindow());
    game.Press("Return");
    std::this_thread::sleep_for(800ms);
    // In play the HUD's white text sits at the field's top left, at 1.28 times its size: the
    // scaled field is upright. (Sprites are placed at random, so only the text's own place is
    // looked at; a sprite can add white pixels there but never take the text's away.)
    const Picture play = game.Shot("scaled-play");
    int textPixels = 0;
    for (int y = 5; y < 45; ++y) {
        for (int x = 140; x < 330; ++x) {
            const unsigned char* c = play.At(x, y);
            textPixels += c[0] >= 250 && c[1] >= 250 && c[2] >= 250 ? 1 : 0;
        }
    }
    EXPECT_GE(textPixels, 150) << "no HUD text at the scaled field's top left";
    EXPECT_GT(LitPixels(play, 128, 131), 0) << "the field does not reach its left edge";
    EXPECT_GT(LitPixels(play, 1149, 1152), 0) << "the field does not reach its right edge";
    EXPECT_EQ(LitPixels(play, 0, 128) + LitPixels(play, 1152, 1280), 0) << "lit bars in play";
    // The snake heads right from the middle and leaves the field after about 2.4 s; the game-over
    // screen then keeps its head drawn across the field's right edge.
    std::this_thread::sleep_for(3200ms);
    const Picture p = game.Shot("bars-after-the-edge");
    ASSERT_EQ(p.width, 1280);
    ASSERT_EQ(p.height, 768);
    // The field is 800 x 600 scaled by 1.28: 1024 pixels wide, with bars of 128 on each side.
    EXPECT_FALSE(WhiteBox(p, 128, 0, 1152, 768).Empty()) << "no game-over screen";
    EXPECT_EQ(LitPixels(p, 0, 128), 0) << "something was drawn on the left bar";
    EXPECT_EQ(LitPixels(p, 1152, 1280), 0) << "something was drawn on the right bar";
    EXPECT_GT(LitPixels(p, 1100, 1152), 0) << "the field itself reaches its edge";
    game.Press("Escape");
    EXPECT_EQ(game.WaitExit(10s), 0);
}

}  // namespace
