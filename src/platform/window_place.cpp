/*
 * Rectangle rules for placing the game window, done with plain integer geometry and no display
 * calls. FirstWindowSize picks an opening size from one work area. FitWindow takes a remembered
 * rectangle, finds the monitor under its centre and shrinks and clamps it into that monitor's work
 * area. MonitorOf uses the same centre test through the shared Holds helper.
 */
#include "platform/window_place.h"

#include <algorithm>

#include "platform/screen.h"

namespace screen {

namespace {

// Larger than any monitor made: a size beyond it is a damaged setting, not a wish.
constexpr int kMaxWindowSide = 16384;

// Half-open test: the left and top edges are inside, the right and bottom edges are not. A point
// on the border between two side-by-side monitors therefore belongs only to the right-hand one.
// The sums are widened to long so that x + width cannot overflow int.
bool Holds(const WindowPlace& area, long x, long y) {
    return x >= area.x && y >= area.y && x < static_cast<long>(area.x) + area.width &&
           y < static_cast<long>(area.y) + area.height;
}

}  // namespace

WindowPlace FirstWindowSize(const WindowPlace& workArea, bool framed) {
    // The max(1, ...) keeps both sides positive when the work area is empty or shorter than the
    // frame allowance.
    const int w = std::max(1, workArea.width);
    const int h = std::max(1, workArea.height - (framed ? kFrameAllowance : 0));
    // For example, with an 800 x 600 canvas and a 1920 x 1200 area unframed, 1920/800 = 2 and
    // 1200/600 = 2, giving 1600 x 1200. Framed, the height is 1152, 1152/600 = 1, giving 800 x
    // 600.
    const int whole = std::min(w / kCanvasWidth, h / kCanvasHeight);
    if (whole >= 1) {
        return {0, 0, kCanvasWidth * whole, kCanvasHeight * whole};
    }
    // Only reached when not even one whole canvas fits. For example, 1024 x 600 framed leaves a
    // height of 552 and a scale of min(1.28, 0.92) = 0.92, giving 736 x 552. Truncation keeps the
    // result inside the area.
    const double scale =
        std::min(static_cast<double>(w) / kCanvasWidth, static_cast<double>(h) / kCanvasHeight);
    return {0, 0, std::max(1, static_cast<int>(kCanvasWidth * scale)),
            std::max(1, static_cast<int>(kCanvasHeight * scale))};
}

WindowPlace Intersection(const WindowPlace& a, const WindowPlace& b) {
    const int x0 = std::max(a.x, b.x);
    const int y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width);
    const int y1 = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that only touch at an edge count as not meeting.
    if (x1 <= x0 || y1 <= y0) {
        return a;
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

int MonitorOf(const WindowPlace& window, const std::vector<Monitor>& monitors) {
    const long cx = static_cast<long>(window.x) + window.width / 2;
    const long cy = static_cast<long>(window.y) + window.height / 2;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        if (Holds(monitors[i].area, cx, cy)) {
            return static_cast<int>(i);
        }
    }
    // A centre off every monitor still yields monitor 0, so -1 means only an empty list.
    return monitors.empty() ? -1 : 0;
}

std::optional<WindowPlace> FitWindow(const WindowPlace& wanted,
                                     const std::vector<Monitor>& monitors) {
    // The size is checked before any monitor is looked at, so an unusable size is rejected even
    // when it lies on screen.
    if (wanted.width < kMinWindowWidth || wanted.height < kMinWindowHeight ||
        wanted.width > kMaxWindowSide || wanted.height > kMaxWindowSide) {
        return std::nullopt;
    }
    const long cx = static_cast<long>(wanted.x) + wanted.width / 2;
    const long cy = static_cast<long>(wanted.y) + wanted.height / 2;
    const auto on = std::find_if(monitors.begin(), monitors.end(),
                                 [&](const Monitor& m) { return Holds(m.area, cx, cy); });
    if (on == monitors.end()) {
        return std::nullopt;
    }
    const WindowPlace& work =
        on->workArea.width > 0 && on->workArea.height > 0 ? on->workArea : on->area;
    WindowPlace fitted = wanted;
    // Shrinking comes before clamping so that the upper bound (work.x + work.width - width) is
    // never below work.x, as std::clamp requires. For example, with work 0..1920 and a window at x
    // 1800 of width 400, x becomes 1520.
    fitted.width = std::min(fitted.width, work.width);
    fitted.height = std::min(fitted.height, work.height);
    fitted.x = std::clamp(fitted.x, work.x, work.x + work.width - fitted.width);
    fitted.y = std::clamp(fitted.y, work.y, work.y + work.height - fitted.height);
    return fitted;
}

}  // namespace screen
