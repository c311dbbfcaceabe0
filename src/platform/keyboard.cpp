#include "platform/keyboard.h"

#include <allegro5/allegro.h>

#include <cstddef>
#include <vector>

// The game's key codes are Allegro's own; the build checks that they stay so.
static_assert(scancode::kM == ALLEGRO_KEY_M && scancode::kP == ALLEGRO_KEY_P &&
              scancode::kF11 == ALLEGRO_KEY_F11 && scancode::kEscape == ALLEGRO_KEY_ESCAPE &&
              scancode::kEnter == ALLEGRO_KEY_ENTER && scancode::kLeft == ALLEGRO_KEY_LEFT &&
              scancode::kRight == ALLEGRO_KEY_RIGHT && kKeyCount <= ALLEGRO_KEY_MAX);

namespace keyboard {
namespace {

// down: the key is down now. pressed: it went down since the last ClearKeybuf. held: what the
// game reads, refreshed at each ClearKeybuf, so that a tap between two ticks is seen by the next.
KeyState down{};
KeyState pressed{};
KeyState held{};
// A gamepad feeds the same game keys through a state of its own, so that releasing a pad button
// never releases a keyboard key that is still down.
KeyState padDown{};

CommandKeyTest isCommandKey = nullptr;
std::vector<Press> presses;

// Pad buttons as Linux numbers an XInput-style pad (xpad): A, B, X, Y, LB, RB, Back, Start. Other
// pads number their buttons differently; Allegro 5.2 has no layout database to map them.
constexpr int kPadButtonA = 0;
constexpr int kPadButtonBack = 6;
constexpr int kPadButtonStart = 7;
constexpr float kStickThreshold = 0.5f;

// Steering comes from the left stick (stick 0) and from digital sticks (the d-pad). Triggers and
// the right stick are other sticks: a trigger rests at -1 and must not hold Left. Each source
// keeps its own state, so a resting stick never cancels a held d-pad.
constexpr int kMaxPadSticks = 16;
std::array<std::uint8_t, kMaxPadSticks> padLeft{};
std::array<std::uint8_t, kMaxPadSticks> padRight{};

// Pad input belongs to the window that has the focus, as keys do.
bool hasFocus = true;

bool InRange(int code) {
    return code >= 0 && code < kKeyCount;
}

void SetPad(int code, bool isDown) {
    padDown[code] = isDown ? 1 : 0;
    pressed[code] |= padDown[code];
}

bool AnyHeld(const std::array<std::uint8_t, kMaxPadSticks>& sources) {
    for (std::uint8_t source : sources) {
        if (source != 0) {
            return true;
        }
    }
    return false;
}

void ReleasePad() {
    padDown.fill(0);
    padLeft.fill(0);
    padRight.fill(0);
}

}  // namespace

const KeyState& Keys() {
    return held;
}

bool IsDown(int code) {
    return InRange(code) && down[code] != 0;
}

void ClearKeybuf() {
    for (std::size_t code = 0; code < held.size(); ++code) {
        held[code] = down[code] | padDown[code] | pressed[code];
    }
    pressed.fill(0);
}

void ReleaseAll() {
    down.fill(0);
    ReleasePad();
    pressed.fill(0);
    held.fill(0);
}

void Reset() {
    ReleaseAll();
    presses.clear();
    hasFocus = true;
}

void SeedFromKeyboard() {
    ALLEGRO_KEYBOARD_STATE state;
    al_get_keyboard_state(&state);
    for (int code = 0; code < kKeyCount; ++code) {
        const std::uint8_t isDown = al_key_down(&state, code) ? 1 : 0;
        down[code] = isDown;
        held[code] = isDown;
    }
}

void SetCommandKeys(CommandKeyTest isCommand) {
    isCommandKey = isCommand;
}

std::span<const Press> Presses() {
    return presses;
}

void ForgetPresses() {
    presses.clear();
}

void KeyDown(int code, bool alt) {
    presses.push_back({code, alt});
    if (isCommandKey != nullptr && isCommandKey(code, alt)) {
        return;
    }
    if (InRange(code)) {
        down[code] = 1;
        pressed[code] = 1;
    }
}

void KeyCharacter(int code, bool alt) {
    if (InRange(code) && down[code] == 0 &&
        (isCommandKey == nullptr || !isCommandKey(code, alt))) {
        down[code] = 1;
        pressed[code] = 1;
    }
}

void KeyUp(int code) {
    if (InRange(code)) {
        down[code] = 0;
    }
}

void PadButton(int button, bool isDown) {
    if (!hasFocus) {
        return;
    }
    if (button == kPadButtonA) {
        SetPad(scancode::kEnter, isDown);
    } else if (button == kPadButtonBack) {
        SetPad(scancode::kEscape, isDown);
    } else if (button == kPadButtonStart) {
        SetPad(scancode::kP, isDown);
    }
}

void PadStick(int stick, bool digital, float position) {
    if (!hasFocus || stick < 0 || stick >= kMaxPadSticks || (stick != 0 && !digital)) {
        return;
    }
    padLeft[static_cast<std::size_t>(stick)] = position < -kStickThreshold ? 1 : 0;
    padRight[static_cast<std::size_t>(stick)] = position > kStickThreshold ? 1 : 0;
    SetPad(scancode::kLeft, AnyHeld(padLeft));
    SetPad(scancode::kRight, AnyHeld(padRight));
}

void PadsChanged() {
    ReleasePad();
}

void SetFocus(bool focused) {
    if (!focused) {
        ReleaseAll();
    }
    hasFocus = focused;
}

void Set(int code, bool isDown) {
    if (InRange(code)) {
        down[code] = isDown ? 1 : 0;
        pressed[code] |= down[code];
    }
}

}  // namespace keyboard
