// The player comforts and command-line options, seen through the real game on an X display.
#include <algorithm>
#include <array>
#include <utility>

#include "game_harness.h"

namespace {

using namespace e2e;

// An X server resets itself whenever its last client leaves and refuses connections meanwhile, so
// a connection opened between two games could fail. One held for the whole program prevents that.
class KeepXServerUp : public ::testing::Environment {
public:
    void SetUp() override {
        // A server still resetting after the previous program refuses for a moment.
        for (int attempt = 0; attempt < 50 && display_ == nullptr; ++attempt) {
            display_ = XOpenDisplay(nullptr);
            if (display_ == nullptr) {
                std::this_thread::sleep_for(100ms);
            }
        }
        ASSERT_NE(display_, nullptr) << "no X display";
    }
    void TearDown() override {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }

private:
    Display* display_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const xServer =
    ::testing::AddGlobalTestEnvironment(new KeepXServerUp);

struct Size {
    int width = 0;
    int height = 0;
};

Size RootSize() {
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
bool ShowsHud(const Picture& p) {
    const Canvas c(p);
    return !WhiteBox(p, c.X(0), c.Y(0), c.X(800), c.Y(30)).Empty();
}

// On a message screen the scene is dimmed, so nothing but the message reaches white.
Box MessageText(const Picture& p) {
    const Canvas c(p);
    return WhiteBox(p, c.X(0), c.Y(40), c.X(800), c.Y(600));
}

// The start and pause screens: one line of text in the middle of the field, no HUD.
void ExpectOneLineMessage(const Picture& p, const std::string& what) {
    const Canvas c(p);
    const Box text = MessageText(p);
    ASSERT_FALSE(text.Empty()) << "no " << what << " text";
    EXPECT_NEAR(text.CentreX(), c.X(400), 6 * c.scale) << what;
    EXPECT_GT(text.top, c.Y(275)) << what;
    EXPECT_LT(text.bottom, c.Y(305)) << what;
    EXPECT_FALSE(ShowsHud(p)) << what << " shows the HUD";
}

// Ink of a symbol: a pixel much darker than ball colour met within a ball's radius on all four
// sides. A plain ball is one bright disc and the background has no such pockets.
int InkInsideBalls(const Picture& p, const Box& skip) {
    constexpr int kReach = 20;
    constexpr int kBall = 60;
    constexpr std::array<std::pair<int, int>, 4> kSides{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
    const auto level = [&p](int x, int y) {
        const unsigned char* c = p.At(x, y);
        return static_cast<int>(std::max({c[0], c[1], c[2]}));
    };
    int count = 0;
    for (int y = kReach; y < p.height - kReach; ++y) {
        for (int x = kReach; x < p.width - kReach; ++x) {
            // Letters enclose dark pixels too.
            if (x >= skip.left - kReach && x <= skip.right + kReach && y >= skip.top - kReach &&
                y <= skip.bottom + kReach) {
                continue;
            }
            const int dark = level(x, y);
            bool enclosed = true;
            for (const auto& [dx, dy] : kSides) {
                int brightest = 0;
                for (int k = 1; k <= kReach; ++k) {
                    brightest = std::max(brightest, level(x + dx * k, y + dy * k));
                }
                if (brightest < std::max(kBall, 2 * dark)) {
                    enclosed = false;
                    break;
                }
            }
            count += enclosed ? 1 : 0;
        }
    }
    return count;
}

// Another program taking the keyboard, as Alt+Tab or a click on its window does, for as long as
// this object lives. The game window has to hold the focus when it goes: without a window manager
// that is the window under the pointer, so the pointer leaves only after the focus.
class OtherProgram {
public:
    explicit OtherProgram(Size root) : display_(XOpenDisplay(nullptr)) {
        if (display_ == nullptr) {
            return;
        }
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), root.width - 100,
                                      root.height - 100, 80, 80, 0, 0, 0);
        XSelectInput(display_, window_, StructureNotifyMask);
        XMapWindow(display_, window_);
        // Focus on a window not yet mapped is an X error.
        XEvent event{};
        do {
            XWindowEvent(display_, window_, StructureNotifyMask, &event);
        } while (event.type != MapNotify);
        XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
        Shell("xdotool mousemove " + std::to_string(root.width - 60) + " " +
              std::to_string(root.height - 60));
        std::this_thread::sleep_for(500ms);
    }
    ~OtherProgram() {
        if (display_ == nullptr) {
            return;
        }
        Shell("xdotool mousemove 400 300");
        XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
        std::this_thread::sleep_for(500ms);
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

private:
    Display* display_;
    Window window_ = 0;
};

class Comforts : public GameSession {
protected:
    void SetUp() override {
        GameSession::SetUp();
        root_ = RootSize();
        if (root_.width <= 800 || root_.height <= 600) {
            GTEST_SKIP() << "the X screen (" << root_.width << " x " << root_.height
                         << ") must be larger than the 800 x 600 window";
        }
    }

    std::string Log() const {
        std::ifstream in(workDir_ / "openlayer.log", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The lines the log holds once the game has handled the key, waiting a little for it.
    std::vector<std::string> LogLinesWith(const std::string& text, std::size_t expected) const {
        std::vector<std::string> lines;
        for (int attempt = 0; attempt < 30; ++attempt) {
            lines.clear();
            std::istringstream log(Log());
            for (std::string line; std::getline(log, line);) {
                if (line.find(text) != std::string::npos) {
                    lines.push_back(line);
                }
            }
            if (lines.size() >= expected) {
                break;
            }
            std::this_thread::sleep_for(100ms);
        }
        return lines;
    }

    // A resize reaches the X server a moment after the key.
    static Picture ShotOfSize(Game& game, const std::string& name, Size size) {
        Picture p = game.Shot(name);
        for (int attempt = 0; attempt < 20 && (p.width != size.width || p.height != size.height);
             ++attempt) {
            std::this_thread::sleep_for(100ms);
            p = game.Shot(name);
        }
        return p;
    }

    // The close button ends the game from any screen, so a test that went wrong still ends.
    static void Quit(Game& game) {
        game.Close();
        EXPECT_EQ(game.WaitExit(10s), 0);
    }

    Size root_;
};

TEST_F(Comforts, SwitchingTheWindowOnTheStartScreenKeepsItThereUntilAPlainEnter) {
    Game game(workDir_, {"--windowed"});
    ASSERT_TRUE(game.HasWindow());
    const Box windowed = MessageText(game.Shot("start-window"));

    game.Press("F11");
    const Picture full = ShotOfSize(game, "start-f11-full", root_);
    EXPECT_EQ(full.width, root_.width);
    EXPECT_EQ(full.height, root_.height);
    ExpectOneLineMessage(full, "start after F11");
    // The field is scaled, not merely shown in a bigger window.
    const double scale = Canvas(full).scale;
    EXPECT_NEAR(MessageText(full).right - MessageText(full).left,
                (windowed.right - windowed.left) * scale, 0.1 * (windowed.right - windowed.left));
    EXPECT_EQ(LogLinesWith("switching to full screen", 1).size(), 1u) << Log();

    game.Press("F11");
    const Picture back = ShotOfSize(game, "start-f11-back", {800, 600});
    EXPECT_EQ(back.width, 800);
    EXPECT_EQ(back.height, 600);
    ExpectOneLineMessage(back, "start after F11 twice");
    EXPECT_EQ(LogLinesWith("switching to a window", 1).size(), 1u) << Log();

    // Alt+Enter's Enter must not count as the Enter that starts the game.
    game.Press("alt+Return");
    const Picture altFull = ShotOfSize(game, "start-alt-enter-full", root_);
    EXPECT_EQ(altFull.width, root_.width);
    ExpectOneLineMessage(altFull, "start after Alt+Enter");
    game.Press("alt+Return");
    const Picture altBack = ShotOfSize(game, "start-alt-enter-back", {800, 600});
    EXPECT_EQ(altBack.width, 800);
    ExpectOneLineMessage(altBack, "start after Alt+Enter twice");
    EXPECT_EQ(LogLinesWith("switching to", 4).size(), 4u) << Log();

    game.Press("Return");
    EXPECT_TRUE(ShowsHud(game.Shot("start-then-enter"))) << "a plain Enter did not start play";
    Quit(game);
}

TEST_F(Comforts, F11DuringPlaySwitchesWithoutDisturbingPlay) {
    Game game(workDir_, {"--windowed"});
    ASSERT_TRUE(game.HasWindow());
    game.Press("Return");

    game.Press("F11");
    const Picture full = ShotOfSize(game, "play-f11-full", root_);
    EXPECT_EQ(full.width, root_.width);
    EXPECT_EQ(full.height, root_.height);
    EXPECT_TRUE(ShowsHud(full)) << "not in play after switching to full screen";

    game.Press("F11");
    const Picture back = ShotOfSize(game, "play-f11-back", {800, 600});
    EXPECT_EQ(back.width, 800);
    EXPECT_EQ(back.height, 600);
    EXPECT_TRUE(ShowsHud(back)) << "not in play after switching back to a window";

    const std::vector<std::string> switches = LogLinesWith("switching to", 2);
    ASSERT_EQ(switches.size(), 2u) << Log();
    EXPECT_EQ(switches[0], "switching to full screen");
    EXPECT_EQ(switches[1], "switching to a window");
    Quit(game);
}

TEST_F(Comforts, SwitchingToAnotherProgramPausesPlayUntilP) {
    Game game(workDir_, {"--windowed"});
    ASSERT_TRUE(game.HasWindow());
    game.Press("Return");
    ASSERT_TRUE(ShowsHud(game.Shot("focus-play")));

    {
        const OtherProgram other(root_);
        ExpectOneLineMessage(game.Shot("focus-lost"), "pause after losing the focus");
        // Long enough for the snake, heading right from the middle, to have left the field.
        std::this_thread::sleep_for(3s);
    }
    ExpectOneLineMessage(game.Shot("focus-back"), "pause after coming back");

    game.Press("p");
    EXPECT_TRUE(ShowsHud(game.Shot("focus-resumed"))) << "P did not resume play";
    Quit(game);
}

// Without a window manager the focus follows the pointer: a key let go while the pointer is off
// the window sends its release elsewhere. P held that way would stay held, and the pause could
// never be left.
TEST_F(Comforts, AKeyLetGoWhileThePointerIsOffTheWindowIsNotHeldAfterwards) {
    Game game(workDir_, {"--windowed"});
    ASSERT_TRUE(game.HasWindow());
    game.Press("Return");
    Shell("xdotool keydown p");
    std::this_thread::sleep_for(300ms);
    ExpectOneLineMessage(game.Shot("stale-paused"), "P pauses");
    Shell("xdotool mousemove " + std::to_string(root_.width - 5) + " " +
          std::to_string(root_.height - 5) + " sleep 0.3 keyup p sleep 0.3");
    game.PointAtWindow();
    game.Press("p");
    EXPECT_TRUE(ShowsHud(game.Shot("stale-resumed"))) << "P stayed held: the pause cannot be left";
    Quit(game);
}

TEST_F(Comforts, SwitchingAwayOnTheStartScreenDoesNotPauseThePlayThatFollows) {
    Game game(workDir_, {"--windowed"});
    ASSERT_TRUE(game.HasWindow());
    { const OtherProgram other(root_); }
    ExpectOneLineMessage(game.Shot("away-on-start"), "start after coming back");
    game.Press("Return");
    EXPECT_TRUE(ShowsHud(game.Shot("away-on-start-then-enter")))
        << "play paused at once for a switch made on the start screen";
    Quit(game);
}

TEST_F(Comforts, SwitchingAwayWhilePausedLetsOnePResume) {
    Game game(workDir_, {"--windowed"});
    ASSERT_TRUE(game.HasWindow());
    game.Press("Return");
    game.Press("p");
    ExpectOneLineMessage(game.Shot("away-while-paused"), "pause by P");
    { const OtherProgram other(root_); }
    game.Press("p");
    EXPECT_TRUE(ShowsHud(game.Shot("away-while-paused-then-p")))
        << "P did not resume play after a switch made while paused";
    Quit(game);
}

TEST_F(Comforts, MTogglesTheSoundWithoutDisturbingPlay) {
    Game game(workDir_, {"--windowed"});
    ASSERT_TRUE(game.HasWindow());
    game.Press("Return");

    game.Press("m");
    EXPECT_EQ(LogLinesWith("sound ", 1), std::vector<std::string>{"sound muted"}) << Log();
    EXPECT_TRUE(ShowsHud(game.Shot("muted-play"))) << "M left play";
    game.Press("m");
    EXPECT_EQ(LogLinesWith("sound ", 2), (std::vector<std::string>{"sound muted", "sound on"}))
        << Log();
    Quit(game);
}

TEST_F(Comforts, MuteOptionPlaysThroughSilently) {
    Game game(workDir_, {"--windowed", "--mute"});
    ASSERT_TRUE(game.HasWindow());
    game.Press("Return");
    EXPECT_TRUE(ShowsHud(game.Shot("mute-option-play")));
    Quit(game);
    EXPECT_EQ(Log().find("WARNING"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
}

TEST_F(Comforts, SymbolsDrawDarkShapesInsideTheBalls) {
    int ink[2] = {0, 0};
    for (const bool symbols : {false, true}) {
        std::vector<std::string> args{"--windowed"};
        if (symbols) {
            args.emplace_back("--symbols");
        }
        Game game(workDir_, args);
        ASSERT_TRUE(game.HasWindow());
        const Picture start = game.Shot(symbols ? "symbols-on" : "symbols-off");
        ink[symbols ? 1 : 0] = InkInsideBalls(start, MessageText(start));
        Quit(game);
    }
    // The four snake balls lie in the same place on every start screen and their symbols alone
    // cover hundreds of pixels; balls that touch by chance leave pockets of a few dozen at most.
    EXPECT_LT(ink[0], 100) << "dark pockets inside balls without --symbols";
    EXPECT_GT(ink[1], 200) << "too little ink inside balls with --symbols";
}

TEST_F(Comforts, TheWindowOptionsChooseFullScreenOrAWindow) {
    struct Case {
        std::vector<std::string> args;
        Size size;
    };
    for (const Case& c :
         {Case{{}, root_}, Case{{"--fullscreen"}, root_}, Case{{"--windowed"}, {800, 600}}}) {
        const std::string name = c.args.empty() ? "default" : c.args[0].substr(2);
        Game game(workDir_, c.args);
        ASSERT_TRUE(game.HasWindow()) << name;
        const Picture start = game.Shot("start-" + name);
        EXPECT_EQ(start.width, c.size.width) << name;
        EXPECT_EQ(start.height, c.size.height) << name;
        ExpectOneLineMessage(start, "start with " + name);
        Quit(game);
    }
}

// Full screen and mute are kept in the settings file when the player switches them, and the
// command line chooses for one run only: a run that only follows it stores nothing.
TEST_F(Comforts, SwitchedChoicesAreKeptAndTheCommandLineOverridesThemOnce) {
    const fs::path file = workDir_ / "settings.conf";
    const auto settings = [&file] {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    const auto waitFor = [&settings](const std::string& text) {
        for (int attempt = 0; attempt < 30 && settings().find(text) == std::string::npos;
             ++attempt) {
            std::this_thread::sleep_for(100ms);
        }
        return settings();
    };
    std::ofstream(file) << "fullscreen = no\nmute = yes\n";
    {
        Game game(workDir_, {});
        ASSERT_TRUE(game.HasWindow());
        const Picture start = ShotOfSize(game, "kept-window", {800, 600});
        EXPECT_EQ(start.width, 800) << "the window kept from last time";
        EXPECT_EQ(LogLinesWith("sound ", 1), std::vector<std::string>{"sound muted"}) << Log();
        game.Press("m");
        EXPECT_NE(waitFor("mute = no").find("mute = no"), std::string::npos) << settings();
        game.Press("F11");
        EXPECT_NE(waitFor("fullscreen = yes").find("fullscreen = yes"), std::string::npos)
            << settings();
        Quit(game);
    }
    const std::string chosen = settings();
    EXPECT_EQ(Log().find("WARNING"), std::string::npos) << Log();
    {
        Game game(workDir_, {"--windowed", "--mute"});
        ASSERT_TRUE(game.HasWindow());
        EXPECT_EQ(ShotOfSize(game, "kept-overridden", {800, 600}).width, 800);
        Quit(game);
    }
    EXPECT_EQ(settings(), chosen) << "the command line's choice was stored";
    {
        Game game(workDir_, {});
        ASSERT_TRUE(game.HasWindow());
        EXPECT_EQ(ShotOfSize(game, "kept-full-screen", root_).width, root_.width);
        EXPECT_TRUE(LogLinesWith("sound muted", 0).empty()) << Log();
        Quit(game);
    }
}

TEST_F(Comforts, DataDirIsWhereTheGameReadsItsData) {
    const fs::path copy = workDir_ / "data-copy";
    fs::copy(BEADSNAKE_DATA, copy, fs::copy_options::recursive);
    {
        Game game(workDir_, {"--windowed", "--data-dir", copy.string()});
        ASSERT_TRUE(game.HasWindow());
        ExpectOneLineMessage(game.Shot("data-dir-copy"), "start from a copy of the data");
        Quit(game);
    }
    // The picture is still beside the executable, so only a game reading the copy misses it.
    fs::remove(copy / "part2_a.png");
    const std::string out =
        Shell("cd '" + workDir_.string() + "' && " BEADSNAKE_EXE " --windowed --data-dir '" +
              copy.string() + "' 2>&1; echo rc=$?");
    EXPECT_NE(out.find("rc=1"), std::string::npos) << out;
    EXPECT_NE(out.find("part2_a.png"), std::string::npos) << out;
    EXPECT_NE(out.find(copy.string()), std::string::npos) << out;
}

// No window needed, so no check of the screen size either.
using ComfortsCommandLine = GameSession;

TEST_F(ComfortsCommandLine, HelpListsEveryOptionAndWhereTheFilesAreKept) {
    const std::string help = Shell("cd '" + workDir_.string() + "' && " BEADSNAKE_EXE " --help");
    for (const char* option : {"--fullscreen", "--windowed", "--data-dir DIR", "--mute",
                               "--symbols", "--help", "--version"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option << " missing from\n" << help;
    }
    // Run from the build tree, the game keeps its record and log in the working directory.
    const fs::path here = fs::canonical(workDir_);
    EXPECT_NE(help.find("Best score: " + (here / "highscore.sav").string()), std::string::npos)
        << help;
    EXPECT_NE(help.find("Log: " + (here / "openlayer.log").string()), std::string::npos) << help;
    EXPECT_NE(help.find("Data folder: " + fs::canonical(BEADSNAKE_DATA).string()),
              std::string::npos)
        << help;

    // A --data-dir without its folder is an unusable command line, not a request for the default.
    EXPECT_EQ(WEXITSTATUS(std::system(BEADSNAKE_EXE " --windowed --data-dir 2>/dev/null")), 2);
}

}  // namespace
