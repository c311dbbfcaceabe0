#include "presentation/game_pictures.h"

#include "platform/screen.h"
#include "presentation/to_string.h"

namespace {

bool LoadBackground(const std::filesystem::path& dir, std::string& failedFile, std::string& error) {
    RgbaImage image;
    failedFile = "bg.png";
    if (!ReadPng(dir / "bg.png", image, error)) {
        return false;
    }
    // A picture that covers the canvas is only ever drawn as the backdrop, so it is kept only in
    // that form: one full-screen texture instead of two.
    if (image.width >= screen::kCanvasWidth && image.height >= screen::kCanvasHeight) {
        background.Destroy();
        return CreateBackdrop(image, error);
    }
    backdrop.Destroy();
    return background.Create(image, error);
}

bool LoadSprite(Bitmap& bitmap, const std::filesystem::path& dir, const std::string& colorName,
                const std::string& alphaName, std::string& failedFile, std::string& error) {
    RgbaImage image;
    if (!ReadPngWithAlpha(dir / colorName, dir / alphaName, image, error) ||
        !bitmap.Create(image, error)) {
        failedFile = colorName + " / " + alphaName;
        return false;
    }
    return true;
}

}  // namespace

bool LoadGamePictures(const std::filesystem::path& dir, std::string& failedFile,
                      std::string& error) {
    if (!LoadBackground(dir, failedFile, error)) {
        return false;
    }
    // Two independent pictures from the same two files.
    if (!LoadSprite(pickupSprite, dir, "part2.png", "part2_a.png", failedFile, error) ||
        !LoadSprite(ballSprite, dir, "part2.png", "part2_a.png", failedFile, error)) {
        return false;
    }
    for (std::size_t i = 0; i < bonusSprites.size(); ++i) {
        const std::string n = ToString(i + 1);
        if (!LoadSprite(bonusSprites[i], dir, "bonus" + n + ".png", "bonus" + n + "A.png",
                        failedFile, error)) {
            return false;
        }
    }
    return true;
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
