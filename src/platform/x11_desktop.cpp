/*
 * Thin wrappers over Xlib for the EWMH desktop properties and requests the game needs. Property is
 * the shared reader that HasWindowManager, IsFullscreenState and WorkArea go through.
 * RequestFullscreen sends a client message to the root window, and SetIcon builds the _NET_WM_ICON
 * array from a downscaled picture. Requests are flushed so that they leave at once.
 * HasWindowManager briefly swaps the process-wide X error handler for its probe and then puts the
 * old one back.
 */
#include "platform/x11_desktop.h"

#include <X11/Xatom.h>

#include <array>
#include <vector>

namespace x11desktop {

namespace {

// The 32-bit items of a window property (Xlib hands them over as longs); empty when it is missing.
std::vector<unsigned long> Property(Display* display, Window window, const char* name, Atom type,
                                    long most = 64) {
    // Reads at most `most` items from offset 0 without deleting the property.
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, most, False, type,
                           &actualType, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        // A property of another type or format is treated exactly as a missing one, since items
        // stays empty. The data is freed either way.
        if (actualType == type && format == 32) {
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            items.assign(values, values + count);
        }
        XFree(data);
    }
    return items;
}

// The check window of a window manager that died is gone: reading it is then an X error, which
// must not count as the loss of the game's own window.
bool probeFailed = false;
// Replaces Xlib's default handler during the probe, which would otherwise end the program. It only
// records that an error happened.
int NoteProbeError(Display*, XErrorEvent*) {
    probeFailed = true;
    return 0;
}

// One pixel of a smaller icon: the average of the picture's pixels it covers, weighted by their
// alpha so that transparent pixels lend it no colour.
unsigned long AveragePixel(const RgbaImage& picture, int size, int x, int y) {
    // The source box for target column x is [x·W/size, (x+1)·W/size), at least one pixel wide. For
    // example, with W = 100 and size 48, column 1 covers source pixels 2 and 3.
    const int x0 = x * picture.width / size;
    const int x1 = std::max(x0 + 1, (x + 1) * picture.width / size);
    const int y0 = y * picture.height / size;
    const int y1 = std::max(y0 + 1, (y + 1) * picture.height / size);
    unsigned long sum[4] = {0, 0, 0, 0};
    for (int sy = y0; sy < y1; ++sy) {
        for (int sx = x0; sx < x1; ++sx) {
            const std::uint8_t* p =
                &picture.pixels[(static_cast<std::size_t>(sy) * picture.width + sx) * 4];
            for (int c = 0; c < 3; ++c) {
                sum[c] += static_cast<unsigned long>(p[c]) * p[3];
            }
            sum[3] += p[3];
        }
    }
    const unsigned long count = static_cast<unsigned long>((x1 - x0) * (y1 - y0));
    // The alpha is the rounded mean of the alphas in the box.
    const unsigned long alpha = (sum[3] + count / 2) / count;
    unsigned long argb = alpha << 24;
    for (int c = 0; c < 3; ++c) {
        // Each colour is the alpha-weighted mean, rounded. A fully transparent box gives black.
        const unsigned long value = sum[3] > 0 ? (sum[c] + sum[3] / 2) / sum[3] : 0;
        // Packs the result as ARGB: red at bit 16, green at 8 and blue at 0.
        argb |= value << (16 - 8 * c);
    }
    return argb;
}

}  // namespace

bool HasWindowManager(Display* display) {
    const Window root = DefaultRootWindow(display);
    const std::vector<unsigned long> check =
        Property(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
    if (check.empty()) {
        return false;
    }
    // The first sync sends earlier errors to the old handler, so they are not counted as a failed
    // probe.
    XSync(display, False);
    probeFailed = false;
    const auto previous = XSetErrorHandler(NoteProbeError);
    const std::vector<unsigned long> self =
        Property(display, static_cast<Window>(check[0]), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
    // The second sync makes any error from the probe arrive while NoteProbeError is still
    // installed.
    XSync(display, False);
    XSetErrorHandler(previous);
    // A manager counts as present only if its check window can be read and names itself.
    return !probeFailed && !self.empty() && self[0] == check[0];
}

void RequestFullscreen(Display* display, Window window, bool on) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = on ? 1 : 0;  // _NET_WM_STATE_ADD or _REMOVE
    event.xclient.data.l[1] =
        static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
    event.xclient.data.l[3] = 1;  // from an application
    // Sent to the root window with the substructure masks, so the window manager receives the
    // request rather than the game window. The unused data.l[2] stays 0.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

bool IsFullscreenState(Display* display, Window window) {
    const Atom full = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    // Up to 64 state atoms are read, and any one of them being full screen is enough.
    for (unsigned long state : Property(display, window, "_NET_WM_STATE", XA_ATOM)) {
        if (state == full) {
            return true;
        }
    }
    return false;
}

// Translating (0, 0) gives the drawing area's corner in root coordinates, so the window manager's
// frame is not included.
std::optional<screen::WindowPlace> PlaceOf(Display* display, Window window) {
    XWindowAttributes attributes{};
    int x = 0;
    int y = 0;
    Window child = 0;
    if (XGetWindowAttributes(display, window, &attributes) == 0 ||
        !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
        return std::nullopt;
    }
    return screen::WindowPlace{x, y, attributes.width, attributes.height};
}

void MoveTo(Display* display, Window window, int x, int y) {
    XMoveWindow(display, window, x, y);
    XFlush(display);
}

std::optional<screen::WindowPlace> WorkArea(Display* display) {
    const Window root = DefaultRootWindow(display);
    const std::vector<unsigned long> current =
        Property(display, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, 1);
    const std::vector<unsigned long> areas =
        Property(display, root, "_NET_WORKAREA", XA_CARDINAL, 4 * 64);
    // A missing current-desktop property is taken as desktop 0.
    const std::size_t desktop = current.empty() ? 0 : current[0];
    // _NET_WORKAREA holds x, y, width and height for each desktop. For example, desktop 2 needs at
    // least 12 items and uses items 8 to 11.
    if (areas.size() < 4 * (desktop + 1)) {
        return std::nullopt;
    }
    const unsigned long* a = &areas[4 * desktop];
    return screen::WindowPlace{static_cast<int>(a[0]), static_cast<int>(a[1]),
                               static_cast<int>(a[2]), static_cast<int>(a[3])};
}

void SetIcon(Display* display, Window window, const RgbaImage& picture) {
    constexpr std::array<int, 6> kSizes = {16, 32, 48, 64, 128, 256};
    std::vector<unsigned long> data;
    for (int size : kSizes) {
        // Sizes larger than the picture are skipped, so the icon is never scaled up. A 100 x 100
        // picture yields 16, 32, 48 and 64.
        if (size > picture.width || size > picture.height) {
            continue;
        }
        // Each entry is its width, its height and then size × size ARGB pixels, row by row.
        data.push_back(static_cast<unsigned long>(size));
        data.push_back(static_cast<unsigned long>(size));
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                data.push_back(AveragePixel(picture, size, x, y));
            }
        }
    }
    // A picture smaller than 16 pixels on either side leaves the existing icon untouched.
    if (data.empty()) {
        return;
    }
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
    XFlush(display);
}

}  // namespace x11desktop
