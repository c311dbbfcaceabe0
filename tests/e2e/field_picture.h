// What the tests read from a picture of the game: where the 800 x 600 field lies in a window of
// any size, whether it shows play or a message, and the X screen's size.
#pragma once

#include "game_harness.h"

namespace e2e {

struct Size {
    int width = 0;
    int height = 0;
};

inline Size RootSize() {
    Size size;
    if (Display* display = XOpenDisplay(nullptr)) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, DefaultRootWindow(display), &attributes);
        size = {attributes.width, attributes.height};
        XCloseDisplay(display);
    }
    return size;
}

// Where the 800 x 600 field lies in a window of any size: scaled to fit, then centred.
struct Canvas {
    double scale = 1.0;
    double left = 0.0;
    double top = 0.0;

    explicit Canvas(const Picture& p) {
        scale = std::min(p.width / 800.0, p.height / 600.0);
        left = (p.width - 800.0 * scale) / 2.0;
        top = (p.height - 600.0 * scale) / 2.0;
    }
    int X(double x) const { return static_cast<int>(left + x * scale); }
    int Y(double y) const { return static_cast<int>(top + y * scale); }
};

// Only play draws the length and score lines; every message screen leaves them out.
inline bool ShowsHud(const Picture& p) {
    const Canvas c(p);
    return !WhiteBox(p, c.X(0), c.Y(0), c.X(800), c.Y(30)).Empty();
}

// On a message screen the scene is dimmed, so nothing but the message reaches white.
inline Box MessageText(const Picture& p) {
    const Canvas c(p);
    return WhiteBox(p, c.X(0), c.Y(40), c.X(800), c.Y(600));
}

// The start and pause screens: one line of text in the middle of the field, no HUD.
inline void ExpectOneLineMessage(const Picture& p, const std::string& what) {
    const Canvas c(p);
    const Box text = MessageText(p);
    ASSERT_FALSE(text.Empty()) << "no " << what << " text";
    EXPECT_NEAR(text.CentreX(), c.X(400), 6 * c.scale) << what;
    EXPECT_GT(text.top, c.Y(275)) << what;
    EXPECT_LT(text.bottom, c.Y(305)) << what;
    EXPECT_FALSE(ShowsHud(p)) << what << " shows the HUD";
}

// A resize reaches the X server a moment after the key.
inline Picture ShotOfSize(Game& game, const std::string& name, Size size) {
    Picture p = game.Shot(name);
    for (int attempt = 0; attempt < 20 && (p.width != size.width || p.height != size.height);
         ++attempt) {
        std::this_thread::sleep_for(100ms);
        p = game.Shot(name);
    }
    return p;
}

}  // namespace e2e
