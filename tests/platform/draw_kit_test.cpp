// The kit's colour and geometry rules, checked on pixels read back from an off-screen canvas.
#include "platform/draw_kit.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_opengl.h>
#include <allegro5/allegro_primitives.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace {

struct Rgb {
    int r, g, b;
};

class DrawKitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(screen::Open(false, error)) << error;
    }
    static void TearDownTestSuite() { screen::Close(); }

    void SetUp() override {
        al_set_new_bitmap_flags(ALLEGRO_VIDEO_BITMAP);
        canvas_ = al_create_bitmap(200, 200);
        ASSERT_NE(canvas_, nullptr);
        al_set_target_bitmap(canvas_);
        ALLEGRO_TRANSFORM identity;
        al_identity_transform(&identity);
        al_use_transform(&identity);
        al_clear_to_color(al_map_rgb(0, 0, 0));
        kit::SetBlendMode(BlendMode::kAlpha);
    }
    void TearDown() override {
        al_set_target_backbuffer(al_get_current_display());
        al_destroy_bitmap(canvas_);
    }

    Rgb At(int x, int y) {
        kit::Flush();
        unsigned char r, g, b;
        al_unmap_rgb(al_get_pixel(canvas_, x, y), &r, &g, &b);
        return {r, g, b};
    }

    // A w x h picture of one straight (not premultiplied) colour.
    static void Solid(Bitmap& bitmap, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                      std::uint8_t a) {
        RgbaImage image;
        image.width = w;
        image.height = h;
        for (int i = 0; i < w * h; ++i) {
            image.pixels.insert(image.pixels.end(), {r, g, b, a});
        }
        std::string error;
        ASSERT_TRUE(bitmap.Create(image, error)) << error;
    }

    // Every pixel of the canvas, as read back.
    std::vector<std::uint32_t> Pixels() {
        kit::Flush();
        ALLEGRO_LOCKED_REGION* region =
            al_lock_bitmap(canvas_, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_READONLY);
        EXPECT_NE(region, nullptr);
        std::vector<std::uint32_t> pixels;
        if (region == nullptr) {
            return pixels;
        }
        const int w = al_get_bitmap_width(canvas_);
        for (int y = 0; y < al_get_bitmap_height(canvas_); ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                static_cast<const std::uint8_t*>(region->data) + y * region->pitch);
            pixels.insert(pixels.end(), row, row + w);
        }
        al_unlock_bitmap(canvas_);
        return pixels;
    }

    ALLEGRO_BITMAP* canvas_ = nullptr;
};

struct Texel {
    int r, g, b, a;
};

// A w x h picture whose texel at (x, y) is texel(x, y), each channel 0..255.
template <typename TexelAt>
RgbaImage Picture(int w, int h, TexelAt texel) {
    RgbaImage image;
    image.width = w;
    image.height = h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Texel t = texel(x, y);
            image.pixels.insert(image.pixels.end(),
                                {static_cast<std::uint8_t>(t.r), static_cast<std::uint8_t>(t.g),
                                 static_cast<std::uint8_t>(t.b), static_cast<std::uint8_t>(t.a)});
        }
    }
    return image;
}

void ExpectNear(Rgb actual, Rgb expected, const char* what) {
    EXPECT_NEAR(actual.r, expected.r, 1) << what;
    EXPECT_NEAR(actual.g, expected.g, 1) << what;
    EXPECT_NEAR(actual.b, expected.b, 1) << what;
}

TEST_F(DrawKitTest, PivotScalesWithThePictureSoA64PixelSpriteForRadius15CoversFrom92_97) {
    Bitmap sprite;
    Solid(sprite, 64, 64, 255, 255, 255, 255);
    kit::DrawBitmapTransformed(sprite, 100, 100, 30, 30, 15, 15, 0, 1);
    // The quad spans 92.96875 .. 122.96875: pixel centres 93.5 .. 122.5 are inside.
    EXPECT_EQ(At(92, 100).r, 0);
    EXPECT_EQ(At(93, 100).r, 255);
    EXPECT_EQ(At(122, 100).r, 255);
    EXPECT_EQ(At(123, 100).r, 0);
    EXPECT_EQ(At(100, 92).r, 0);
    EXPECT_EQ(At(100, 93).r, 255);
}

TEST_F(DrawKitTest, TintMixesByItsAlphaAndOpacityScalesOnlyTheSourceAlpha) {
    Bitmap sprite;
    Solid(sprite, 16, 16, 51, 102, 153, 255);
    struct Case {
        RgbaColor tint;
        float opacity;
        Rgb expected;
    };
    const Case cases[] = {
        {{1, 0, 0, 0.0f}, 1.0f, {51, 102, 153}},  // no tint: the texel
        {{1, 0, 0, 1.0f}, 1.0f, {255, 0, 0}},     // full tint: flat colour
        {{1, 0, 0, 0.5f}, 1.0f, {153, 51, 77}},   // half and half
        {{1, 0, 0, 2.0f}, 1.0f, {255, 0, 0}},     // tint alpha clamps to 1
        {{0, 0, 0, 0.0f}, 0.45f, {23, 46, 69}},   // 45 % over black
        {{0, 0, 0, 0.0f}, 2.0f, {51, 102, 153}},  // opacity clamps to 1
        {{0, 1, 0, 0.5f}, 0.5f, {13, 89, 38}},    // both at once
    };
    int x = 10;
    for (const Case& c : cases) {
        kit::DrawBitmapTransformed(sprite, static_cast<float>(x), 10, 16, 16, 0, 0, 0, c.opacity,
                                   TintMode{c.tint});
        ExpectNear(At(x + 8, 18), c.expected, "tinted texel");
        x += 20;
    }
}

TEST_F(DrawKitTest, AdditiveBlendingSaturatesSoTwoOrangeBallsMakeYellow) {
    Bitmap sprite;
    Solid(sprite, 8, 8, 255, 255, 255, 255);
    kit::SetBlendMode(BlendMode::kAdditive);
    for (int i = 0; i < 2; ++i) {
        kit::DrawBitmapTransformed(sprite, 50, 50, 20, 20, 4, 4, 0, 1,
                                   TintMode{{0.8f, 0.5f, 0.0f, 1.0f}});
    }
    kit::SetBlendMode(BlendMode::kAlpha);
    ExpectNear(At(50, 50), {255, 255, 0}, "saturated sum");
}

TEST_F(DrawKitTest, AlphaBlendingMixesByTheSourceAlpha) {
    kit::FillRect(0, 0, 200, 200, {1, 1, 1, 1});
    kit::FillRect(0, 0, 200, 200, {0, 0, 0, 0.2f});
    ExpectNear(At(100, 100), {204, 204, 204}, "80 % of white");
}

TEST_F(DrawKitTest, APositiveAngleTurnsClockwiseAboutThePivot) {
    Bitmap sprite;
    Solid(sprite, 64, 8, 255, 255, 255, 255);
    // A bar pointing right from its pivot, turned a quarter: it must point down on screen.
    kit::DrawBitmapTransformed(sprite, 100, 100, 64, 8, 0, 4, static_cast<float>(M_PI / 2), 1);
    EXPECT_EQ(At(100, 150).r, 255);
    EXPECT_EQ(At(100, 50).r, 0);
    EXPECT_EQ(At(150, 100).r, 0);
}

// Stretched tenfold, the outermost screen pixels sample beyond the edge texels' centres; clamped
// to the edge they keep the edge colour, where wrapping round would mix in the opposite edge.
TEST_F(DrawKitTest, StretchedPicturesClampTheirSamplesToTheEdge) {
    const RgbaImage image = Picture(4, 4, [](int x, int y) {
        return Texel{x == 0 ? 255 : 0, y == 3 ? 255 : 0, x == 3 ? 255 : 0, 255};
    });
    Bitmap bitmap;
    std::string error;
    ASSERT_TRUE(bitmap.Create(image, error)) << error;
    kit::DrawBitmapTransformed(bitmap, 100, 100, 40, 40, 2, 2, 0, 1.0f);
    ExpectNear(At(80, 90), {255, 0, 0}, "left edge, clamped");
    ExpectNear(At(119, 90), {0, 0, 255}, "right edge, clamped");
    ExpectNear(At(82, 80), {255, 0, 0}, "top-left corner");
    ExpectNear(At(80, 119), {255, 255, 0}, "bottom-left corner");
    bitmap.Destroy();
}

// The kit skips the clamp for pictures whose edge is fully transparent and for unscaled draws at
// whole pixels, and samples the latter with nearest filtering. Drawn both ways, scaled, turned and
// at fractions of a pixel, in both blend modes, the pixels must agree. The transparent edge texels
// carry colour, which must not show either.
TEST_F(DrawKitTest, SkippingTheEdgeClampChangesNoPixel) {
    const RgbaImage disc = Picture(32, 32, [](int x, int y) {
        const double d = std::hypot(x + 0.5 - 16, y + 0.5 - 16);
        return Texel{x * 8, 255 - y * 8, 200,
                     static_cast<int>(std::clamp((15.0 - d) * 60.0, 0.0, 255.0))};
    });
    RgbaImage opaque = disc;
    for (std::size_t i = 3; i < opaque.pixels.size(); i += 4) {
        opaque.pixels[i] = 255;
    }
    Bitmap sprite;
    Bitmap picture;
    std::string error;
    ASSERT_TRUE(sprite.Create(disc, error)) << error;
    ASSERT_TRUE(picture.Create(opaque, error)) << error;
    ASSERT_TRUE(sprite.ClearBorder());
    ASSERT_FALSE(picture.ClearBorder());

    const auto draw = [&] {
        al_clear_to_color(al_map_rgb(20, 40, 60));
        for (const BlendMode mode : {BlendMode::kAlpha, BlendMode::kAdditive}) {
            kit::SetBlendMode(mode);
            const float dy = mode == BlendMode::kAlpha ? 0.0f : 100.0f;
            kit::DrawBitmapTransformed(sprite, 30.3f, 30.7f + dy, 50, 50, 16, 16, 0.4f, 1.0f);
            kit::DrawBitmapTransformed(sprite, 90.5f, 40.2f + dy, 90, 70, 16, 16, -1.1f, 0.8f,
                                       TintMode{{1.0f, 0.5f, 0.0f, 0.5f}});
            kit::DrawBitmapTransformed(sprite, 150.25f, 50.0f + dy, 20, 20, 16, 16, 0, 1.0f);
            kit::DrawBitmap(sprite, 160.0f, 10.0f + dy, 1.0f);
            kit::DrawBitmap(picture, 5.0f, 70.0f + dy, 0.7f);
            kit::DrawBitmapTransformed(picture, 120.0f, 80.0f + dy, 64, 48, 16, 16, 0.3f, 1.0f);
            kit::DrawRegionAlpha(picture, 4, 4, 10, 10, 170.0f, 70.0f + dy, {1, 1, 1, 1});
        }
        kit::SetBlendMode(BlendMode::kAlpha);
        return Pixels();
    };
    kit::ForceGeneralPath(true);
    const std::vector<std::uint32_t> clamped = draw();
    kit::ForceGeneralPath(false);
    const std::vector<std::uint32_t> skipped = draw();
    ASSERT_EQ(clamped.size(), skipped.size());
    int worst = 0;
    for (std::size_t i = 0; i < clamped.size(); ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = static_cast<int>((clamped[i] >> shift) & 0xffu);
            const int b = static_cast<int>((skipped[i] >> shift) & 0xffu);
            worst = std::max(worst, std::abs(a - b));
        }
    }
    EXPECT_LE(worst, 1);
    sprite.Destroy();
    picture.Destroy();
}

TEST_F(DrawKitTest, FilledCircleCoversItsDiscAndNothingBelowRadiusOne) {
    kit::FillCircle(100, 100, 25, {0, 0.6f, 0, 1});
    kit::FillCircle(20, 20, 0.9f, {1, 1, 1, 1});
    ExpectNear(At(100, 100), {0, 153, 0}, "centre");
    ExpectNear(At(100 + 23, 100), {0, 153, 0}, "just inside the rim");
    ExpectNear(At(100 + 26, 100), {0, 0, 0}, "outside");
    ExpectNear(At(20, 20), {0, 0, 0}, "radius below one draws nothing");
}

// The disc is the polygon of a fan from the centre through rim points 4·asin(1/r) apart, angles
// summed in single precision, closed at (cx + r, cy). Drawn additively at half strength, a pixel
// that two triangles both covered would show twice as bright, so equality with a plain fan of the
// same points shows that the kit covers the same pixels, each exactly once.
TEST_F(DrawKitTest, FilledCircleCoversExactlyThePixelsOfItsFanEachOnce) {
    const RgbaColor colour{1.0f, 0.5f, 0.25f, 0.5f};
    const struct {
        float cx, cy, r;
    } discs[] = {{100, 100, 1},           {100.5f, 100.5f, 2.5f}, {99.7f, 100.2f, 3.68f},
                 {100.25f, 99.5f, 5},     {100, 100, 17.3f},      {100.1f, 100.9f, 50},
                 {100.3f, 100.6f, 95.5f}, {100, 100, 102}};
    for (const auto& d : discs) {
        al_clear_to_color(al_map_rgb(0, 0, 0));
        kit::SetBlendMode(BlendMode::kAdditive);
        kit::FillCircle(d.cx, d.cy, d.r, colour);
        kit::SetBlendMode(BlendMode::kAlpha);
        const std::vector<std::uint32_t> drawn = Pixels();

        al_clear_to_color(al_map_rgb(0, 0, 0));
        const ALLEGRO_COLOR c{colour.r, colour.g, colour.b, colour.a};
        std::vector<ALLEGRO_VERTEX> fan{{d.cx, d.cy, 0, 0, 0, c}};
        const float step =
            std::min(4.0f * std::asin(1.0f / d.r), 0.35f * std::numbers::pi_v<float>);
        for (float theta = 0; theta <= 2 * std::numbers::pi_v<float>; theta += step) {
            fan.push_back({d.cx + d.r * std::cos(theta), d.cy + d.r * std::sin(theta), 0, 0, 0, c});
        }
        fan.push_back({d.cx + d.r, d.cy, 0, 0, 0, c});
        al_set_blender(ALLEGRO_ADD, ALLEGRO_ALPHA, ALLEGRO_ONE);
        al_draw_prim(fan.data(), nullptr, nullptr, 0, static_cast<int>(fan.size()),
                     ALLEGRO_PRIM_TRIANGLE_FAN);
        al_set_blender(ALLEGRO_ADD, ALLEGRO_ALPHA, ALLEGRO_INVERSE_ALPHA);
        const std::vector<std::uint32_t> expected = Pixels();

        ASSERT_EQ(drawn.size(), expected.size());
        int differing = 0;
        int covered = 0;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            differing += drawn[i] != expected[i];
            covered += (expected[i] & 0xffffffu) != 0;
        }
        EXPECT_EQ(differing, 0) << "radius " << d.r;
        EXPECT_GT(covered, 0) << "radius " << d.r;
    }
}

// The suite also runs with the assembly programs hidden from the driver (MESA_EXTENSION_OVERRIDE):
// every pixel test above then checks the GLSL path, and this one that it was the one taken.
TEST_F(DrawKitTest, AssemblyProgramsAreTakenWhereTheDriverHasThemAndGlslWhereItHasNot) {
    const char* override = std::getenv("MESA_EXTENSION_OVERRIDE");
    const bool hidden = override != nullptr &&
                        std::string(override).find("-GL_ARB_fragment_program") != std::string::npos;
    EXPECT_EQ(kit::CurrentDrawingPath(),
              hidden ? kit::DrawingPath::kGlsl : kit::DrawingPath::kArbPrograms);
}

// Program names of either kind alive in the current context, among the first few hundred (the
// driver hands out the lowest free names).
int LivePrograms() {
    using IsName = GLboolean (*)(GLuint);
    const auto isArb = reinterpret_cast<IsName>(al_get_opengl_proc_address("glIsProgramARB"));
    const auto isProgram = reinterpret_cast<IsName>(al_get_opengl_proc_address("glIsProgram"));
    const auto isShader = reinterpret_cast<IsName>(al_get_opengl_proc_address("glIsShader"));
    int live = 0;
    for (GLuint name = 1; name < 300; ++name) {
        live += (isArb != nullptr && isArb(name)) + (isProgram != nullptr && isProgram(name)) +
                (isShader != nullptr && isShader(name));
    }
    return live;
}

TEST_F(DrawKitTest, StartingTheKitAgainReplacesItsProgramsInsteadOfLeakingThem) {
    std::string error;
    ASSERT_TRUE(kit::Init(error)) << error;
    const int once = LivePrograms();
    EXPECT_GT(once, 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(kit::Init(error)) << error;
    }
    EXPECT_EQ(LivePrograms(), once);
    // And it still draws.
    kit::FillRect(0, 0, 10, 10, {1, 1, 1, 1});
    ExpectNear(At(5, 5), {255, 255, 255}, "drawn after a second start");
}

TEST(CircleTessellation, RimPointCountsFollowTheFourPixelSegmentRule) {
    const struct {
        float radius;
        int points;
    } cases[] = {{0.5f, 0},   {1.0f, 6},   {3.0f, 6},   {3.68f, 6}, {5.0f, 8},
                 {10.0f, 16}, {15.0f, 24}, {25.0f, 40}, {50.0f, 79}};
    for (const auto& c : cases) {
        EXPECT_EQ(kit::CircleRimPoints(c.radius), c.points) << "radius " << c.radius;
    }
}

}  // namespace
