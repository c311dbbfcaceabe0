/*
 * Draws the game frame and the message frame from the world's global lists, using the pictures and
 * font from game_pictures. Each scene starts with the backdrop and draws later layers over earlier
 * ones. The game scene ends with explosions and the HUD; the message scene instead dims everything
 * and centres a text. Every function here that turns on additive blending sets alpha blending back
 * before it returns.
 */
#include "presentation/scene.h"

#include "platform/screen.h"
#include "presentation/game_pictures.h"
#include "presentation/to_string.h"
#include "world/world.h"

namespace {

// Black at alpha 0.2, which darkens the scene under a message by a fifth.
constexpr RgbaColor kDimming{0.0f, 0.0f, 0.0f, 0.2f};

void DrawBall(const Bitmap& sprite, double x, double y, double radius, RgbaColor color) {
    // The sprite is drawn as a square of side 2 × radius, tinted with the ball's colour.
    const float size = static_cast<float>(2.0 * radius);
    const float pivot = static_cast<float>(radius);
    kit::DrawBitmapTransformed(sprite, static_cast<float>(x), static_cast<float>(y), size, size,
                               pivot, pivot, 0.0f, 1.0f, TintMode{color});
}

// The colour-blind aid: a dark shape by colour index, drawn over each ball after its group.
void DrawSymbol(const Bitmap& sprite, double x, double y, double radius, std::int32_t colorIndex) {
    constexpr RgbaColor kInk{0.0f, 0.0f, 0.0f, 0.6f};
    // The pivot scales with the picture, so a ball's visible centre lies off its (x, y) by
    // radius - 2 radius² / sprite width; the symbol goes where the player sees the ball.
    const double shift = sprite.Width() > 0 ? radius - 2.0 * radius * radius / sprite.Width() : 0;
    const auto cx = static_cast<float>(x + shift);
    const auto cy = static_cast<float>(y + shift);
    // The shape is 45% of the radius wide, and the bars are r/2.5 thick.
    const auto r = static_cast<float>(radius) * 0.45f;
    const float bar = r / 2.5f;
    // Indices 0 to 4 have their own shapes, and any other index falls to the two dots.
    switch (colorIndex) {
        case 0:  // dot
            kit::FillCircle(cx, cy, r * 0.7f, kInk);
            break;
        case 1:  // square
            kit::FillRect(cx - r * 0.6f, cy - r * 0.6f, r * 1.2f, r * 1.2f, kInk);
            break;
        case 2:  // horizontal bar
            kit::FillRect(cx - r, cy - bar / 2, 2 * r, bar, kInk);
            break;
        case 3:  // vertical bar
            kit::FillRect(cx - bar / 2, cy - r, bar, 2 * r, kInk);
            break;
        case 4:  // plus
            kit::FillRect(cx - r, cy - bar / 2, 2 * r, bar, kInk);
            // The vertical bar is drawn in two halves around the horizontal one. Its centre is
            // thus inked only once, which keeps the semi-transparent ink even.
            kit::FillRect(cx - bar / 2, cy - r, bar, r - bar / 2, kInk);
            kit::FillRect(cx - bar / 2, cy + bar / 2, bar, r - bar / 2, kInk);
            break;
        default:  // two dots
            kit::FillCircle(cx - r * 0.5f, cy, r * 0.4f, kInk);
            kit::FillCircle(cx + r * 0.5f, cy, r * 0.4f, kInk);
            break;
    }
}

void DrawBackdrop() {
    if (!backdrop.Empty()) {
        // One opaque draw gives the same pixels as the black fill plus the faded background below.
        kit::DrawBitmapOpaque(backdrop, 0, 0);
        return;
    }
    // The black fill shows around a background smaller than the screen.
    kit::FillRect(0, 0, static_cast<float>(screenW), static_cast<float>(screenH), kBlack);
    kit::DrawBitmap(background, 0, 0, kBackgroundOpacity);
}

}  // namespace

void CPickup::Draw() const {
    DrawBall(ballSprite, x, y, radius, color);
}

void CSnake::Draw() const {
    // Additive blending makes overlapping blocks brighten each other.
    kit::SetBlendMode(BlendMode::kAdditive);
    for (const auto& block : blocks) {
        DrawBall(ballSprite, block->x, block->y, block->radius, block->color);
    }
    kit::SetBlendMode(BlendMode::kAlpha);
    // Symbols come after every block and in alpha mode, so no block's glow covers one.
    if (drawSymbols) {
        for (const auto& block : blocks) {
            DrawSymbol(ballSprite, block->x, block->y, block->radius, block->colorIndex);
        }
    }
}

void CBonus::Draw() const {
    // The sprites are 64 pixels wide: pivot 32 centres both sprite and halo on the bonus.
    constexpr float kPivot = 32.0f;
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    const auto turn = static_cast<float>(angle);
    const auto s = static_cast<float>(size);
    // The bonus's type indexes the three bonus sprites.
    kit::DrawBitmapTransformed(bonusSprites[static_cast<std::size_t>(type)], fx, fy, s, s, kPivot,
                               kPivot, turn, static_cast<float>(alpha));
    kit::SetBlendMode(BlendMode::kAdditive);
    // The tinted halo is twice maxSize wide and drawn at twice the bonus's alpha.
    const auto halo = static_cast<float>(2.0 * maxSize);
    kit::DrawBitmapTransformed(ballSprite, fx, fy, halo, halo, kPivot, kPivot, turn,
                               static_cast<float>(2.0 * alpha), TintMode{color});
    kit::SetBlendMode(BlendMode::kAlpha);
}

void CExplosion::Draw() const {
    kit::SetBlendMode(BlendMode::kAdditive);
    kit::FillCircle(static_cast<float>(x), static_cast<float>(y), static_cast<float>(radius),
                    color);
    kit::SetBlendMode(BlendMode::kAlpha);
}

void DrawPickups() {
    kit::SetBlendMode(BlendMode::kAdditive);
    // Each pickup's own Draw relies on this additive mode being set.
    for (const auto& pickup : pickups) {
        pickup->Draw();
    }
    kit::SetBlendMode(BlendMode::kAlpha);
    if (drawSymbols) {
        for (const auto& pickup : pickups) {
            DrawSymbol(ballSprite, pickup->x, pickup->y, pickup->radius, pickup->colorIndex);
        }
    }
}

void DrawBonuses() {
    for (const auto& bonus : bonuses) {
        bonus->Draw();
    }
}

void DrawExplosions() {
    for (const auto& explosion : explosions) {
        explosion->Draw();
    }
}

void DrawGameScene() {
    // Painter's order: later layers cover earlier ones, and the HUD comes last.
    DrawBackdrop();
    DrawPickups();
    DrawBonuses();
    // There may be no snake, and then only the other layers are drawn.
    if (snake) {
        snake->Draw();
    }
    DrawExplosions();
    DrawHud();
}

void DrawMessageScene(const std::string& text) {
    DrawBackdrop();
    // Bonuses go under pickups here, unlike the game scene, and explosions are left out.
    DrawBonuses();
    DrawPickups();
    if (snake) {
        snake->Draw();
    }
    // The dimming covers the whole screen before the text, so the text itself stays bright.
    kit::FillRect(0, 0, static_cast<float>(screenW), static_cast<float>(screenH), kDimming);
    DrawMessageText(text);
}

void DrawGameFrame() {
    // The backdrop's presence is passed to BeginFrame. Drawing and presenting happen only when it
    // returns true.
    if (screen::BeginFrame(!backdrop.Empty())) {
        DrawGameScene();
        screen::Present();
    }
}

void DrawMessageFrame(const std::string& text) {
    if (screen::BeginFrame(!backdrop.Empty())) {
        DrawMessageScene(text);
        screen::Present();
    }
}

// When not empty, this text is drawn right-aligned at the top of the HUD.
std::string hudNote;

void DrawHud() {
    // Shows a length of 0 while there is no snake.
    const std::string lengthText = "Snake length: " + ToString(snake ? snake->blocks.size() : 0u);
    const std::string scoreText = "Score: " + ToString(score);
    hudFont.Print(lengthText, 15, 20);
    hudFont.Print(scoreText, CentredStart(screenW, hudFont.MeasureWidth(scoreText)), 20);
    // The combo line appears only from a run of two blocks upward.
    if (comboCount > 1) {
        const std::string runText = ToString(comboCount) + " Block Bonus";
        hudFont.Print(runText, CentredStart(screenW, hudFont.MeasureWidth(runText)), 40);
    }
    if (!hudNote.empty()) {
        // Right-aligned with the same 15-pixel margin as the left-hand text.
        hudFont.Print(hudNote, screenW - 15 - hudFont.MeasureWidth(hudNote), 20);
    }
}

void DrawMessageText(const std::string& text) {
    // Centred on both axes from the text's measured size.
    const int y = CentredStart(screenH, hudFont.MeasureHeight(text));
    const int x = CentredStart(screenW, hudFont.MeasureWidth(text));
    hudFont.Print(text, x, y);
}
