// The pictures and the font that the scene and the text are drawn with; loaded at start-up.
#pragma once

#include <array>

#include "platform/draw_kit.h"
#include "platform/text_renderer.h"

extern Bitmap background;
extern Bitmap pickupSprite;
extern Bitmap ballSprite;
extern std::array<Bitmap, 3> bonusSprites;
extern TextRenderer hudFont;
// Off by default so that the ordinary picture stays as it is.
extern bool drawSymbols;
