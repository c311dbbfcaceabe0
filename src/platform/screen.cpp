#include "platform/screen.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <allegro5/allegro.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <thread>

#include "platform/draw_kit.h"
#include "platform/keyboard.h"
#include "platform/log.h"
#include "platform/regular_file.h"

namespace {

ALLEGRO_DISPLAY* display = nullptr;
// A connection of our own to ask the X server which keys are down.
Display* keyQueries = nullptr;
ALLEGRO_EVENT_QUEUE* queue = nullptr;
bool fullscreen = false;
std::atomic<bool> closeRequested{false};
bool focusLost = false;
// Every event that leaves the window's picture stale sets it; see screen::TakeRedrawNeeded.
bool redrawNeeded = false;

bool nullBackend = false;

// Frames shown since the window opened, for the log: a player's report then says how the machine
// kept up.
long framesShown = 0;
double firstFrameAt = 0;
double lastFrameAt = 0;

// Xlib's own handlers call exit() from whichever thread met the error while the others run on,
// which crashed in the exit handlers or hung on the sound thread. Without its display the game
// cannot go on, and other threads may hold Xlib's locks, so it ends at once; the record is stored
// when a game ends, not at exit, so nothing the player kept is lost.
[[noreturn]] void DisplayLost(const char* why) {
    constexpr const char kPrefix[] = "beadsnake: ERROR: ";
    constexpr const char kSuffix[] = "; the game ends\n";
    (void)!write(STDERR_FILENO, kPrefix, sizeof kPrefix - 1);
    (void)!write(STDERR_FILENO, why, std::strlen(why));
    (void)!write(STDERR_FILENO, kSuffix, sizeof kSuffix - 1);
    _exit(1);
}

int OnXIOError(Display*) {
    DisplayLost("the connection to the X display was lost");
}

// Only the loss of the window itself (destroyed by another client) ends the game; other protocol
// errors are reported by Xlib's default handler as fatal, though the game can go on past them.
int OnXError(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        DisplayLost("the game's window was destroyed");
    }
    return 0;
}

// A key released while another window had the keyboard never tells us so: without a window
// manager the focus follows the pointer, and no focus event comes when it leaves. So each pump, a
// game key that we hold but the X server has up is released. Keys are never pressed this way.
void ReleaseKeysTheServerHasUp() {
    if (keyQueries == nullptr) {
        return;
    }
    struct GameKey {
        int code;
        KeySym symbol;
    };
    static constexpr GameKey kGameKeys[] = {{scancode::kLeft, XK_Left},
                                            {scancode::kRight, XK_Right},
                                            {scancode::kP, XK_p},
                                            {scancode::kEscape, XK_Escape},
                                            {scancode::kEnter, XK_Return}};
    // The query is a round trip to the server, which would wake the game a second time on every
    // tick of a still screen; with no game key down there is nothing it could release.
    if (std::none_of(std::begin(kGameKeys), std::end(kGameKeys),
                     [](const GameKey& key) { return keyboard::IsDown(key.code); })) {
        return;
    }
    char keys[32] = {};
    XQueryKeymap(keyQueries, keys);
    for (const GameKey& key : kGameKeys) {
        const KeyCode code = XKeysymToKeycode(keyQueries, key.symbol);
        if (code != 0 && (keys[code / 8] & (1 << (code % 8))) == 0) {
            keyboard::KeyUp(key.code);
        }
    }
}

bool IsDigitalStick(ALLEGRO_JOYSTICK* pad, int stick) {
    return pad != nullptr && stick >= 0 &&
           (al_get_joystick_stick_flags(pad, stick) & ALLEGRO_JOYFLAG_DIGITAL) != 0;
}

// A scaled frame is drawn straight onto the back buffer through the scaling transform, clipped to
// the canvas. Drawing the canvas at 800 x 600 off screen and scaling it once was measured too: a
// software rasteriser then pays for a second full-screen pass each frame, and only very full
// scenes gained (figures: docs/performance.md, "Behind the comments"). The bars are cleared
// with the whole back buffer, which a tiled rasteriser does far faster than clipped clears of the
// bars alone; an unscaled frame that covers the canvas needs no clear at all.
void SelectCanvas(bool canvasCovered) {
    const int dw = al_get_display_width(display);
    const int dh = al_get_display_height(display);
    const bool scaled = dw != screen::kCanvasWidth || dh != screen::kCanvasHeight;
    al_set_target_backbuffer(display);
    al_reset_clipping_rectangle();
    if (!canvasCovered || scaled) {
        al_clear_to_color(al_map_rgb(0, 0, 0));
    }
    ALLEGRO_TRANSFORM t;
    al_identity_transform(&t);
    if (scaled) {
        // Scaled to fit, centred between black bars.
        const float scale = std::min(static_cast<float>(dw) / screen::kCanvasWidth,
                                     static_cast<float>(dh) / screen::kCanvasHeight);
        const float left = (dw - screen::kCanvasWidth * scale) / 2.0f;
        const float top = (dh - screen::kCanvasHeight * scale) / 2.0f;
        al_scale_transform(&t, scale, scale);
        al_translate_transform(&t, left, top);
        const auto x0 = static_cast<int>(std::lround(left));
        const auto y0 = static_cast<int>(std::lround(top));
        const auto x1 = static_cast<int>(std::lround(left + screen::kCanvasWidth * scale));
        const auto y1 = static_cast<int>(std::lround(top + screen::kCanvasHeight * scale));
        al_set_clipping_rectangle(x0, y0, x1 - x0, y1 - y0);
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

// A window shows the canvas at its own size, or scaled down to fit a smaller screen, so that it
// never runs off the screen.
void WindowSize(int& w, int& h) {
    int mx = 0;
    int my = 0;
    int mw = 0;
    int mh = 0;
    MonitorArea(mx, my, mw, mh);
    const double scale = std::min({1.0, static_cast<double>(mw) / screen::kCanvasWidth,
                                   static_cast<double>(mh) / screen::kCanvasHeight});
    w = std::max(1, static_cast<int>(screen::kCanvasWidth * scale));
    h = std::max(1, static_cast<int>(screen::kCanvasHeight * scale));
}

ALLEGRO_DISPLAY* CreateDisplay(bool full) {
    int x = 0;
    int y = 0;
    int w = screen::kCanvasWidth;
    int h = screen::kCanvasHeight;
    // Without expose events a still picture wiped by another window would stay wiped.
    int flags = ALLEGRO_OPENGL | ALLEGRO_GENERATE_EXPOSE_EVENTS;
    if (!full) {
        WindowSize(w, h);
    }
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

// Starts Allegro, which connects to the X server on the way. A virtual X server that resets when
// its last client leaves (Xvfb's default) drops a connection that arrives during the reset, and
// Allegro then starts without a display: seen under load while short-lived clients come and go. So
// a connection that did not come up is tried once more after a short wait, and the log says so.
bool StartAllegro(std::string& error) {
    if (al_is_system_installed()) {
        return true;
    }
    for (int attempt = 0;; ++attempt) {
        if (!al_init()) {
            error = "the Allegro library could not start";
            return false;
        }
        const char* name = getenv("DISPLAY");
        // Allegro counts no monitor only when it has no connection.
        if (al_get_num_video_adapters() > 0 || name == nullptr || *name == '\0' || attempt > 0) {
            return true;
        }
        gamelog::Warning("the X server at DISPLAY=" + PrintableText(name) +
                         " dropped the connection; trying once more");
        al_uninstall_system();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

}  // namespace

namespace screen {

bool Open(bool full, std::string& error) {
    if (!StartAllegro(error)) {
        return false;
    }
    XSetIOErrorHandler(OnXIOError);
    XSetErrorHandler(OnXError);
    if (!al_install_keyboard()) {
        error = "no keyboard could be opened";
        return false;
    }
    display = CreateDisplay(full);
    if (display == nullptr) {
        const char* name = getenv("DISPLAY");
        if (name == nullptr || *name == '\0') {
            // Typically a terminal over ssh, or a text console: say where the game can run.
            error =
                "there is no display to open the window on (DISPLAY is not set): start the game "
                "from your desktop session, or try it on a virtual display (xvfb-run beadsnake)";
        } else {
            error = "no OpenGL window could be opened (is a display available? DISPLAY=";
            error += name;
            error += ")";
        }
        return false;
    }
    fullscreen = full;
    nullBackend = false;
    framesShown = 0;
    redrawNeeded = false;
    keyQueries = XOpenDisplay(nullptr);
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
    keyboard::SeedFromKeyboard();
    gamelog::Info("screen: " + std::to_string(al_get_display_width(display)) + " x " +
                  std::to_string(al_get_display_height(display)) +
                  (full ? " full screen" : " window"));
    return true;
}

void OpenNull() {
    Close();
    nullBackend = true;
    fullscreen = false;
    // Each headless run starts afresh; a real window keeps a close asked for before it opened.
    closeRequested = false;
    focusLost = false;
    redrawNeeded = false;
}

void Close() {
    nullBackend = false;
    if (display != nullptr && framesShown > 1) {
        const double seconds = lastFrameAt - firstFrameAt;
        char line[96];
        std::snprintf(line, sizeof line, "screen: %ld frames in %.1f s (%.1f a second)",
                      framesShown, seconds, seconds > 0 ? (framesShown - 1) / seconds : 0.0);
        gamelog::Info(line);
    }
    if (keyQueries != nullptr) {
        XCloseDisplay(keyQueries);
        keyQueries = nullptr;
    }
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
    return display != nullptr || nullBackend;
}
bool CanDraw() {
    return display != nullptr;
}
int Width() {
    return IsOpen() ? kCanvasWidth : 0;
}
int Height() {
    return IsOpen() ? kCanvasHeight : 0;
}

bool BeginFrame() {
    return BeginFrame(false);
}

bool BeginFrame(bool canvasCovered) {
    if (display == nullptr) {
        return false;
    }
    SelectCanvas(canvasCovered);
    return true;
}

void Present() {
    if (display == nullptr) {
        return;
    }
    kit::Flush();
    al_flip_display();
    lastFrameAt = al_get_time();
    if (framesShown++ == 0) {
        firstFrameAt = lastFrameAt;
    }
}

bool IsFullscreen() {
    return fullscreen;
}

void ToggleFullscreen() {
    redrawNeeded = true;
    if (display == nullptr) {
        fullscreen = nullBackend && !fullscreen;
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
    } else {
        WindowSize(w, h);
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
                keyboard::KeyDown(event.keyboard.keycode,
                                  (event.keyboard.modifiers & ALLEGRO_KEYMOD_ALT) != 0);
                break;
            case ALLEGRO_EVENT_KEY_CHAR:
                keyboard::KeyCharacter(event.keyboard.keycode,
                                       (event.keyboard.modifiers & ALLEGRO_KEYMOD_ALT) != 0);
                break;
            case ALLEGRO_EVENT_KEY_UP:
                keyboard::KeyUp(event.keyboard.keycode);
                break;
            case ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN:
            case ALLEGRO_EVENT_JOYSTICK_BUTTON_UP:
                keyboard::PadButton(event.joystick.button,
                                    event.type == ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN);
                break;
            case ALLEGRO_EVENT_JOYSTICK_AXIS:
                if (event.joystick.axis == 0) {
                    keyboard::PadStick(event.joystick.stick,
                                       IsDigitalStick(event.joystick.id, event.joystick.stick),
                                       event.joystick.pos);
                }
                break;
            case ALLEGRO_EVENT_JOYSTICK_CONFIGURATION:
                al_reconfigure_joysticks();
                keyboard::PadsChanged();
                break;
            case ALLEGRO_EVENT_DISPLAY_CLOSE:
                closeRequested = true;
                break;
            case ALLEGRO_EVENT_DISPLAY_SWITCH_OUT:
                LoseFocus();
                break;
            case ALLEGRO_EVENT_DISPLAY_SWITCH_IN:
                GainFocus();
                break;
            case ALLEGRO_EVENT_DISPLAY_RESIZE:
                al_acknowledge_resize(display);
                redrawNeeded = true;
                break;
            case ALLEGRO_EVENT_DISPLAY_EXPOSE:
                LosePicture();
                break;
            default:
                break;
        }
    }
    ReleaseKeysTheServerHasUp();
}

bool CloseRequested() {
    return closeRequested;
}
void RequestClose() {
    closeRequested = true;
}

bool TakeFocusLost() {
    const bool lost = focusLost;
    focusLost = false;
    return lost;
}

void LoseFocus() {
    keyboard::SetFocus(false);
    focusLost = true;
}

void GainFocus() {
    keyboard::SetFocus(true);
    redrawNeeded = true;
}

bool TakeRedrawNeeded() {
    const bool needed = redrawNeeded;
    redrawNeeded = false;
    return needed;
}

void LosePicture() {
    redrawNeeded = true;
}

void ShutdownSystem() {
    Close();
    if (al_is_system_installed()) {
        al_uninstall_system();
    }
}

}  // namespace screen
