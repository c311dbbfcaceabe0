// The pictures and the font that the scene and the text are drawn with; loaded at start-up.
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "platform/draw_kit.h"
#include "platform/png_image.h"
#include "platform/text_renderer.h"

// The background is drawn at this opacity over black.
inline constexpr float kBackgroundOpacity = 0.45f;

// Pictures and font exist for the program's whole life, empty until start-up loads them.
// The background picture as loaded; empty when the backdrop stands in for it.
extern Bitmap background;
// The background already blended at its opacity over black: the same pixels in one opaque draw.
// Empty when the background does not cover the whole canvas.
extern Bitmap backdrop;
// Turns the picture into the backdrop (in place, so the picture is used up) when it covers the
// canvas; otherwise leaves both alone and returns true.
bool CreateBackdrop(RgbaImage& backgroundImage, std::string& error);
// The pixel half of CreateBackdrop: the top-left canvas of the picture, blended over black at the
// background's opacity, opaque. The picture must cover the canvas.
void PreBlendBackdrop(RgbaImage& backgroundImage);
// The ball picture: pickups, snake blocks and bonus halos all draw it, tinted.
extern Bitmap ballSprite;
extern std::array<Bitmap, 3> bonusSprites;
extern TextRenderer hudFont;
// Off by default so that the ordinary picture stays as it is.
extern bool drawSymbols;

// Every picture read and decoded, with no display involved, so that it can happen on another
// thread while the screen opens. On failure ok is false, failedFile names the file or pair of files
// and error says why; what follows the failed file is not read.
struct DecodedPictures {
    bool ok = false;
    std::string failedFile;
    std::string error;
    RgbaImage background;  // already the backdrop's pixels when backgroundIsBackdrop
    bool backgroundIsBackdrop = false;
    RgbaImage ball;
    std::array<RgbaImage, 3> bonuses;
};
DecodedPictures DecodeGamePictures(const std::filesystem::path& dir);
// Makes the bitmaps of decoded pictures; needs the open screen. A failed decoding is reported here
// the same way as a failed upload.
bool UploadGamePictures(const DecodedPictures& pictures, std::string& failedFile,
                        std::string& error);

// Reads the background and the sprites from dir (not the font): decoding and upload in one.
bool LoadGamePictures(const std::filesystem::path& dir, std::string& failedFile,
                      std::string& error);
void ReleaseGamePictures();
