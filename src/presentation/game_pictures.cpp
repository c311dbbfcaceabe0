#include "presentation/game_pictures.h"

#include "platform/screen.h"
#include "presentation/to_string.h"

namespace {

bool DecodeSprite(RgbaImage& image, const std::filesystem::path& dir, const std::string& colorName,
                  const std::string& alphaName, DecodedPictures& out, PictureBudget& budget) {
    if (!ReadPngWithAlpha(dir / colorName, dir / alphaName, image, out.error, &budget)) {
        out.failedFile = colorName + " / " + alphaName;
        return false;
    }
    return true;
}

bool UploadSprite(Bitmap& bitmap, const RgbaImage& image, const std::string& colorName,
                  const std::string& alphaName, std::string& failedFile, std::string& error) {
    if (!bitmap.Create(image, error)) {
        failedFile = colorName + " / " + alphaName;
        return false;
    }
    return true;
}

std::string BonusName(std::size_t i, const char* suffix) {
    return "bonus" + ToString(i + 1) + suffix + ".png";
}

}  // namespace

DecodedPictures DecodeGamePictures(const std::filesystem::path& dir) {
    DecodedPictures out;
    // One budget for every picture: each file alone may be small and still decode huge.
    PictureBudget budget;
    if (!ReadPng(dir / "bg.png", out.background, out.error, &budget)) {
        out.failedFile = "bg.png";
        return out;
    }
    // A picture that covers the canvas is only ever drawn as the backdrop, so it is kept only in
    // that form: one full-screen texture instead of two.
    out.backgroundIsBackdrop = out.background.width >= screen::kCanvasWidth &&
                               out.background.height >= screen::kCanvasHeight;
    if (out.backgroundIsBackdrop) {
        PreBlendBackdrop(out.background);
    }
    // The pickup and the ball are two independent pictures from the same two files.
    if (!DecodeSprite(out.pickup, dir, "part2.png", "part2_a.png", out, budget) ||
        !DecodeSprite(out.ball, dir, "part2.png", "part2_a.png", out, budget)) {
        return out;
    }
    for (std::size_t i = 0; i < out.bonuses.size(); ++i) {
        if (!DecodeSprite(out.bonuses[i], dir, BonusName(i, ""), BonusName(i, "A"), out, budget)) {
            return out;
        }
    }
    out.ok = true;
    return out;
}

bool UploadGamePictures(const DecodedPictures& pictures, std::string& failedFile,
                        std::string& error) {
    if (!pictures.ok) {
        failedFile = pictures.failedFile;
        error = pictures.error;
        return false;
    }
    background.Destroy();
    backdrop.Destroy();
    Bitmap& full = pictures.backgroundIsBackdrop ? backdrop : background;
    if (!full.Create(pictures.background, error)) {
        failedFile = "bg.png";
        return false;
    }
    if (!UploadSprite(pickupSprite, pictures.pickup, "part2.png", "part2_a.png", failedFile,
                      error) ||
        !UploadSprite(ballSprite, pictures.ball, "part2.png", "part2_a.png", failedFile, error)) {
        return false;
    }
    for (std::size_t i = 0; i < bonusSprites.size(); ++i) {
        if (!UploadSprite(bonusSprites[i], pictures.bonuses[i], BonusName(i, ""), BonusName(i, "A"),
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

void ReleaseGamePictures() {
    background.Destroy();
    backdrop.Destroy();
    pickupSprite.Destroy();
    ballSprite.Destroy();
    for (Bitmap& sprite : bonusSprites) {
        sprite.Destroy();
    }
}
