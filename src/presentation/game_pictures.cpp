/*
 * Loads the game's pictures in two stages. DecodeGamePictures reads and decodes PNG files into
 * memory under one shared PictureBudget, and UploadGamePictures turns the results into the global
 * Bitmaps; LoadGamePictures runs both in turn. A background that covers the canvas is pre-blended
 * over black and kept only as the backdrop. Decoding stops at the first failed file.
 * ReleaseGamePictures destroys the bitmaps but leaves the font alone.
 */
#include "presentation/game_pictures.h"

#include "core/file_names.h"
#include "platform/screen.h"

Bitmap background;
Bitmap backdrop;
Bitmap ballSprite;
std::array<Bitmap, 3> bonusSprites;
TextRenderer hudFont(15, kWhite);
// Read by the scene to decide whether the colour-blind symbols are drawn.
bool drawSymbols = false;

namespace {

// Colour and alpha come from two files. On failure the pair is named as "colour / alpha", and
// error holds the reader's reason.
bool DecodeSprite(RgbaImage& image, const std::filesystem::path& dir, const std::string& colorName,
                  const std::string& alphaName, DecodedPictures& out, PictureBudget& budget) {
    if (!ReadPngWithAlpha(dir / colorName, dir / alphaName, image, out.error, &budget)) {
        out.failedFile = colorName + " / " + alphaName;
        return false;
    }
    return true;
}

// Names a failed upload the same way as a failed decoding, so both stages report alike.
bool UploadSprite(Bitmap& bitmap, const RgbaImage& image, const std::string& colorName,
                  const std::string& alphaName, std::string& failedFile, std::string& error) {
    if (!bitmap.Create(image, error)) {
        failedFile = colorName + " / " + alphaName;
        return false;
    }
    return true;
}

std::string BonusName(std::size_t i) {
    return filename::BonusPicture(static_cast<int>(i));
}
std::string BonusAlphaName(std::size_t i) {
    return filename::BonusAlpha(static_cast<int>(i));
}

}  // namespace

void PreBlendBackdrop(RgbaImage& image) {
    // Blended in place, row by row: a pixel's new place is never after its old one, so no pixel
    // is overwritten before it is read, and the load needs no second full-screen picture.
    const auto width = static_cast<std::size_t>(image.width);
    // Only the top-left canvas-sized part is kept; anything to the right of it or below it is
    // dropped.
    constexpr auto kWidth = static_cast<std::size_t>(screen::kCanvasWidth);
    constexpr auto kHeight = static_cast<std::size_t>(screen::kCanvasHeight);
    for (std::size_t y = 0; y < kHeight; ++y) {
        for (std::size_t x = 0; x < kWidth; ++x) {
            const std::uint8_t* in = &image.pixels[(y * width + x) * 4];
            std::uint8_t* out = &image.pixels[(y * kWidth + x) * 4];
            // Over black the result is just colour × opacity × alpha. For example, red 200 at
            // alpha 255 becomes 200 × 0.45 = 90.
            const float weight = kBackgroundOpacity * static_cast<float>(in[3]) / 255.0f;
            for (int c = 0; c < 3; ++c) {
                // Adding 0.5 before truncation rounds to the nearest value.
                out[c] = static_cast<std::uint8_t>(static_cast<float>(in[c]) * weight + 0.5f);
            }
            out[3] = 255;
        }
    }
    image.width = screen::kCanvasWidth;
    image.height = screen::kCanvasHeight;
    // Shrinks the buffer to exactly the canvas once the rows have moved.
    image.pixels.resize(kWidth * kHeight * 4);
}

bool CreateBackdrop(RgbaImage& image, std::string& error) {
    // The old backdrop goes first, so a small picture leaves none. The scene then draws the
    // background the ordinary way.
    backdrop.Destroy();
    if (image.width < screen::kCanvasWidth || image.height < screen::kCanvasHeight) {
        return true;  // the black around a small picture is drawn the ordinary way
    }
    PreBlendBackdrop(image);
    return backdrop.Create(image, error);
}

DecodedPictures DecodeGamePictures(const std::filesystem::path& dir) {
    DecodedPictures out;
    // One budget for every picture: each file alone may be small and still decode huge.
    PictureBudget budget;
    // A failure leaves ok false and the sprites unread.
    if (!ReadPng(dir / filename::kBackground, out.background, out.error, &budget)) {
        out.failedFile = filename::kBackground;
        return out;
    }
    // A picture that covers the canvas is only ever drawn as the backdrop, so it is kept only in
    // that form: one full-screen texture instead of two.
    out.backgroundIsBackdrop = out.background.width >= screen::kCanvasWidth &&
                               out.background.height >= screen::kCanvasHeight;
    if (out.backgroundIsBackdrop) {
        PreBlendBackdrop(out.background);
    }
    if (!DecodeSprite(out.ball, dir, filename::kBall, filename::kBallAlpha, out, budget)) {
        return out;
    }
    for (std::size_t i = 0; i < out.bonuses.size(); ++i) {
        if (!DecodeSprite(out.bonuses[i], dir, BonusName(i), BonusAlphaName(i), out, budget)) {
            return out;
        }
    }
    // Set only after every file has decoded.
    out.ok = true;
    return out;
}

bool UploadGamePictures(const DecodedPictures& pictures, std::string& failedFile,
                        std::string& error) {
    // A failed decoding reports its own file and reason here, and nothing is uploaded.
    if (!pictures.ok) {
        failedFile = pictures.failedFile;
        error = pictures.error;
        return false;
    }
    // Both are destroyed before one is recreated, so afterwards only one full-screen bitmap
    // exists.
    background.Destroy();
    backdrop.Destroy();
    Bitmap& full = pictures.backgroundIsBackdrop ? backdrop : background;
    if (!full.Create(pictures.background, error)) {
        failedFile = filename::kBackground;
        return false;
    }
    if (!UploadSprite(ballSprite, pictures.ball, filename::kBall, filename::kBallAlpha, failedFile,
                      error)) {
        return false;
    }
    for (std::size_t i = 0; i < bonusSprites.size(); ++i) {
        if (!UploadSprite(bonusSprites[i], pictures.bonuses[i], BonusName(i), BonusAlphaName(i),
                          failedFile, error)) {
            return false;
        }
    }
    return true;
}

bool LoadGamePictures(const std::filesystem::path& dir, std::string& failedFile,
                      std::string& error) {
    return UploadGamePictures(DecodeGamePictures(dir), failedFile, error);
}

// Leaves hudFont alone; it is not among the loaded pictures.
void ReleaseGamePictures() {
    background.Destroy();
    backdrop.Destroy();
    ballSprite.Destroy();
    for (Bitmap& sprite : bonusSprites) {
        sprite.Destroy();
    }
}
