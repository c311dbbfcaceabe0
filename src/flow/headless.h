// The whole game without a display, a sound device or the clock: the caller stands in for the
// player and for the clock wherever the game would wait, so start screen, play, pause, game over
// and the record can be driven tick by tick.
#pragma once

#include <functional>
#include <string>

#include "flow/game.h"

struct HeadlessDriver {
    // Called wherever the game would sleep until its next tick: press or release keys
    // (keyboard::Set), lose the focus (screen::LoseFocus) or close (screen::RequestClose), and
    // return how many ticks went by.
    std::function<int()> wait;
    // Called after each world tick, if set: return how many ticks of the clock went by while it
    // ran (a slow tick, a debugger stopping the game inside one).
    std::function<int()> worldTickRan;
    // The text of every message frame the game shows, as it would be drawn.
    std::function<void(const std::string&)> messageFrame;
};

// As RunGame, on the null screen and the null sound; the data files are read but not drawn.
int RunGameHeadless(const GameOptions& options, const HeadlessDriver& driver);
