#include "platform/window_place.h"

#include <gtest/gtest.h>

namespace {

using screen::FirstWindowSize;
using screen::FitWindow;
using screen::Monitor;
using screen::WindowPlace;

TEST(FirstWindow, IsTheLargestWholeMultipleOfTheFieldThatFitsTheWorkArea) {
    struct Case {
        WindowPlace workArea;
        bool framed;
        int width;
        int height;
    };
    const Case cases[] = {
        {{0, 0, 1920, 1080}, true, 800, 600},
        {{0, 0, 3840, 2160}, true, 2400, 1800},
        // A panel takes 32 pixels: the window still fits with its title bar.
        {{0, 32, 3840, 2128}, true, 2400, 1800},
        // 1200 pixels high is room for two fields only without a title bar.
        {{0, 0, 1600, 1200}, true, 800, 600},
        {{0, 0, 1600, 1200}, false, 1600, 1200},
        {{0, 0, 2560, 1440}, true, 1600, 1200},
        // Smaller than the field: scaled down to fit, as a bare 640 x 480 screen shows it.
        {{0, 0, 640, 480}, false, 640, 480},
        {{0, 0, 1024, 600}, true, 736, 552},
        {{0, 0, 0, 0}, true, 1, 1},
    };
    for (const Case& c : cases) {
        const WindowPlace first = FirstWindowSize(c.workArea, c.framed);
        EXPECT_EQ(first.width, c.width) << c.workArea.width << " x " << c.workArea.height;
        EXPECT_EQ(first.height, c.height) << c.workArea.width << " x " << c.workArea.height;
    }
}

// Two monitors side by side, the left one with a panel at its top.
const std::vector<Monitor> kMonitors = {
    {{0, 0, 1920, 1080}, {0, 32, 1920, 1048}},
    {{1920, 0, 1920, 1080}, {1920, 0, 1920, 1080}},
};

TEST(RememberedWindow, StaysWhereItWasWhileThatIsOnAMonitor) {
    for (const WindowPlace& place :
         {WindowPlace{100, 100, 800, 600}, WindowPlace{2500, 300, 1000, 700},
          WindowPlace{1920, 0, 1920, 1080}}) {
        EXPECT_EQ(FitWindow(place, kMonitors), place) << place.x << "," << place.y;
    }
}

TEST(RememberedWindow, IsBroughtFullyOntoTheMonitorThatHoldsItsCentre) {
    struct Case {
        WindowPlace wanted;
        WindowPlace fitted;
    };
    const Case cases[] = {
        // Hanging off the left edge, under the panel, off the right edge of the desktop.
        {{-300, 100, 800, 600}, {0, 100, 800, 600}},
        {{100, 0, 800, 600}, {100, 32, 800, 600}},
        {{3300, 700, 800, 600}, {3040, 480, 800, 600}},
        // Across the seam: onto the monitor that holds more of it.
        {{1500, 100, 800, 600}, {1120, 100, 800, 600}},
        {{1600, 100, 800, 600}, {1920, 100, 800, 600}},
        // Larger than its monitor's work area: made to fit it.
        {{0, 0, 2400, 1800}, {0, 32, 1920, 1048}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitWindow(c.wanted, kMonitors), c.fitted) << c.wanted.x << "," << c.wanted.y;
    }
}

TEST(RememberedWindow, IsForgottenWhenNoMonitorHoldsItOrItsSizeIsUnusable) {
    for (const WindowPlace& place : {WindowPlace{4000, 100, 800, 600},  // a monitor since unplugged
                                     WindowPlace{100, -2000, 800, 600},   // above the desktop
                                     WindowPlace{100, 100, 0, 600},       // no width
                                     WindowPlace{100, 100, 800, -600},    // negative
                                     WindowPlace{100, 100, 199, 600},     // too small to play in
                                     WindowPlace{100, 100, 100000, 600},  // no screen is that wide
                                     WindowPlace{2147483000, 2147483000, 16000, 16000}}) {
        EXPECT_FALSE(FitWindow(place, kMonitors).has_value()) << place.x << "," << place.width;
    }
    EXPECT_FALSE(FitWindow({100, 100, 800, 600}, {}).has_value()) << "no monitor at all";
}

}  // namespace
