// Where the game's window goes and how big it is: pure rectangle rules, with no display involved.
#pragma once

#include <optional>
#include <vector>

namespace screen {

// A window's size (its drawing area's, without a frame) and place (the corner asked of the window
// manager when it opens, which draws the frame there), in pixels of the whole desktop.
struct WindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowPlace&) const = default;
};

struct Monitor {
    WindowPlace area;      // the whole monitor
    WindowPlace workArea;  // without the desktop's panels
};

// The smallest window the field is still playable in.
inline constexpr int kMinWindowWidth = 200;
inline constexpr int kMinWindowHeight = 150;
// Room kept for a window manager's title bar and borders when a window is sized to fit.
inline constexpr int kFrameAllowance = 48;

// The first window on a monitor: the largest whole multiple of the 800 x 600 field that fits its
// work area (with room for the frame when a window manager draws one), or the field scaled down
// to fit a smaller screen. Its place is left to the window manager (x and y are 0).
WindowPlace FirstWindowSize(const WindowPlace& workArea, bool framed);

// A remembered window checked against today's monitors: kept where it was if it is still on a
// monitor, made smaller than that monitor's work area if needed and moved fully onto it. Empty when
// its centre lies on no monitor, or its size is unusable: the caller then opens the first window.
std::optional<WindowPlace> FitWindow(const WindowPlace& wanted,
                                     const std::vector<Monitor>& monitors);

// The part of a rectangle inside another one; the first one whole when they do not meet.
WindowPlace Intersection(const WindowPlace& a, const WindowPlace& b);

// The monitor holding the centre of a window, else the first one; -1 when there are none.
int MonitorOf(const WindowPlace& window, const std::vector<Monitor>& monitors);

}  // namespace screen
