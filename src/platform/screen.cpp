#include "platform/screen.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <allegro5/allegro.h>
#include <allegro5/allegro_x.h>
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
#include "platform/x11_desktop.h"

namespace {

ALLEGRO_DISPLAY* display = nullptr;
// A connection of our own to ask the X server which keys are down.
Display* keyQueries = nullptr;
ALLEGRO_EVENT_QUEUE* queue = nullptr;
bool fullscreen = false;
std::atomic<bool> closeRequested{false};
bool focusLost = false;
// A window manager runs: it sizes full screen and frames the window. Without one the game does
// both.
bool managed = false;
// The window's size and place the last time it was a window, kept while in full screen.
screen::WindowPlace windowed;
bool windowedPlaced = false;  // false until the window has been placed on the desktop
// Back from full screen, a window manager that does not restore the window is told where it was.
bool restorePending = false;
// Where the window manager put the window relative to the place asked for (see
// MeasurePlaceOffset).
int placeOffsetX = 0;
int placeOffsetY = 0;
double changedAt = -1;  // al_get_time() of the last switch or new size; -1: never
// Every event that leaves the window's picture stale sets it; see screen::TakeRedrawNeeded.
bool redrawNeeded = false;

bool nullBackend = false;
// The off-screen frame, made on first use.
ALLEGRO_BITMAP* canvasFrame = nullptr;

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

// Within a few pixels: window managers round a frame's place differently.
bool Near(const screen::WindowPlace& a, const screen::WindowPlace& b) {
    constexpr int kSlack = 8;
    return std::abs(a.x - b.x) <= kSlack && std::abs(a.y - b.y) <= kSlack &&
           std::abs(a.width - b.width) <= kSlack && std::abs(a.height - b.height) <= kSlack;
}

Window GameWindow() {
    return static_cast<Window>(al_get_x_window_id(display));
}

std::vector<screen::Monitor> Monitors() {
    std::optional<screen::WindowPlace> work;
    if (managed && keyQueries != nullptr) {
        work = x11desktop::WorkArea(keyQueries);
    }
    std::vector<screen::Monitor> monitors;
    for (int i = 0; i < al_get_num_video_adapters(); ++i) {
        ALLEGRO_MONITOR_INFO info{};
        if (!al_get_monitor_info(i, &info) || info.x2 <= info.x1 || info.y2 <= info.y1) {
            continue;
        }
        screen::Monitor m;
        m.area = {info.x1, info.y1, info.x2 - info.x1, info.y2 - info.y1};
        m.workArea = work ? screen::Intersection(m.area, *work) : m.area;
        monitors.push_back(m);
    }
    if (monitors.empty()) {
        const screen::WindowPlace field{0, 0, screen::kCanvasWidth, screen::kCanvasHeight};
        monitors.push_back({field, field});
    }
    return monitors;
}

// The monitor the window is on, or the first one before it has been placed.
screen::Monitor CurrentMonitor() {
    const std::vector<screen::Monitor> monitors = Monitors();
    if (display == nullptr || !windowedPlaced) {
        return monitors.front();
    }
    std::optional<screen::WindowPlace> now = x11desktop::PlaceOf(keyQueries, GameWindow());
    return monitors[static_cast<std::size_t>(screen::MonitorOf(now.value_or(windowed), monitors))];
}

// Remembers where the window is while it is a window.
void NoteWindowedPlace() {
    if (display == nullptr || fullscreen || keyQueries == nullptr) {
        return;
    }
    // A window back at the very size it had in full screen brings no new size to wait for.
    if (restorePending && al_get_time() - changedAt > 2.0 &&
        !x11desktop::IsFullscreenState(keyQueries, GameWindow())) {
        restorePending = false;
    }
    if (restorePending) {
        return;
    }
    if (std::optional<screen::WindowPlace> now = x11desktop::PlaceOf(keyQueries, GameWindow())) {
        now->x -= placeOffsetX;
        now->y -= placeOffsetY;
        windowed = *now;
        windowedPlaced = true;
    }
}

// Where no window manager runs, full screen is a borderless window sized from the monitor.
void CoverMonitor(const screen::Monitor& monitor) {
    al_set_display_flag(display, ALLEGRO_FRAMELESS, true);
    al_resize_display(display, monitor.area.width, monitor.area.height);
    al_set_window_position(display, monitor.area.x, monitor.area.y);
}

void ShowAsWindow(const screen::WindowPlace& place) {
    al_resize_display(display, place.width, place.height);
    if (windowedPlaced) {
        x11desktop::MoveTo(keyQueries, GameWindow(), place.x, place.y);
    }
}

screen::WindowPlace CentredIn(const screen::WindowPlace& area, screen::WindowPlace window) {
    window.x = area.x + (area.width - window.width) / 2;
    window.y = area.y + (area.height - window.height - screen::kFrameAllowance) / 2;
    return window;
}

// A window manager puts a window asked to go to a place a little way off it (its frame and its
// borders, visible or not, the same way each time): 10 and 45 pixels on mutter, 44 and 86 on
// Weston. The offset is measured once the window stands still, and taken off the place the game
// remembers, so that the next run asks for the place that puts the window back where it was.
void MeasurePlaceOffset(const screen::WindowPlace& asked) {
    std::optional<screen::WindowPlace> last;
    for (int attempt = 0; attempt < 20; ++attempt) {
        al_rest(0.025);
        const std::optional<screen::WindowPlace> now =
            x11desktop::PlaceOf(keyQueries, GameWindow());
        if (now && last && *now == *last) {
            break;
        }
        last = now;
    }
    if (last) {
        placeOffsetX = last->x - asked.x;
        placeOffsetY = last->y - asked.y;
    }
}

ALLEGRO_DISPLAY* CreateDisplay(bool full, const screen::Monitor& monitor) {
    // Without expose events a still picture wiped by another window would stay wiped.
    int flags = ALLEGRO_OPENGL | ALLEGRO_RESIZABLE | ALLEGRO_GENERATE_EXPOSE_EVENTS;
    screen::WindowPlace place = windowed;
    if (full && !managed) {
        place = monitor.area;
        flags |= ALLEGRO_FRAMELESS;
    } else {
        flags |= ALLEGRO_WINDOWED;
    }
    if (windowedPlaced || (full && !managed)) {
        al_set_new_window_position(place.x, place.y);
    } else {
        al_set_new_window_position(INT_MAX, INT_MAX);
    }
    al_set_new_display_flags(flags);
    al_set_new_display_option(ALLEGRO_VSYNC, 1, ALLEGRO_SUGGEST);
    al_set_new_display_option(ALLEGRO_DEPTH_SIZE, 8, ALLEGRO_SUGGEST);
    al_set_new_window_title("Beadsnake");
    return al_create_display(place.width, place.height);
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
    return Open(full, std::nullopt, error);
}

bool Open(bool full, const std::optional<WindowPlace>& place, std::string& error) {
    // Desktops group the window with its launcher by its class, which Allegro takes from this.
    al_set_app_name("beadsnake");
    if (!StartAllegro(error)) {
        return false;
    }
    XSetIOErrorHandler(OnXIOError);
    XSetErrorHandler(OnXError);
    if (!al_install_keyboard()) {
        error = "no keyboard could be opened";
        return false;
    }
    keyQueries = XOpenDisplay(nullptr);
    managed = keyQueries != nullptr && x11desktop::HasWindowManager(keyQueries);
    const std::vector<Monitor> monitors = Monitors();
    const std::optional<WindowPlace> fitted = place ? FitWindow(*place, monitors) : std::nullopt;
    if (place && !fitted) {
        gamelog::Warning("the window's remembered place is on no monitor: it opens afresh");
    }
    windowedPlaced = fitted.has_value();
    windowed = fitted.value_or(FirstWindowSize(monitors.front().workArea, managed));
    if (managed && !windowedPlaced) {
        // Placed by the game rather than left to the window manager, so that where the window
        // manager puts it tells how it places windows (see MeasurePlaceOffset).
        windowed = CentredIn(monitors.front().workArea, windowed);
        windowedPlaced = true;
    }
    restorePending = false;
    changedAt = -1;
    display =
        CreateDisplay(full, monitors[static_cast<std::size_t>(MonitorOf(windowed, monitors))]);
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
        if (keyQueries != nullptr) {
            XCloseDisplay(keyQueries);
            keyQueries = nullptr;
        }
        return false;
    }
    al_set_window_constraints(display, kMinWindowWidth, kMinWindowHeight, 0, 0);
    al_apply_window_constraints(display, true);
    placeOffsetX = 0;
    placeOffsetY = 0;
    if (managed && windowedPlaced) {
        MeasurePlaceOffset(windowed);
    }
    fullscreen = full;
    nullBackend = false;
    framesShown = 0;
    redrawNeeded = false;
    queue = al_create_event_queue();
    al_register_event_source(queue, al_get_display_event_source(display));
    al_register_event_source(queue, al_get_keyboard_event_source());
    if (al_install_joystick()) {
        al_register_event_source(queue, al_get_joystick_event_source());
    }
    // A new size the window manager gave before the queue listened would be missed: the window's
    // size is read once now, and full screen asked for only now.
    al_acknowledge_resize(display);
    if (full && managed) {
        x11desktop::RequestFullscreen(keyQueries, GameWindow(), true);
        changedAt = al_get_time();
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
                  (full ? " full screen" : " window") +
                  (managed ? "" : " (no window manager: the game sizes full screen itself)"));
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
    if (canvasFrame != nullptr) {
        al_destroy_bitmap(canvasFrame);
        canvasFrame = nullptr;
    }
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

bool BeginCanvasFrame() {
    if (display == nullptr) {
        return false;
    }
    if (canvasFrame == nullptr) {
        al_set_new_bitmap_flags(ALLEGRO_VIDEO_BITMAP);
        canvasFrame = al_create_bitmap(kCanvasWidth, kCanvasHeight);
        if (canvasFrame == nullptr) {
            return false;
        }
    }
    al_set_target_bitmap(canvasFrame);
    ALLEGRO_TRANSFORM t;
    al_identity_transform(&t);
    al_use_transform(&t);
    al_clear_to_color(al_map_rgb(0, 0, 0));
    return true;
}

bool ReadCanvasFrame(std::uint8_t* rgba) {
    if (canvasFrame == nullptr) {
        return false;
    }
    kit::Flush();
    ALLEGRO_LOCKED_REGION* region =
        al_lock_bitmap(canvasFrame, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_READONLY);
    if (region == nullptr) {
        return false;
    }
    constexpr std::size_t kRow = static_cast<std::size_t>(kCanvasWidth) * 4;
    for (int y = 0; y < kCanvasHeight; ++y) {
        std::memcpy(rgba + y * kRow,
                    static_cast<const std::uint8_t*>(region->data) + y * region->pitch, kRow);
    }
    al_unlock_bitmap(canvasFrame);
    return true;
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
    NoteWindowedPlace();
    const Monitor monitor = CurrentMonitor();
    fullscreen = !fullscreen;
    changedAt = al_get_time();
    if (managed) {
        // The window manager puts the window back itself; one that does not is helped once the
        // window has left full screen.
        restorePending = !fullscreen;
        x11desktop::RequestFullscreen(keyQueries, GameWindow(), fullscreen);
        return;
    }
    if (fullscreen) {
        CoverMonitor(monitor);
    } else {
        al_set_display_flag(display, ALLEGRO_FRAMELESS, false);
        ShowAsWindow(windowed);
    }
}

std::optional<WindowPlace> WindowedPlace() {
    NoteWindowedPlace();
    if (display == nullptr || !windowedPlaced) {
        return std::nullopt;
    }
    return windowed;
}

void SetIcon(const RgbaImage& picture) {
    if (display != nullptr && keyQueries != nullptr) {
        x11desktop::SetIcon(keyQueries, GameWindow(), picture);
    }
}

double SecondsSinceChange() {
    return display != nullptr && changedAt >= 0 ? al_get_time() - changedAt : 1e9;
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
                changedAt = al_get_time();
                redrawNeeded = true;
                if (restorePending && !x11desktop::IsFullscreenState(keyQueries, GameWindow())) {
                    restorePending = false;
                    std::optional<WindowPlace> now = x11desktop::PlaceOf(keyQueries, GameWindow());
                    if (now) {
                        now->x -= placeOffsetX;
                        now->y -= placeOffsetY;
                    }
                    if (now && !Near(*now, windowed)) {
                        ShowAsWindow(windowed);
                    }
                }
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
