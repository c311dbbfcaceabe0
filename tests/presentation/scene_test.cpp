// What the game frame and the message frame put on the screen, read back pixel by pixel.
#include "presentation/scene.h"

#include <allegro5/allegro.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <numeric>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "presentation/game_pictures.h"
#include "world/world.h"

namespace {

// Fills every channel with value, then overwrites each fourth byte, starting at index 3, with
// alpha.
RgbaImage Solid(int w, int h, std::uint8_t value, std::uint8_t alpha) {
    RgbaImage image;
    image.width = w;
    image.height = h;
    image.pixels.assign(static_cast<std::size_t>(w) * h * 4, value);
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) {
        image.pixels[i] = alpha;
    }
    return image;
}

class SceneTest : public ::testing::Test {
protected:
    // The screen and the shared pictures are made once for the whole suite. The scene functions
    // draw from these globals: a background of grey 200, a white ball sprite, bonus sprites of
    // grey 60 and the HUD font.
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(screen::Open(false, error)) << error;
        ASSERT_TRUE(background.Create(Solid(800, 600, 200, 255), error)) << error;
        ASSERT_TRUE(ballSprite.Create(Solid(64, 64, 255, 255), error)) << error;
        for (Bitmap& b : bonusSprites) {
            ASSERT_TRUE(b.Create(Solid(64, 64, 60, 255), error)) << error;
        }
        ASSERT_TRUE(hudFont.Load(HUD_FONT, error)) << error;
        screenW = 800;
        screenH = 600;
    }
    static void TearDownTestSuite() {
        background.Destroy();
        ballSprite.Destroy();
        for (Bitmap& b : bonusSprites) {
            b.Destroy();
        }
        hudFont.Destroy();
        screen::Close();
    }

    // Each test starts from an empty world, a fresh snake, zero score and a run of one. It draws
    // into an 800 x 600 canvas cleared to black instead of the screen.
    void SetUp() override {
        DestroyWorld();
        snake = std::make_unique<CSnake>(400, 500, 2.0);
        score = 0;
        comboCount = 1;
        // Asks for a video bitmap, so drawing goes through the display rather than Allegro's
        // memory-bitmap drawing.
        al_set_new_bitmap_flags(ALLEGRO_VIDEO_BITMAP);
        canvas_ = al_create_bitmap(800, 600);
        al_set_target_bitmap(canvas_);
        al_clear_to_color(al_map_rgb(0, 0, 0));
    }
    void TearDown() override {
        DestroyWorld();
        // The target is moved back to the backbuffer before the canvas is destroyed, so the target
        // never names a freed bitmap.
        al_set_target_backbuffer(al_get_current_display());
        al_destroy_bitmap(canvas_);
    }

    // Reads the whole canvas once.
    void Capture() {
        // Flushing comes before the lock, so drawing still pending reaches the canvas before it is
        // read.
        kit::Flush();
        pixels_.assign(800 * 600 * 3, 0);
        ALLEGRO_LOCKED_REGION* region =
            al_lock_bitmap(canvas_, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_READONLY);
        ASSERT_NE(region, nullptr);
        for (int y = 0; y < 600; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(region->data) + y * region->pitch;
            for (int x = 0; x < 800; ++x) {
                for (int c = 0; c < 3; ++c) {
                    pixels_[(y * 800 + x) * 3 + c] = row[x * 4 + c];
                }
            }
        }
        al_unlock_bitmap(canvas_);
    }
    // Channel 0 is red, 1 green and 2 blue.
    int At(int x, int y, int channel) const { return pixels_[(y * 800 + x) * 3 + channel]; }

    // Keeps the last capture for a person to look at.
    void SaveCapture(const std::string& name) const {
        const std::string dir = SCREENSHOT_DIR;
        std::filesystem::create_directories(dir);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = 800;
        image.height = 600;
        image.format = PNG_FORMAT_RGB;
        // Failure to write is ignored; the picture is only for inspection.
        png_image_write_to_file(&image, (dir + "/" + name + ".png").c_str(), 0, pixels_.data(), 0,
                                nullptr);
    }

    ALLEGRO_BITMAP* canvas_ = nullptr;
    std::vector<std::uint8_t> pixels_;
};

TEST_F(SceneTest, TheBackgroundShowsAt45PercentAndTheMessageFrameDimsItTo80Percent) {
    DrawGameScene();
    Capture();
    EXPECT_NEAR(At(10, 300, 1), 90, 1);  // 200 x 0.45
    // The canvas is cleared between frames so nothing from the first frame remains in the second
    // capture.
    al_clear_to_color(al_map_rgb(0, 0, 0));
    DrawMessageScene("");
    Capture();
    EXPECT_NEAR(At(10, 300, 1), 72, 1);  // then 80 % of that
}

TEST_F(SceneTest, ThePreBlendedBackdropGivesTheSamePixelsAsBlackPlusTheDimmedBackground) {
    RgbaImage image;
    image.width = 800;
    image.height = 600;
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            // Every seventh column is half transparent, so the backdrop must handle alpha, not
            // just copy the colour.
            const auto alpha = static_cast<std::uint8_t>(x % 7 == 0 ? 128 : 255);
            image.pixels.insert(
                image.pixels.end(),
                {static_cast<std::uint8_t>(x % 256), static_cast<std::uint8_t>(y % 256),
                 static_cast<std::uint8_t>((x + y) % 256), alpha});
        }
    }
    std::string error;
    ASSERT_TRUE(background.Create(image, error)) << error;
    DrawGameScene();
    Capture();
    const std::vector<std::uint8_t> ordinary = pixels_;
    ASSERT_TRUE(CreateBackdrop(image, error)) << error;
    // Any pixel the backdrop left uncovered would keep this magenta and differ from the ordinary
    // frame by far more than 1.
    al_clear_to_color(al_map_rgb(255, 0, 255));  // must be covered entirely
    DrawGameScene();
    Capture();
    backdrop.Destroy();
    // The background is a suite-wide picture, so it is put back to solid grey for the tests that
    // follow.
    ASSERT_TRUE(background.Create(Solid(800, 600, 200, 255), error)) << error;
    int worst = 0;
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
        worst = std::max(worst, std::abs(static_cast<int>(pixels_[i]) - ordinary[i]));
    }
    EXPECT_LE(worst, 1);
}

TEST_F(SceneTest, ExplosionsShowInTheGameFrameButNotOnAMessageScreen) {
    explosions.push_back(std::make_unique<CExplosion>(200, 200, 100, 3, RgbaColor{0, 0, 1, 1}));
    explosions.back()->radius = 20;
    DrawGameScene();
    Capture();
    // The background's blue of 90 plus half of 255 gives about 218.
    EXPECT_NEAR(At(200, 200, 2), 90 + 128, 2) << "blue added at alpha 0.5";
    al_clear_to_color(al_map_rgb(0, 0, 0));
    DrawMessageScene("");
    Capture();
    // 72 is the dimmed background alone, so the explosion adds nothing in the message frame.
    EXPECT_NEAR(At(200, 200, 2), 72, 1);
}

TEST_F(SceneTest, AGameFrameCoversAPickupWithABonusButAMessageFrameAddsThePickupOnTop) {
    pickups.push_back(std::make_unique<CPickup>(300, 300, 32, RgbaColor{1, 0, 0, 1}, 0, 50));
    // A dark opaque sprite over the pickup, with a halo too small to reach the probe.
    bonuses.push_back(std::make_unique<CBonus>(2, 300, 300, 1.0, 2.0, 0.0));
    bonuses.back()->size = 64;
    DrawGameScene();
    Capture();
    // The probe is 12 pixels right of the centre, inside the 64-pixel sprite, which shows grey 60
    // there.
    EXPECT_NEAR(At(312, 300, 0), 60, 1) << "the sprite covers the pickup";
    al_clear_to_color(al_map_rgb(0, 0, 0));
    DrawMessageScene("");
    Capture();
    EXPECT_NEAR(At(312, 300, 0), 204, 1) << "the pickup's red added over the sprite, dimmed";
    // Green 48 is the sprite's 60 dimmed to 80 %, so the sprite is still underneath.
    EXPECT_NEAR(At(312, 300, 1), 48, 1);
}

TEST_F(SceneTest, TheHudShowsTheRunLineOnlyFromARunOfTwo) {
    // Counts bright-red pixels in rows y0 to y1 - 1. Rows 0–24 hold the length and score lines,
    // and rows 26–44 the run line.
    auto textRows = [&](int y0, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = 0; x < 800; ++x) {
                count += At(x, y, 0) >= 250 ? 1 : 0;
            }
        }
        return count;
    };
    comboCount = 1;
    DrawGameScene();
    Capture();
    EXPECT_GT(textRows(0, 25), 0) << "length and score lines";
    EXPECT_EQ(textRows(26, 45), 0) << "no run line at a run of one";
    comboCount = 2;
    score = -40;
    al_clear_to_color(al_map_rgb(0, 0, 0));
    DrawGameScene();
    Capture();
    SaveCapture("hud-run-line");
    EXPECT_GT(textRows(26, 45), 0) << "the run line from a run of two";
}

TEST_F(SceneTest, PrintedTextMatchesTheFontsOwnGlyphImagesAtTheirPenPositions) {
    FontFace face;
    ASSERT_TRUE(face.Load(HUD_FONT, 15));
    const std::string text = "Press P to resume\nScore: -40";
    std::vector<GlyphQuad> quads;
    face.Layout(text, 100, 200, quads);
    std::vector<int> expected(800 * 600, 0);
    // The expected picture places each glyph's atlas coverage at its quad. Where quads overlap,
    // the larger coverage wins.
    for (const GlyphQuad& q : quads) {
        for (int y = 0; y < q.h; ++y) {
            for (int x = 0; x < q.w; ++x) {
                const int px = static_cast<int>(q.x) + x;
                const int py = static_cast<int>(q.y) + y;
                const int coverage = face.AtlasCoverage()[static_cast<std::size_t>(
                    (q.srcY + y) * face.AtlasWidth() + q.srcX + x)];
                expected[py * 800 + px] = std::max(expected[py * 800 + px], coverage);
            }
        }
    }
    kit::SetBlendMode(BlendMode::kAdditive);  // text is alpha-blended whatever is selected
    hudFont.Print(text, 100, 200);
    // Alpha blending is restored so later drawing in the test is not additive.
    kit::SetBlendMode(BlendMode::kAlpha);
    Capture();
    int worst = 0;
    for (int y = 150; y < 260; ++y) {
        for (int x = 80; x < 400; ++x) {
            // Only the red channel is compared, over a window around the text, and off-by-one
            // rounding is allowed.
            worst = std::max(worst, std::abs(At(x, y, 0) - expected[y * 800 + x]));
        }
    }
    EXPECT_LE(worst, 1);
}

// Where the ink of white-on-black text lies: the smallest box holding every lit pixel.
struct InkBox {
    // The box starts inverted, so the first Add sets all four sides; a box with no ink keeps right
    // below left.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    void Add(int x, int y) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
};

// A screen that shows the canvas scaled: the scale, the bars' width on the left, and its size.
struct ScaledScreen {
    // The factor from canvas to screen pixels.
    float scale;
    // The horizontal offset, in screen pixels, of the scaled canvas.
    float left;
    int width;
    int height;
};

// What print text puts on a black screen of that kind (red channel, one byte a pixel).
std::vector<std::uint8_t> PrintOnScaledScreen(const std::string& text, int x, int y,
                                              const ScaledScreen& s) {
    // The caller's target is kept so it can be restored before returning.
    ALLEGRO_BITMAP* target = al_get_target_bitmap();
    ALLEGRO_BITMAP* screen = al_create_bitmap(s.width, s.height);
    if (screen == nullptr) {
        ADD_FAILURE() << "no " << s.width << " x " << s.height << " bitmap";
        // An empty result fails the caller's size check.
        return {};
    }
    al_set_target_bitmap(screen);
    al_clear_to_color(al_map_rgb(0, 0, 0));
    ALLEGRO_TRANSFORM t;
    al_identity_transform(&t);
    al_scale_transform(&t, s.scale, s.scale);
    // The scale is applied before the shift, so a canvas x becomes scale × x + left: canvas x 100
    // on the 3.6 screen lands at 360 + 480 = 840.
    al_translate_transform(&t, s.left, 0.0f);
    al_use_transform(&t);
    hudFont.Print(text, x, y);
    kit::Flush();
    std::vector<std::uint8_t> shown(static_cast<std::size_t>(s.width) * s.height, 0);
    ALLEGRO_LOCKED_REGION* region =
        al_lock_bitmap(screen, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_READONLY);
    if (region != nullptr) {
        for (int row = 0; row < s.height; ++row) {
            const auto* src = static_cast<const std::uint8_t*>(region->data) + row * region->pitch;
            for (int col = 0; col < s.width; ++col) {
                // In this format the first byte of each pixel is red.
                shown[static_cast<std::size_t>(row) * s.width + col] = src[col * 4];
            }
        }
        al_unlock_bitmap(screen);
    }
    al_set_target_bitmap(target);
    al_destroy_bitmap(screen);
    return shown;
}

// On a 3840 x 2160 screen the canvas is shown 3.6 times larger beside bars 480 pixels wide. The
// text keeps the canvas's layout, but its glyphs are the font's own images rasterised 3.6 times
// larger and placed on whole screen pixels: their edges stay about a pixel wide instead of being
// magnified to four or five. When the scale changes (a switch to a 1024 x 768 screen and back),
// the glyphs are made again at the new scale.
TEST_F(SceneTest, TextOnAScaledScreenIsRasterisedAtThatScaleInTheCanvasLayout) {
    const std::string text = "Score: -40\nSnake length: 17";
    hudFont.Print(text, 100, 200);
    Capture();
    InkBox canvasInk;
    // The unscaled text's ink box on the canvas is the reference that each scaled layout is
    // compared with.
    for (int y = 150; y < 260; ++y) {
        for (int x = 80; x < 400; ++x) {
            if (At(x, y, 0) > 0) {
                canvasInk.Add(x, y);
            }
        }
    }
    FontFace canvasFace;
    ASSERT_TRUE(canvasFace.Load(HUD_FONT, 15));

    const ScaledScreen k4k{3.6f, 480.0f, 3840, 2160};
    const ScaledScreen kXga{1.28f, 0.0f, 1024, 768};
    // 4K comes round a second time to check that the glyphs are rebuilt when the scale changes
    // back.
    for (const ScaledScreen& s : {k4k, kXga, k4k}) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        const std::vector<std::uint8_t> shown = PrintOnScaledScreen(text, 100, 200, s);
        ASSERT_EQ(shown.size(), static_cast<std::size_t>(s.width) * s.height);
        // The same text from the font's own images at the screen's scale, each at its scaled pen
        // position.
        FontFace bigFace;
        std::string error;
        ASSERT_TRUE(bigFace.Load(HUD_FONT, 15, error, {512, 4096}, s.scale)) << error;
        std::vector<GlyphQuad> quads;
        // Pen positions come from the canvas-size face, while the glyph images come from the face
        // rasterised at the screen's scale.
        canvasFace.LayoutScaled(text, 100, 200, bigFace, s.scale, s.left, 0.0, quads);
        std::vector<std::uint8_t> expected(shown.size(), 0);
        for (const GlyphQuad& q : quads) {
            for (int y = 0; y < q.h; ++y) {
                for (int x = 0; x < q.w; ++x) {
                    const std::size_t at = static_cast<std::size_t>(q.y + y) * s.width +
                                           static_cast<std::size_t>(q.x + x);
                    expected[at] = std::max(expected[at],
                                            bigFace.AtlasCoverage()[static_cast<std::size_t>(
                                                (q.srcY + y) * bigFace.AtlasWidth() + q.srcX + x)]);
                }
            }
        }

        InkBox screenInk;
        int worst = 0;
        std::vector<int> edgeWidths;  // partial pixels between background and full ink, in rows
        for (int y = 0; y < s.height; ++y) {
            int run = 0;
            int before = 0;  // the pixel before the run of partial pixels
            for (int x = 0; x < s.width; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * s.width + x;
                const int v = shown[at];
                worst = std::max(worst, std::abs(v - expected[at]));
                if (v > 0) {
                    screenInk.Add(x, y);
                }
                // Values 25–230 are partial ink and lengthen the current run.
                if (v > 24 && v < 231) {
                    ++run;
                    continue;
                }
                // A run counts as an edge only when it lies between background and full ink. For
                // example 0, 120, 240 gives an edge of 1, while 0, 120, 0, a thin stroke, gives
                // none.
                if (run > 0 && (v <= 24) != (before <= 24)) {
                    edgeWidths.push_back(run);
                }
                run = 0;
                before = v;
            }
        }
        if (s.width == 3840) {
            // Kept for a person to look at: the text's part of the screen.
            png_image crop{};
            crop.version = PNG_IMAGE_VERSION;
            // A margin of 10 pixels on each side plus the inclusive box gives the extra 21. Rows
            // are read with the screen's width as the stride.
            crop.width = static_cast<png_uint_32>(screenInk.right - screenInk.left + 21);
            crop.height = static_cast<png_uint_32>(screenInk.bottom - screenInk.top + 21);
            crop.format = PNG_FORMAT_GRAY;
            std::filesystem::create_directories(SCREENSHOT_DIR);
            png_image_write_to_file(&crop, SCREENSHOT_DIR "/text-at-3.6x.png", 0,
                                    shown.data() +
                                        static_cast<std::size_t>(screenInk.top - 10) * s.width +
                                        screenInk.left - 10,
                                    s.width, nullptr);
        }
        EXPECT_LE(worst, 1) << "not the font's own images at the screen's scale";
        // The layout is the canvas's: the ink lands where the canvas's ink lands, scaled, to
        // within a canvas pixel (the two sizes' hinting differs a little).
        EXPECT_NEAR(screenInk.left, s.left + s.scale * canvasInk.left, s.scale);
        EXPECT_NEAR(screenInk.top, s.scale * canvasInk.top, s.scale);
        EXPECT_NEAR(screenInk.right + 1, s.left + s.scale * (canvasInk.right + 1), s.scale);
        EXPECT_NEAR(screenInk.bottom + 1, s.scale * (canvasInk.bottom + 1), s.scale);
        // Over a hundred edges are needed for the median and the mean to say anything.
        ASSERT_GT(edgeWidths.size(), 100u);
        std::sort(edgeWidths.begin(), edgeWidths.end());
        const double mean =
            std::accumulate(edgeWidths.begin(), edgeWidths.end(), 0.0) / edgeWidths.size();
        // The edge statistics are printed for each screen.
        std::cout << s.width << " x " << s.height << ": " << edgeWidths.size() << " edges, median "
                  << edgeWidths[edgeWidths.size() / 2] << " pixels, mean " << mean
                  << ", 90th percentile " << edgeWidths[edgeWidths.size() * 9 / 10] << "\n";
        // At least half the edges must be a single partial pixel wide, rather than spread over the
        // several pixels a magnified glyph would show.
        EXPECT_LE(edgeWidths[edgeWidths.size() / 2], 1);
        EXPECT_LT(mean, 1.5);
    }
}

}  // namespace
