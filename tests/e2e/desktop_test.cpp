// The game's window under a real window manager (mutter, as on GNOME): full screen on request and
// back in place, a window that scales, the game's own icon and name.
#include <X11/Xatom.h>
#include <signal.h>
#include <sys/prctl.h>

#include <algorithm>
#include <functional>
#include <set>

#include "field_picture.h"
#include "game_harness.h"

namespace {

using namespace e2e;

// One window manager for the whole program, started on the test's X display and gone with the
// program however it ends, so that the tests after it find a display without one. It gets a
// session bus of its own.
class WindowManager : public ::testing::Environment {
public:
    // Starts the pieces in order: the display is opened first, then a private session bus, and
    // only then mutter. DBUS_SESSION_BUS_ADDRESS is set before mutter is spawned so that mutter
    // inherits it through execvp. A failed ASSERT returns from SetUp early and leaves the members
    // at their defaults, which TearDown checks for.
    void SetUp() override {
        // Held for the whole program, as KeepXServerUp does in the other programs.
        display_ = OpenDisplayWhenReady();
        ASSERT_NE(display_, nullptr) << "no X display";
        // The process id in the folder name keeps test programs that run at the same time from
        // sharing one bus socket.
        busDir_ = fs::temp_directory_path() / ("beadsnake-wm-" + std::to_string(getpid()));
        fs::create_directories(busDir_);
        const std::string bus = "unix:path=" + (busDir_ / "bus").string();
        busPid_ = Spawn({"dbus-daemon", "--session", "--nofork", "--address=" + bus});
        // Waits at most 50 × 100 ms = 5 s for dbus-daemon to create its socket, then goes on even
        // if the socket never appeared.
        for (int i = 0; i < 50 && !fs::exists(busDir_ / "bus"); ++i) {
            std::this_thread::sleep_for(100ms);
        }
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
        // --replace makes mutter take the screen over from any window manager already running on
        // this display.
        wmPid_ = Spawn({"mutter", "--x11", "--replace", "--sm-disable"});
        // Allows mutter up to 100 × 100 ms = 10 s to announce itself on the root window.
        for (int i = 0; i < 100 && !Running(); ++i) {
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_TRUE(Running()) << "mutter did not start on this display";
    }
    void TearDown() override {
        // mutter is stopped before the bus it uses. waitpid reaps each child, so both are gone
        // before the next test program needs the display. A pid of -1 from a failed fork, or one
        // never set, is skipped.
        for (pid_t pid : {wmPid_, busPid_}) {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
        fs::remove_all(busDir_);
    }

private:
    // args is taken by value and is not const because execvp needs non-const char pointers. Those
    // pointers point into these strings, so the vector has to live until the exec.
    static pid_t Spawn(std::vector<std::string> args) {
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid == 0) {
            // The child gets SIGTERM when its parent dies. If the parent died between fork and
            // prctl, the child has already been reparented and the signal would never come, so
            // getppid then differs and the child leaves at once.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) {
                _exit(97);
            }
            // The children's output is discarded so that it does not mix with the test's own
            // output.
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            std::vector<char*> argv;
            for (std::string& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            // execvp returns only when it fails. _exit, rather than exit, leaves the parent's
            // atexit handlers and the copied stdio buffers untouched.
            execvp(argv[0], argv.data());
            _exit(98);
        }
        return pid;
    }
    // mutter announces itself on the root window once it manages the screen.
    bool Running() const {
        // Asks for one window-typed item. Exactly one returned item means mutter has set the check
        // window, and that is taken as the sign that it is running.
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
        const bool found =
            XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW,
                               &type, &format, &count, &after, &data) == Success &&
            count == 1;
        // Xlib may hand back a buffer even when the read does not match, so the buffer is freed
        // whenever one was returned.
        if (data != nullptr) {
            XFree(data);
        }
        return found;
    }

    Display* display_ = nullptr;
    fs::path busDir_;
    pid_t busPid_ = -1;
    pid_t wmPid_ = -1;
};

// Registering the environment in a namespace-scope initializer makes it run before any test.
// googletest takes ownership of the object.
[[maybe_unused]] ::testing::Environment* const windowManager =
    ::testing::AddGlobalTestEnvironment(new WindowManager);

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Prints a place such as "800 x 600 at 112,84" in failure messages.
std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << r.width << " x " << r.height << " at " << r.x << "," << r.y;
}

// The 32-bit items of a window property.
std::vector<unsigned long> Property(Display* display, Window window, const char* name, Atom type,
                                    long most) {
    // most counts 32-bit items, which Xlib returns as an array of longs. The vector is empty when
    // the property is absent, has another type, or the request fails.
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, most, False, type,
                           &actual, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
        XFree(data);
    }
    return items;
}

// The window's drawing area on the screen.
Rect Place(Game& game) {
    Display* display = game.Connection();
    XWindowAttributes attributes{};
    int x = 0;
    int y = 0;
    Window child = 0;
    // XSync waits until the server has handled every earlier request, so the geometry read below
    // is current.
    XSync(display, False);
    // A window that can no longer be read gives an all-zero Rect. Callers that poll treat width 0
    // as not ready yet.
    if (XGetWindowAttributes(display, game.WindowId(), &attributes) == 0) {
        return {};
    }
    // Translating the window's own origin to root coordinates gives the drawing area's place
    // inside the manager's frame, not the frame's place.
    XTranslateCoordinates(display, game.WindowId(), DefaultRootWindow(display), 0, 0, &x, &y,
                          &child);
    return {x, y, attributes.width, attributes.height};
}

bool InFullScreen(Game& game) {
    const Atom full = XInternAtom(game.Connection(), "_NET_WM_STATE_FULLSCREEN", False);
    const std::vector<unsigned long> states =
        Property(game.Connection(), game.WindowId(), "_NET_WM_STATE", XA_ATOM, 32);
    return std::find(states.begin(), states.end(), full) != states.end();
}

// The window has its new size a moment before the game has drawn a frame of that size.
Picture SettledShot(Game& game, const std::string& name, Size size) {
    ShotOfSize(game, name, size);
    std::this_thread::sleep_for(400ms);
    return game.Shot(name);
}

// Polls up to 50 times at 100 ms, about 5 s. One last check after the final sleep lets a condition
// met at the very end still count as success.
bool WaitFor(const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return done();
}

// A message screen once it is drawn at the window's new size: a software renderer takes a while
// over the first frames of a large window.
Picture ShotOfMessage(Game& game, const std::string& name) {
    // Retries until the message's text is centred on field x 400, to within 6 pixels scaled by the
    // canvas. If it never is, the last shot is returned anyway, so the caller's own checks report
    // the failure.
    Picture p;
    WaitFor([&] {
        p = game.Shot(name);
        if (p.width == 0) {
            return false;
        }
        const Box text = MessageText(p);
        return !text.Empty() && std::abs(text.CentreX() - Canvas(p).X(400)) <= 6 * Canvas(p).scale;
    });
    return p;
}

// The first window: the largest whole multiple of the field that fits the work area below the
// title bar, or the field itself on a screen too small for one.
Size FirstWindow(Display* display) {
    // Items 2 and 3 of _NET_WORKAREA are the width and height of the first desktop's work area.
    // With fewer than four items the field size is used.
    const std::vector<unsigned long> area =
        Property(display, DefaultRootWindow(display), "_NET_WORKAREA", XA_CARDINAL, 4);
    if (area.size() < 4) {
        return {800, 600};
    }
    // 48 is taken off the height for the title bar. For a 3840 x 2160 work area: min(3840/800 = 4,
    // 2112/600 = 3) = 3, giving 2400 x 1800. For 1024 x 768: min(1, 720/600 = 1) = 1, giving 800 x
    // 600.
    const int whole = std::max(
        1, std::min(static_cast<int>(area[2]) / 800, (static_cast<int>(area[3]) - 48) / 600));
    return {800 * whole, 600 * whole};
}

class Desktop : public GameSession {
protected:
    void SetUp() override {
        GameSession::SetUp();
        root_ = RootSize();
    }

    // Waits for both the full-screen state and the root's size, then checks that the drawing area
    // starts at 0,0.
    void ExpectCoversTheScreen(Game& game, const std::string& when) {
        EXPECT_TRUE(WaitFor([&] {
            const Rect r = Place(game);
            return InFullScreen(game) && r.width == root_.width && r.height == root_.height;
        })) << when
            << ": " << Place(game) << ", full screen " << InFullScreen(game);
        const Rect r = Place(game);
        EXPECT_EQ(r.x, 0) << when;
        EXPECT_EQ(r.y, 0) << when;
    }

    static void Quit(Game& game) {
        game.Close();
        EXPECT_EQ(game.WaitExit(10s), 0);
    }

    Size root_;
};

TEST_F(Desktop, FullScreenAndBackThreeTimesDuringPlayKeepsThePlaceAndNeverPauses) {
    Game game(workDir_, {"--windowed", "--mute"});
    ASSERT_TRUE(game.HasWindow());
    // Activating the window makes the key presses below reach the game.
    Shell("xdotool windowactivate --sync " + std::to_string(game.WindowId()));
    ASSERT_TRUE(WaitFor([&] { return Place(game).width > 0; }));
    const Rect start = Place(game);
    // Return starts play. Holding Left keeps the snake turning, so the game keeps running
    // throughout the switches.
    game.Press("Return");
    // The snake turns in circles and stays on the field while the screen changes.
    Shell("xdotool keydown Left");
    for (int round = 1; round <= 3; ++round) {
        const std::string when = "round " + std::to_string(round);
        // The rounds go F11, alt+Return, F11, so both shortcuts are exercised, and each round
        // switches twice.
        game.Press(round == 2 ? "alt+Return" : "F11");
        ExpectCoversTheScreen(game, when);
        if (round == 1) {
            EXPECT_TRUE(ShowsHud(game.Shot("wm-full-screen"))) << "play stopped in full screen";
        }
        game.Press(round == 2 ? "alt+Return" : "F11");
        EXPECT_TRUE(WaitFor([&] {
            const Rect r = Place(game);
            return !InFullScreen(game) && r.width == start.width && r.height == start.height;
        })) << when
            << ": " << Place(game);
        const Rect back = Place(game);
        // The place may drift by a frame's width after the manager puts the window back, so up to
        // 40 px is allowed.
        EXPECT_NEAR(back.x, start.x, 40) << when << ": " << back << " was " << start;
        EXPECT_NEAR(back.y, start.y, 40) << when << ": " << back << " was " << start;
    }
    EXPECT_TRUE(ShowsHud(game.Shot("wm-back-in-place"))) << "play stopped after the switches";
    Shell("xdotool keyup Left");
    // Three rounds of two switches give exactly six "switching to" lines.
    EXPECT_EQ(LogLinesWith("switching to", 6).size(), 6u) << Log();
    EXPECT_EQ(Log().find("paused"), std::string::npos) << Log();
    Quit(game);
}

TEST_F(Desktop, FullScreenAtStartIsTheWindowManagersAndLeavesToTheFirstWindow) {
    // Without --windowed the game starts in full screen.
    Game game(workDir_, {"--mute"});
    ASSERT_TRUE(game.HasWindow());
    ExpectCoversTheScreen(game, "at start");
    ExpectOneLineMessage(ShotOfMessage(game, "wm-start-full-screen"), "start in full screen");
    game.Press("F11");
    const Size first = FirstWindow(game.Connection());
    EXPECT_TRUE(WaitFor([&] {
        const Rect r = Place(game);
        return !InFullScreen(game) && r.width == first.width && r.height == first.height;
    })) << Place(game);
    Quit(game);
}

// On 1024 x 768 the field's own size; a 3840 x 2160 screen runs this test too (see CMakeLists).
TEST_F(Desktop, TheFirstWindowIsTheLargestWholeMultipleOfTheFieldThatFits) {
    Game game(workDir_, {"--windowed", "--mute"});
    ASSERT_TRUE(game.HasWindow());
    const Size first = FirstWindow(game.Connection());
    const Picture p = ShotOfSize(game, "wm-first-window", first);
    EXPECT_EQ(p.width, first.width);
    EXPECT_EQ(p.height, first.height);
    ExpectOneLineMessage(ShotOfMessage(game, "wm-first-window"), "start in the first window");
    Quit(game);
}

TEST_F(Desktop, TheWindowScalesTheFieldToAnySizeAndMaximises) {
    Game game(workDir_, {"--windowed", "--mute"});
    ASSERT_TRUE(game.HasWindow());
    const std::string id = std::to_string(game.WindowId());

    // Wider than the field's shape: bars left and right.
    Shell("xdotool windowsize " + id + " 1000 660");
    // 1000 x 660 is wider than 4:3 (660 × 4/3 = 880), so the field leaves bars at both sides.
    const Picture wide = SettledShot(game, "wm-resized", {1000, 660});
    ASSERT_EQ(wide.width, 1000);
    ExpectOneLineMessage(wide, "start in a resized window");
    const Canvas c(wide);
    // x = 2 and width - 3 both lie inside the bars. A black pixel sums to 0 over R, G and B.
    for (const int x : {2, wide.width - 3}) {
        const unsigned char* bar = wide.At(x, wide.height / 2);
        EXPECT_EQ(bar[0] + bar[1] + bar[2], 0) << "the bar at x " << x << " is not black";
    }
    EXPECT_GT(c.left, 10);

    // An EWMH _NET_WM_STATE request sent to the root window, where the manager listens through the
    // redirect mask. Action 1 adds both maximised states at once.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = game.WindowId();
    event.xclient.message_type = XInternAtom(game.Connection(), "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;
    event.xclient.data.l[1] =
        static_cast<long>(XInternAtom(game.Connection(), "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[2] =
        static_cast<long>(XInternAtom(game.Connection(), "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    XSendEvent(game.Connection(), DefaultRootWindow(game.Connection()), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(game.Connection());
    // The maximised window is taken to span the root's full width.
    EXPECT_TRUE(WaitFor([&] { return Place(game).width == root_.width; })) << Place(game);
    const Rect maximised = Place(game);
    ExpectOneLineMessage(SettledShot(game, "wm-maximised", {maximised.width, maximised.height}),
                         "start in a maximised window");
    Quit(game);
}

// The settings file keeps the window's size and place, also when the game is left in full screen.
TEST_F(Desktop, TheWindowComesBackAtTheSizeAndPlaceItWasLeft) {
    Rect left;
    {
        Game game(workDir_, {"--windowed", "--mute"});
        ASSERT_TRUE(game.HasWindow());
        const std::string id = std::to_string(game.WindowId());
        // Both changes go in one xdotool call: the size first, then the place.
        Shell("xdotool windowsize " + id + " 700 560 windowmove " + id + " 90 70");
        ASSERT_TRUE(WaitFor([&] { return Place(game).width == 700; })) << Place(game);
        // A further pause after the width matches, so the place read next has settled too.
        std::this_thread::sleep_for(300ms);
        left = Place(game);
        Quit(game);
    }
    // The size must match exactly and the place to within 2 px. Full screen must be off, so that
    // the full-screen size is not taken for the kept one.
    const auto same = [&left](Game& game) {
        return WaitFor([&] {
            const Rect r = Place(game);
            return !InFullScreen(game) && r.width == left.width && r.height == left.height &&
                   std::abs(r.x - left.x) <= 2 && std::abs(r.y - left.y) <= 2;
        });
    };
    {
        // This run starts in full screen, so F11 leaves to the size and place kept from the first
        // run. It then quits in full screen, which the third run checks is kept.
        Game game(workDir_, {"--mute"});
        ASSERT_TRUE(game.HasWindow());
        game.Press("F11");
        EXPECT_TRUE(same(game)) << Place(game) << ", left at " << left;
        game.Press("F11");
        ExpectCoversTheScreen(game, "switched to full screen");
        Quit(game);
    }
    {
        Game game(workDir_, {"--mute"});
        ASSERT_TRUE(game.HasWindow());
        ExpectCoversTheScreen(game, "kept in full screen");
        game.Press("F11");
        EXPECT_TRUE(same(game)) << Place(game) << ", left at " << left;
        Quit(game);
    }
    // None of the three runs may log a warning, including the runs that quit in full screen.
    EXPECT_EQ(Log().find("WARNING"), std::string::npos) << Log();
}

TEST_F(Desktop, TheWindowCarriesTheGamesIconAndClass) {
    Game game(workDir_, {"--windowed", "--mute"});
    ASSERT_TRUE(game.HasWindow());
    // On success XGetClassHint allocates both strings, which are freed below.
    XClassHint hint{};
    ASSERT_NE(XGetClassHint(game.Connection(), game.WindowId(), &hint), 0);
    EXPECT_STREQ(hint.res_name, "beadsnake");
    EXPECT_STREQ(hint.res_class, "beadsnake");
    XFree(hint.res_name);
    XFree(hint.res_class);

    // _NET_WM_ICON holds a sequence of entries: width, height, then width × height ARGB pixels. Up
    // to 1 << 20 items are read.
    const std::vector<unsigned long> icon =
        Property(game.Connection(), game.WindowId(), "_NET_WM_ICON", XA_CARDINAL, 1 << 20);
    std::set<unsigned long> sizes;
    unsigned long opaqueCentres = 0;
    for (std::size_t at = 0; at + 2 <= icon.size();) {
        const unsigned long w = icon[at];
        const unsigned long h = icon[at + 1];
        ASSERT_EQ(w, h);
        // Checks that the entry is complete before its centre pixel is indexed.
        ASSERT_LE(at + 2 + w * h, icon.size()) << "an icon runs past the property";
        sizes.insert(w);
        // Xlib hands 32-bit items over as longs, sign-extended.
        opaqueCentres += ((icon[at + 2 + (h / 2) * w + w / 2] >> 24) & 0xff) == 0xff ? 1 : 0;
        at += 2 + w * h;
    }
    // A set counts each size once, so a repeated size does not add to it.
    EXPECT_EQ(sizes, (std::set<unsigned long>{16, 32, 48, 64, 128, 256}));
    // The count of opaque centres runs over every entry, so it equals the number of sizes only
    // when each entry has an opaque centre and no size is repeated.
    EXPECT_EQ(opaqueCentres, sizes.size()) << "an icon is see-through in its middle";
    Quit(game);
}

}  // namespace
