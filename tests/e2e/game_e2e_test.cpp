// A player's session with the real game: start screen, play, pause, game over, exit, record.
#include "game_harness.h"
#include <csignal>
#include <cstring>
#include <iterator>

namespace {

using namespace e2e;

TEST_F(GameSession, StartPlayPauseGameOverAndExitAsAPlayerSeesThem) {
    // A record below any score the session can reach: the game must replace it.
    std::ofstream(workDir_ / "highscore.sav", std::ios::binary) << "-99999";
    Game game(workDir_, {"--windowed"});
    ASSERT_TRUE(game.HasWindow());

    // On a loaded machine the first frame can come a while after the window.
    Picture start = game.Shot("start-screen");
    for (int i = 0; i < 50 && start.width == 800 && WhiteBox(start, 0, 0, 800, 600).Empty(); ++i) {
        std::this_thread::sleep_for(100ms);
        start = game.Shot("start-screen");
    }
    ASSERT_EQ(start.width, 800);
    const Box startText = WhiteBox(start, 0, 0, 800, 600);
    ASSERT_FALSE(startText.Empty()) << "no start text";
    EXPECT_NEAR(startText.CentreX(), 400, 4);
    EXPECT_LT(startText.bottom, 300) << "one line, baseline just above the middle";
    EXPECT_GT(startText.top, 280);
    EXPECT_LT(startText.right - startText.left, 260);

    game.Press("Return");
    const Picture play = game.Shot("play");
    const Box lengthLine = WhiteBox(play, 0, 0, 250, 30);
    const Box scoreLine = WhiteBox(play, 300, 0, 500, 30);
    EXPECT_FALSE(lengthLine.Empty()) << "no length line";
    EXPECT_GE(lengthLine.left, 15);
    EXPECT_LE(lengthLine.bottom, 24);
    EXPECT_FALSE(scoreLine.Empty()) << "no score line";
    EXPECT_NEAR(scoreLine.CentreX(), 400, 6);

    game.Press("p");
    const Picture pause = game.Shot("pause-screen");
    const Box pauseText = WhiteBox(pause, 0, 40, 800, 600);
    ASSERT_FALSE(pauseText.Empty()) << "no pause text";
    EXPECT_NEAR(pauseText.CentreX(), 400, 4);
    EXPECT_GT(pauseText.top, 280);
    EXPECT_LT(pauseText.bottom, 300);
    EXPECT_TRUE(WhiteBox(pause, 0, 0, 800, 30).Empty()) << "the HUD is not drawn on a message";

    game.Press("p");
    game.Press("Escape");
    const Picture over = game.Shot("game-over-screen");
    const Box overText = WhiteBox(over, 0, 40, 800, 600);
    ASSERT_FALSE(overText.Empty()) << "no game-over text";
    EXPECT_NEAR(overText.CentreX(), 400, 8);
    EXPECT_GT(overText.bottom - overText.top, 40) << "four lines, one of them empty";

    game.Press("Escape");
    EXPECT_EQ(game.WaitExit(10s), 0);
    const std::string record = Record();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.find_first_not_of("-0123456789"), std::string::npos) << record;
    EXPECT_GT(std::stoi(record), -99999);
    std::ifstream log(workDir_ / "openlayer.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find(ExpectedDrawingLine()), std::string::npos) << text.str();
}

TEST_F(GameSession, LeavingTheScreenShowsTheGameOverScreen) {
    Game game(workDir_, {"--windowed"});
    ASSERT_TRUE(game.HasWindow());
    game.Press("Return");
    // Heading right from (400, 500) at two pixels a tick, the head leaves after about 200 ticks.
    std::this_thread::sleep_for(3500ms);
    const Picture over = game.Shot("left-the-screen");
    EXPECT_FALSE(WhiteBox(over, 0, 40, 800, 600).Empty()) << "no game-over text";
    game.Press("Escape");
    EXPECT_EQ(game.WaitExit(10s), 0);
}

// A game played with real keys is kept as last.replay, which checks out against the world and plays
// back in the window with the replay's notice in the HUD and the same game-over screen.
TEST_F(GameSession, AGamePlayedIsKeptAsAReplayThatChecksOutAndPlaysBack) {
    {
        Game game(workDir_, {"--windowed"});
        ASSERT_TRUE(game.HasWindow());
        game.Press("Return");
        Shell("xdotool keydown Left sleep 0.6 keyup Left");
        game.Press("Escape");
        game.Shot("replay-original-over");
        game.Press("Escape");
        ASSERT_EQ(game.WaitExit(10s), 0);
    }
    const fs::path replay = workDir_ / "last.replay";
    ASSERT_TRUE(fs::exists(replay));
    const std::string check = Shell("'" BEADSNAKE_EXE "' --replay '" + replay.string() +
                                    "' --verify; echo \"exit $?\"");
    EXPECT_NE(check.find("matches the replay"), std::string::npos) << check;
    EXPECT_NE(check.find("exit 0"), std::string::npos) << check;
    fs::remove(workDir_ / "highscore.sav");

    Game watch(workDir_, {"--windowed", "--replay", replay.string()});
    ASSERT_TRUE(watch.HasWindow());
    watch.Press("Return");
    const Picture play = watch.Shot("replay-watched");
    EXPECT_FALSE(WhiteBox(play, 600, 0, 800, 30).Empty()) << "no replay notice in the HUD";
    EXPECT_TRUE(watch.WaitExit(0s) == std::nullopt);
    std::this_thread::sleep_for(2s);
    watch.Shot("replay-watched-over");
    watch.Press("Escape");
    EXPECT_EQ(watch.WaitExit(10s), 0);
    EXPECT_FALSE(fs::exists(workDir_ / "highscore.sav")) << "watching never writes the record";
}

// A closed terminal or a logout sends SIGHUP; SIGQUIT comes from Ctrl+\\.
TEST_F(GameSession, TheCloseButtonAndTheEndingSignalsEndTheGameCleanlyLikeEscape) {
    for (const int signal : {0, SIGTERM, SIGHUP, SIGQUIT}) {
        Game game(workDir_, {"--windowed"});
        ASSERT_TRUE(game.HasWindow());
        game.Press("Return");
        if (signal != 0) {
            game.Signal(signal);
        } else {
            game.Close();
        }
        EXPECT_EQ(game.WaitExit(10s), 0) << (signal != 0 ? strsignal(signal) : "close button");
    }
}

// Closed before play began, however: the files of the game before are left byte for byte. The
// record is below any score, so a game that ran even one tick would replace it.
TEST_F(GameSession, AGameClosedOnItsStartScreenKeepsNothing) {
    const std::string lastGame = "beadsnake-replay 1\nthe game before\n";
    for (const int signal : {0, SIGTERM, SIGHUP}) {
        const char* how = signal != 0 ? strsignal(signal) : "close button";
        std::ofstream(workDir_ / "last.replay", std::ios::binary) << lastGame;
        std::ofstream(workDir_ / "highscore.sav", std::ios::binary) << "-99999";
        Game game(workDir_, {"--windowed"});
        ASSERT_TRUE(game.HasWindow()) << how;
        if (signal != 0) {
            game.Signal(signal);
        } else {
            game.Close();
        }
        EXPECT_EQ(game.WaitExit(10s), 0) << how;
        std::ifstream in(workDir_ / "last.replay", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), lastGame) << how;
        EXPECT_EQ(Record(), "-99999") << how;
        EXPECT_FALSE(fs::exists(workDir_ / "best.replay")) << how;
    }
}

// Another client destroys the window, or kills the game's connection to the X server (as when the
// server goes away): the game ends at once with status 1, never a crash or a hang.
TEST_F(GameSession, ALostWindowOrDisplayEndsTheGamePromptly) {
    for (const char* how : {"windowclose", "windowkill"}) {
        Game game(workDir_, {"--windowed"});
        ASSERT_TRUE(game.HasWindow());
        game.Press("Return");
        game.OnWindow(how);
        EXPECT_EQ(game.WaitExit(10s), 1) << how;
    }
}

TEST(CommandLine, UnknownOptionsAreRefusedWithUsage) {
    EXPECT_EQ(WEXITSTATUS(std::system(BEADSNAKE_EXE " --bogus 2>/dev/null")), 2);
    EXPECT_EQ(WEXITSTATUS(std::system(BEADSNAKE_EXE " --help >/dev/null")), 0);
    EXPECT_EQ(Shell(BEADSNAKE_EXE " --version").rfind("beadsnake ", 0), 0u);
}

TEST(StartUp, AMissingPictureEndsStartUpNamingTheFileAndTheFoldersSearched) {
    const fs::path data =
        fs::temp_directory_path() / ("beadsnake-nodata-" + std::to_string(getpid()));
    fs::create_directories(data);
    const std::string out = Shell(std::string(BEADSNAKE_EXE) + " --windowed --data-dir " +
                                  data.string() + " 2>&1; echo rc=$?");
    fs::remove_all(data);
    EXPECT_NE(out.find("rc=1"), std::string::npos) << out;
    EXPECT_NE(out.find("lsansdi.ttf"), std::string::npos) << out;
    EXPECT_NE(out.find(data.string()), std::string::npos) << out;
}

}  // namespace
