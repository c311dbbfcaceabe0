// The pictures and the font that the scene and the text are drawn with; loaded at start-up.
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "platform/draw_kit.h"
#include "platform/text_renderer.h"

// The background picture as loaded; empty when the backdrop stands in for it.
extern Bitmap background;
// The background already blended at its opacity over black: the same pixels in one opaque draw.
// Empty when the background does not cover the whole canvas.
extern Bitmap backdrop;
// Turns the picture into the backdrop (in place, so the picture is used up) when it covers the
// canvas; otherwise leaves both alone and returns true.
bool CreateBackdrop(RgbaImage& backgroundImage, std::string& error);
extern Bitmap pickupSprite;
extern Bitmap ballSprite;
extern std::array<Bitmap, 3> bonusSprites;
extern TextRenderer hudFont;
// Off by default so that the ordinary picture stays as it is.
extern bool drawSymbols;

// Reads the background and the sprites from dir (not the font). On failure, names the file or
// pair of files in failedFile and says why in error.
bool LoadGamePictures(const std::filesystem::path& dir, std::string& failedFile,
                      std::string& error);
void ReleaseGamePictures();
