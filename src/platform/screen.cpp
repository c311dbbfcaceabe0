#include "platform/screen.h"

#include <allegro5/allegro.h>

#include <algorithm>
#include <atomic>

#include "platform/draw_kit.h"
#include "platform/log.h"

namespace {

ALLEGRO_DISPLAY* display = nullptr;
ALLEGRO_EVENT_QUEUE* queue = nullptr;
bool fullscreen = false;
std::atomic<bool> closeRequested{false};
bool focusLost = false;

// down: the key is down now. pressed: it went down since the last ClearKeybuf. held: what the
// game reads, refreshed at each ClearKeybuf, so that a tap between two ticks is seen by the next.
std::array<std::uint8_t, 127> down{};
std::array<std::uint8_t, 127> pressed{};
std::array<std::uint8_t, 127> held{};
// A gamepad feeds the same game keys through a state of its own, so that releasing a pad button
// never releases a keyboard key that is still down.
std::array<std::uint8_t, 127> padDown{};
int muteToggles = 0;

// Pad buttons as Linux numbers an XInput-style pad (xpad): A, B, X, Y, LB, RB, Back, Start. Other
// pads number their buttons differently; Allegro 5.2 has no layout database to map them.
constexpr int kPadButtonA = 0;
constexpr int kPadButtonBack = 6;
constexpr int kPadButtonStart = 7;
constexpr float kStickThreshold = 0.5f;

void SetPad(int code, bool isDown) {
    padDown[code] = isDown ? 1 : 0;
    pressed[code] |= padDown[code];
}

void OnPadButton(int button, bool isDown) {
    if (button == kPadButtonA) {
        SetPad(ALLEGRO_KEY_ENTER, isDown);
    } else if (button == kPadButtonBack) {
        SetPad(ALLEGRO_KEY_ESCAPE, isDown);
    } else if (button == kPadButtonStart) {
        SetPad(ALLEGRO_KEY_P, isDown);
    }
}

// Steering comes from the left stick (stick 0) and from digital sticks (the d-pad). Triggers and
// the right stick are other sticks: a trigger rests at -1 and must not hold Left. Each source
// keeps its own state, so a resting stick never cancels a held d-pad.
constexpr int kMaxPadSticks = 16;
std::array<std::uint8_t, kMaxPadSticks> padLeft{};
std::array<std::uint8_t, kMaxPadSticks> padRight{};

void OnPadAxis(ALLEGRO_JOYSTICK* pad, int stick, int axis, float position) {
    if (axis != 0 || stick < 0 || stick >= kMaxPadSticks) {
        return;
    }
    const bool digital =
        pad != nullptr && (al_get_joystick_stick_flags(pad, stick) & ALLEGRO_JOYFLAG_DIGITAL) != 0;
    if (stick != 0 && !digital) {
        return;
    }
    padLeft[static_cast<std::size_t>(stick)] = position < -kStickThreshold ? 1 : 0;
    padRight[static_cast<std::size_t>(stick)] = position > kStickThreshold ? 1 : 0;
    auto any = [](const std::array<std::uint8_t, kMaxPadSticks>& sources) {
        for (std::uint8_t held : sources) {
            if (held != 0) {
                return true;
            }
        }
        return false;
    };
    SetPad(ALLEGRO_KEY_LEFT, any(padLeft));
    SetPad(ALLEGRO_KEY_RIGHT, any(padRight));
}

void ReleasePad() {
    padDown.fill(0);
    padLeft.fill(0);
    padRight.fill(0);
}

// Pad input belongs to the window that has the focus, as keys do.
bool hasFocus = true;

void SelectCanvasTransform() {
    const int dw = al_get_display_width(display);
    const int dh = al_get_display_height(display);
    ALLEGRO_TRANSFORM t;
    al_identity_transform(&t);
    if (dw != screen::kCanvasWidth || dh != screen::kCanvasHeight) {
        const float scale = std::min(static_cast<float>(dw) / screen::kCanvasWidth,
                                     static_cast<float>(dh) / screen::kCanvasHeight);
        al_scale_transform(&t, scale, scale);
        al_translate_transform(&t, (dw - screen::kCanvasWidth * scale) / 2.0f,
                               (dh - screen::kCanvasHeight * scale) / 2.0f);
    }
    al_use_transform(&t);
}

// Where no window manager honours Allegro's full-screen window it stays at its old size after a
// long wait, so a borderless window is sized from the monitor instead.
void MonitorArea(int& x, int& y, int& w, int& h) {
    ALLEGRO_MONITOR_INFO info{};
    if (al_get_num_video_adapters() > 0 && al_get_monitor_info(0, &info)) {
        x = info.x1;
        y = info.y1;
        w = info.x2 - info.x1;
        h = info.y2 - info.y1;
    }
    if (w < 1 || h < 1) {
        x = 0;
        y = 0;
        w = screen::kCanvasWidth;
        h = screen::kCanvasHeight;
    }
}

ALLEGRO_DISPLAY* CreateDisplay(bool full) {
    int x = 0;
    int y = 0;
    int w = screen::kCanvasWidth;
    int h = screen::kCanvasHeight;
    int flags = ALLEGRO_OPENGL | ALLEGRO_PROGRAMMABLE_PIPELINE;
    if (full) {
        MonitorArea(x, y, w, h);
        flags |= ALLEGRO_FRAMELESS;
        al_set_new_window_position(x, y);
    } else {
        al_set_new_window_position(INT_MAX, INT_MAX);
        flags |= ALLEGRO_WINDOWED;
    }
    al_set_new_display_flags(flags);
    al_set_new_display_option(ALLEGRO_VSYNC, 1, ALLEGRO_SUGGEST);
    al_set_new_display_option(ALLEGRO_DEPTH_SIZE, 8, ALLEGRO_SUGGEST);
    al_set_new_window_title("Beadsnake");
    return al_create_display(w, h);
}

void ReleaseAllKeys() {
    down.fill(0);
    ReleasePad();
    pressed.fill(0);
    held.fill(0);
}

void SeedKeys() {
    ALLEGRO_KEYBOARD_STATE state;
    al_get_keyboard_state(&state);
    for (int code = 0; code < 127; ++code) {
        const std::uint8_t isDown = al_key_down(&state, code) ? 1 : 0;
        down[code] = isDown;
        held[code] = isDown;
    }
}

}  // namespace

namespace screen {

bool Open(bool full, std::string& error) {
    if (!al_is_system_installed() && !al_init()) {
        error = "the Allegro library could not start";
        return false;
    }
    if (!al_install_keyboard()) {
        error = "no keyboard could be opened";
        return false;
    }
    display = CreateDisplay(full);
    if (display == nullptr) {
        error = "no OpenGL window could be opened (is a display available? DISPLAY=";
        error += getenv("DISPLAY") != nullptr ? getenv("DISPLAY") : "";
        error += ")";
        return false;
    }
    fullscreen = full;
    queue = al_create_event_queue();
    al_register_event_source(queue, al_get_display_event_source(display));
    al_register_event_source(queue, al_get_keyboard_event_source());
    if (al_install_joystick()) {
        al_register_event_source(queue, al_get_joystick_event_source());
    }
    if (!kit::Init(error)) {
        Close();
        return false;
    }
    al_set_target_backbuffer(display);
    // Both buffers start black.
    for (int i = 0; i < 2; ++i) {
        al_clear_to_color(al_map_rgb(0, 0, 0));
        al_flip_display();
    }
    SeedKeys();
    gamelog::Info("screen: " + std::to_string(al_get_display_width(display)) + " x " +
                  std::to_string(al_get_display_height(display)) +
                  (full ? " full screen" : " window"));
    return true;
}

void Close() {
    kit::Shutdown();
    if (queue != nullptr) {
        al_destroy_event_queue(queue);
        queue = nullptr;
    }
    if (display != nullptr) {
        al_destroy_display(display);
        display = nullptr;
    }
}

bool IsOpen() {
    return display != nullptr;
}
int Width() {
    return display != nullptr ? kCanvasWidth : 0;
}
int Height() {
    return display != nullptr ? kCanvasHeight : 0;
}

void BeginFrame() {
    BeginFrame(false);
}

void BeginFrame(bool canvasCovered) {
    al_set_target_backbuffer(display);
    // Bars around a scaled canvas are cleared every frame; a covered unscaled canvas needs nothing.
    if (!canvasCovered || al_get_display_width(display) != kCanvasWidth ||
        al_get_display_height(display) != kCanvasHeight) {
        al_clear_to_color(al_map_rgb(0, 0, 0));
    }
    SelectCanvasTransform();
}

void Present() {
    kit::Flush();
    al_flip_display();
}

bool IsFullscreen() {
    return fullscreen;
}

void ToggleFullscreen() {
    if (display == nullptr) {
        return;
    }
    gamelog::Info(fullscreen ? "switching to a window" : "switching to full screen");
    int x = 0;
    int y = 0;
    int w = kCanvasWidth;
    int h = kCanvasHeight;
    fullscreen = !fullscreen;
    if (fullscreen) {
        MonitorArea(x, y, w, h);
    }
    al_set_display_flag(display, ALLEGRO_FRAMELESS, fullscreen);
    al_resize_display(display, w, h);
    if (fullscreen) {
        al_set_window_position(display, x, y);
    }
}

void PumpEvents() {
    if (queue == nullptr) {
        return;
    }
    ALLEGRO_EVENT event;
    while (al_get_next_event(queue, &event)) {
        switch (event.type) {
            case ALLEGRO_EVENT_KEY_DOWN:
                // F11 and Alt+Enter switch the window; that Enter is not a game key.
                if (event.keyboard.keycode == ALLEGRO_KEY_F11 ||
                    (event.keyboard.keycode == ALLEGRO_KEY_ENTER &&
                     (event.keyboard.modifiers & ALLEGRO_KEYMOD_ALT) != 0)) {
                    ToggleFullscreen();
                    break;
                }
                if (event.keyboard.keycode == ALLEGRO_KEY_M) {
                    ++muteToggles;
                }
                if (event.keyboard.keycode >= 0 && event.keyboard.keycode < 127) {
                    down[event.keyboard.keycode] = 1;
                    pressed[event.keyboard.keycode] = 1;
                }
                break;
            case ALLEGRO_EVENT_KEY_UP:
                if (event.keyboard.keycode >= 0 && event.keyboard.keycode < 127) {
                    down[event.keyboard.keycode] = 0;
                }
                break;
            case ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN:
            case ALLEGRO_EVENT_JOYSTICK_BUTTON_UP:
                if (hasFocus) {
                    OnPadButton(event.joystick.button,
                                event.type == ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN);
                }
                break;
            case ALLEGRO_EVENT_JOYSTICK_AXIS:
                if (hasFocus) {
                    OnPadAxis(event.joystick.id, event.joystick.stick, event.joystick.axis,
                              event.joystick.pos);
                }
                break;
            case ALLEGRO_EVENT_JOYSTICK_CONFIGURATION:
                // A pad plugged in or pulled out: forget what it held.
                al_reconfigure_joysticks();
                ReleasePad();
                break;
            case ALLEGRO_EVENT_DISPLAY_CLOSE:
                closeRequested = true;
                break;
            case ALLEGRO_EVENT_DISPLAY_SWITCH_OUT:
                ReleaseAllKeys();
                focusLost = true;
                hasFocus = false;
                break;
            case ALLEGRO_EVENT_DISPLAY_SWITCH_IN:
                hasFocus = true;
                break;
            case ALLEGRO_EVENT_DISPLAY_RESIZE:
                al_acknowledge_resize(display);
                break;
            default:
                break;
        }
    }
}

bool CloseRequested() {
    return closeRequested;
}
void RequestClose() {
    closeRequested = true;
}

int TakeMuteToggles() {
    const int toggles = muteToggles;
    muteToggles = 0;
    return toggles;
}

bool TakeFocusLost() {
    const bool lost = focusLost;
    focusLost = false;
    return lost;
}

}  // namespace screen

namespace keyboard {

const std::array<std::uint8_t, 127>& Keys() {
    return held;
}

void ReleaseAll() {
    ReleaseAllKeys();
}

void ClearKeybuf() {
    for (std::size_t code = 0; code < held.size(); ++code) {
        held[code] = down[code] | padDown[code] | pressed[code];
    }
    pressed.fill(0);
}

void Set(int code, bool isDown) {
    if (code >= 0 && code < 127) {
        down[code] = isDown ? 1 : 0;
        pressed[code] |= down[code];
    }
}

}  // namespace keyboard
