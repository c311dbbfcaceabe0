// The two frames the game shows: the game frame and the dimmed message frame.
#pragma once

#include <string>

void DrawPickups();
void DrawBonuses();
void DrawExplosions();

// Scene, HUD, present.
void DrawGameFrame();
// Frozen scene without explosions, bonuses under pickups, dimmed, text centred, present.
void DrawMessageFrame(const std::string& text);

// The scene parts only, without present: for off-screen rendering.
void DrawGameScene();
void DrawMessageScene(const std::string& text);

// A line the HUD shows at its right, such as the notice that a recorded game is being watched.
extern std::string hudNote;

void DrawHud();
void DrawMessageText(const std::string& text);
