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

void DrawHud();
void DrawMessageText(const std::string& text);
