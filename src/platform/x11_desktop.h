// What the game asks of the X desktop beyond Allegro: the window manager's full screen (EWMH),
// the window's frame, the desktop's work area and the window's icon.
#pragma once

#include <X11/Xlib.h>

#include <optional>

#include "platform/png_image.h"
#include "platform/window_place.h"

namespace x11desktop {

// A window manager that follows EWMH announces itself on the root window, with a check window
// that names itself too (a stale property left by a window manager that died does not).
bool HasWindowManager(Display* display);

// Asks the window manager to put the window in full screen on its own monitor, or to bring it
// back to its size and place from before.
void RequestFullscreen(Display* display, Window window, bool on);
// Whether the window manager has the window in full screen now.
bool IsFullscreenState(Display* display, Window window);

// The window's drawing area in desktop pixels; empty when the window cannot be read.
std::optional<screen::WindowPlace> PlaceOf(Display* display, Window window);

// Asks for the window to be moved, as a place asked for when it opened.
void MoveTo(Display* display, Window window, int x, int y);

// The desktop's work area (without its panels) as the window manager announces it.
std::optional<screen::WindowPlace> WorkArea(Display* display);

// The window's icon at the sizes desktops show, from 16 to 256 pixels, made from one picture.
void SetIcon(Display* display, Window window, const RgbaImage& picture);

}  // namespace x11desktop
