// The keyboard and the gamepad as the game reads them: the held keys, refreshed once per tick, and
// the presses since the last look, which flow turns into window commands.
#pragma once

#include <span>

#include "core/keys.h"

namespace keyboard {

// Held state of every key, as of the last ClearKeybuf.
const KeyState& Keys();
// Whether the keyboard's events have the key down now (the pad aside).
bool IsDown(int code);
// Once per tick: keys down now, and keys tapped since the last call, read as held until the next
// call; taps already seen are forgotten. No tap between two ticks is lost.
void ClearKeybuf();
// Every key and pad button up, as when the window loses the focus.
void ReleaseAll();
// As at program start: every key up, no presses, the focus ours.
void Reset();
// Takes the keys that are down now from the keyboard itself; needs the platform's keyboard.
void SeedFromKeyboard();

// Presses that are commands, not game keys, as flow defines them (F11, Alt+Enter): such a press is
// only listed among the presses and never reads as held.
using CommandKeyTest = bool (*)(int code, bool alt);
void SetCommandKeys(CommandKeyTest isCommand);

struct Press {
    int code;
    bool alt;
};
// Every key press since ForgetPresses, in order, game keys and command keys alike.
std::span<const Press> Presses();
void ForgetPresses();

// What the window's events report. Codes outside 0..kKeyCount-1 are ignored.
void KeyDown(int code, bool alt);
void KeyUp(int code);
// A key's character event (also sent while it repeats). A game key we have as up is down after
// all: its release went to another window, so the platform takes the new press for a repeat.
void KeyCharacter(int code, bool alt);
// Pad buttons by their Linux number; a stick's horizontal position (-1..1), digital for a d-pad.
// Pad input counts only while the window has the focus.
void PadButton(int button, bool down);
void PadStick(int stick, bool digital, float position);
// A pad plugged in or pulled out: forget what it held.
void PadsChanged();
void SetFocus(bool focused);

// Test hook: press or release a game key as an event would.
void Set(int code, bool down);

}  // namespace keyboard
