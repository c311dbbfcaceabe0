// The game's flow with no display: start screen, play, pause, game over and the record, driven one
// tick at a time by a scripted player.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/file_names.h"
#include "core/keys.h"
#include "flow/headless.h"
#include "flow/replay.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "world/world.h"

namespace {

namespace fs = std::filesystem;

const std::string kStartText = "Press ENTER to start";
const std::string kPauseText = "Press P to resume";

std::string GameOverText(int best, int score) {
    return "Highest score: " + std::to_string(best) + "\nYour score: " + std::to_string(score) +
           "\n\nGame Over! Press ESC to quit";
}

// A player and a clock in one: each wait lets one tick go by, after the script's action for that
// wait. A tap is a key pressed and released within one wait: the next tick reads it as held.
class Player {
public:
    using Action = std::function<void()>;

    Player& At(int wait, Action action) {
        actions_[wait].push_back(std::move(action));
        return *this;
    }
    Player& Tap(int wait, int code) {
        return At(wait, [code] {
            keyboard::Set(code, true);
            keyboard::Set(code, false);
        });
    }
    // The clock runs late at this wait: that many ticks go by at once.
    Player& Ticks(int wait, int count) {
        ticks_[wait] = count;
        return *this;
    }
    // After this wait, each of the next `count` world ticks runs as long as a tick of the clock:
    // another tick arrives while it runs, so a batch would never end on its own.
    Player& SlowTicks(int wait, int count) {
        slowAfter_ = wait;
        slowTicks_ = count;
        return *this;
    }
    // Holds a key from one wait to another.
    Player& Hold(int from, int to, int code) {
        At(from, [code] { keyboard::Set(code, true); });
        return At(to, [code] { keyboard::Set(code, false); });
    }

    int Run(const GameOptions& options) {
        HeadlessDriver driver;
        driver.wait = [this] {
            mostWorldTicks_ = std::max(mostWorldTicks_, worldTicks_);
            worldTicks_ = 0;
            if (waits_ >= kMaxWaits) {
                screen::RequestClose();  // a flow that never ends fails instead of hanging
            }
            for (const Action& action : actions_[waits_]) {
                action();
            }
            const auto late = ticks_.find(waits_);
            ++waits_;
            return late != ticks_.end() ? late->second : 1;
        };
        driver.worldTickRan = [this] {
            ++worldTicks_;
            if (waits_ > slowAfter_ && slowTicks_ > 0) {
                --slowTicks_;
                return 1;
            }
            return 0;
        };
        driver.messageFrame = [this](const std::string& text) {
            frames_.push_back({text, waits_});
            if (screens_.empty() || screens_.back().text != text) {
                screens_.push_back({text, waits_});
            }
        };
        return RunGameHeadless(options, driver);
    }

    struct Screen {
        std::string text;
        int firstWait;  // the wait before which it was first drawn

        bool operator==(const Screen&) const = default;
    };
    const std::vector<Screen>& Screens() const { return screens_; }
    // Every message frame presented, with the wait before which it was drawn.
    const std::vector<Screen>& Frames() const { return frames_; }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Screen& s : screens_) {
            texts.push_back(s.text);
        }
        return texts;
    }
    int Waits() const { return waits_; }
    // The most world ticks played between two waits, that is in one frame.
    int MostWorldTicksInAFrame() const { return mostWorldTicks_; }

private:
    static constexpr int kMaxWaits = 20000;
    std::map<int, std::vector<Action>> actions_;
    std::map<int, int> ticks_;
    std::vector<Screen> screens_;
    std::vector<Screen> frames_;
    int waits_ = 0;
    int slowAfter_ = 0;
    int slowTicks_ = 0;
    int worldTicks_ = 0;
    int mostWorldTicks_ = 0;
};

// Each test plays in a fresh working directory, where a game run from the build tree keeps its
// record and log.
class HeadlessFlow : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("beadsnake-flow-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        previous_ = fs::current_path();
        fs::current_path(dir_);
        options_.dataDir = BEADSNAKE_DATA;
        options_.seed = 1;
        keyboard::ReleaseAll();
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }

    void WriteRecord(const std::string& text) { std::ofstream(filename::kRecord) << text; }
    std::string Record() const {
        std::ifstream in(filename::kRecord);
        std::string text;
        std::getline(in, text);
        return text;
    }

    fs::path dir_;
    fs::path previous_;
    GameOptions options_;
};

// The score shown on a game-over screen.
int ShownScore(const std::string& text) {
    const auto at = text.find("Your score: ");
    return at == std::string::npos ? -1 : std::stoi(text.substr(at + 12));
}

TEST_F(HeadlessFlow, TheStartScreenWaitsForEnterThenEscapeEndsTheGameAndASecondEscapeQuits) {
    double headAtStart = 0;
    double headAfterPlay = 0;
    Player player;
    player.At(5, [&] { headAtStart = snake->blocks[0]->x; })
        .Tap(10, scancode::kEnter)
        .At(60, [&] { headAfterPlay = snake->blocks[0]->x; })
        .Tap(60, scancode::kEscape)
        .Tap(70, scancode::kEscape);
    WriteRecord("7");

    EXPECT_EQ(player.Run(options_), 0);
    EXPECT_EQ(player.Texts(), (std::vector<std::string>{kStartText, GameOverText(7, 0)}));
    EXPECT_NE(headAtStart, headAfterPlay) << "the snake moves only once the start screen closes";
    EXPECT_EQ(player.Screens()[1].firstWait, 61) << "Escape acts on the tick after the tap";
    EXPECT_EQ(player.Waits(), 71);
    EXPECT_EQ(Record(), "7");
}

TEST_F(HeadlessFlow, PHeldWhilePausedDoesNothingUntilItIsReleasedAndPressedAgain) {
    std::vector<double> heads;
    auto head = [&] { heads.push_back(snake->blocks[0]->x); };
    Player player;
    player.Tap(1, scancode::kEnter)
        .Hold(20, 40, scancode::kP)  // pauses; still held for a while, then let go
        .At(30, head)
        .At(45, head)
        .Tap(50, scancode::kP)  // resumes
        .At(52, head)
        .At(60, head)
        .Tap(60, scancode::kEscape)
        .Tap(65, scancode::kEscape);

    EXPECT_EQ(player.Run(options_), 0);
    ASSERT_EQ(player.Texts().size(), 3u);
    EXPECT_EQ(player.Texts()[1], kPauseText);
    EXPECT_EQ(player.Screens()[1].firstWait, 21);
    EXPECT_EQ(player.Screens()[2].firstWait, 61) << "the game over follows the resumed play";
    ASSERT_EQ(heads.size(), 4u);
    EXPECT_EQ(heads[0], heads[1]) << "the world stands still while paused";
    EXPECT_NE(heads[2], heads[3]) << "and moves again once resumed";
}

void PrintTo(const Player::Screen& frame, std::ostream* out) {
    *out << "{\"" << frame.text.substr(0, 12) << "\", " << frame.firstWait << "}";
}

// Each screen stays up for hundreds of ticks; only the window's own events make it draw again.
TEST_F(HeadlessFlow, AStillMessageScreenShowsOneFrameUntilTheWindowLosesItsPicture) {
    // As the window's events report them: these keys act on their press, not on a tick.
    const auto press = [](int code) {
        return [code] {
            keyboard::KeyDown(code, false);
            keyboard::KeyUp(code);
        };
    };
    Player player;
    player.At(100, [] { screen::LosePicture(); })
        .At(200, press(scancode::kF11))
        .At(290, [] { screen::LoseFocus(); })
        .At(300, [] { screen::GainFocus(); })
        .At(350, press(scancode::kM))  // the screen shows nothing of the sound
        .Tap(400, scancode::kEnter)
        .Tap(420, scancode::kP)
        .Tap(720, scancode::kP)
        .Tap(730, scancode::kEscape)
        .Tap(1000, scancode::kEscape);

    EXPECT_EQ(player.Run(options_), 0);
    const std::string gameOver = GameOverText(0, 0);
    using Frame = Player::Screen;
    EXPECT_EQ(player.Frames(), (std::vector<Frame>{{kStartText, 0},
                                                   {kStartText, 101},
                                                   {kStartText, 201},
                                                   {kStartText, 301},
                                                   {kPauseText, 421},
                                                   {gameOver, 731}}));
    EXPECT_EQ(player.Waits(), 1001) << "the screens still wait one tick at a time";
}

TEST_F(HeadlessFlow, LosingTheFocusPausesPlayButNotTheStartScreen) {
    Player player;
    player.At(3, [] { screen::LoseFocus(); })
        .Tap(5, scancode::kEnter)
        .At(20, [] { screen::LoseFocus(); })
        .Tap(30, scancode::kP)
        .Tap(40, scancode::kEscape)
        .Tap(45, scancode::kEscape);

    EXPECT_EQ(player.Run(options_), 0);
    ASSERT_EQ(player.Texts().size(), 3u);
    EXPECT_EQ(player.Texts()[0], kStartText);
    EXPECT_EQ(player.Texts()[1], kPauseText);
    EXPECT_EQ(player.Screens()[1].firstWait, 21);
    EXPECT_EQ(player.Screens()[2].firstWait, 41);
}

// Seed 17 with no steering: the snake runs off the right of the field having eaten on the way.
TEST_F(HeadlessFlow, LeavingTheFieldShowsBothScoresAndABetterScoreBecomesTheRecord) {
    options_.seed = 17;
    WriteRecord("5");
    Player first;
    std::string recordWhileOver;
    first.Tap(1, scancode::kEnter).Tap(1000, scancode::kEscape).At(999, [&] {
        recordWhileOver = Record();
    });
    EXPECT_EQ(first.Run(options_), 0);
    ASSERT_EQ(first.Texts().size(), 2u);
    const int score = ShownScore(first.Texts()[1]);
    ASSERT_GT(score, 5) << "the seed must give a game that beats the old record";
    EXPECT_EQ(first.Texts()[1], GameOverText(5, score));
    EXPECT_LT(first.Screens()[1].firstWait, 1000) << "the game ended by itself";
    EXPECT_EQ(Record(), std::to_string(score));
    EXPECT_EQ(recordWhileOver, std::to_string(score))
        << "the record is stored before the game-over screen opens, not when it closes";

    // The same game again cannot beat itself: the record stays.
    Player second;
    second.Tap(1, scancode::kEnter).Tap(1000, scancode::kEscape);
    EXPECT_EQ(second.Run(options_), 0);
    EXPECT_EQ(second.Texts().back(), GameOverText(score, score));
    EXPECT_EQ(Record(), std::to_string(score));
}

TEST_F(HeadlessFlow, ACloseRequestEndsPlayAsEscapeWouldAndKeepsTheRecord) {
    options_.seed = 17;
    Player probe;
    probe.Tap(1, scancode::kEnter).Tap(1000, scancode::kEscape);
    ASSERT_EQ(probe.Run(options_), 0);
    const int score = ShownScore(probe.Texts().back());
    ASSERT_GT(score, 0);
    fs::remove(filename::kRecord);

    // Closed just before the snake would leave the field: the score is the same.
    const int lastPlayWait = probe.Screens().back().firstWait - 2;
    Player player;
    player.Tap(1, scancode::kEnter).At(lastPlayWait, [] { screen::RequestClose(); });
    EXPECT_EQ(player.Run(options_), 0);
    EXPECT_EQ(player.Texts(), std::vector<std::string>{kStartText})
        << "a close request skips the game-over screen";
    EXPECT_EQ(Record(), std::to_string(score));
}

// Seed 51's first tick eats a pickup: had that tick run, it would be a record of 350.
TEST_F(HeadlessFlow, AGameClosedOnItsStartScreenKeepsNothing) {
    options_.seed = 51;
    std::ofstream(filename::kLastReplay) << "the game before";
    Player player;
    player.At(3, [] { screen::RequestClose(); });
    EXPECT_EQ(player.Run(options_), 0);
    EXPECT_EQ(player.Texts(), std::vector<std::string>{kStartText});
    std::ifstream last(filename::kLastReplay);
    std::string text;
    std::getline(last, text);
    EXPECT_EQ(text, "the game before");
    EXPECT_FALSE(fs::exists(filename::kRecord));
    EXPECT_FALSE(fs::exists(filename::kBestReplay));
}

TEST_F(HeadlessFlow, AMissingPictureEndsStartUpNamingItWithNothingWritten) {
    const fs::path data = dir_ / "data";
    fs::copy(BEADSNAKE_DATA, data);
    fs::remove(data / filename::kBall);
    options_.dataDir = data;
    Player player;
    testing::internal::CaptureStderr();
    EXPECT_EQ(player.Run(options_), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string(filename::kBall) + " / " + filename::kBallAlpha),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(data.string()), std::string::npos) << err;
    EXPECT_TRUE(player.Screens().empty());
    EXPECT_FALSE(fs::exists(filename::kRecord));
}

// A slow frame: the tap is read as held by the first tick of a batch of three only.
TEST_F(HeadlessFlow, ATapInsideASlowFrameOfSeveralTicksStillActs) {
    for (const int key : {scancode::kEscape, scancode::kP}) {
        Player player;
        player.Tap(1, scancode::kEnter).Tap(20, key).Ticks(20, 3).At(40, [] {
            screen::RequestClose();
        });
        EXPECT_EQ(player.Run(options_), 0);
        ASSERT_GE(player.Screens().size(), 2u) << key;
        EXPECT_EQ(player.Screens()[1].text, key == scancode::kP ? kPauseText : GameOverText(0, 0));
        EXPECT_EQ(player.Screens()[1].firstWait, 21);
    }
}

// Two seconds stopped (SIGSTOP, a debugger, a suspended machine) come back as 170 ticks at once.
TEST_F(HeadlessFlow, AStallIsNotPlayedBackButPausesTheGame) {
    double before = 0;
    double after = 0;
    Player player;
    player.Tap(1, scancode::kEnter)
        .At(10, [&] { before = snake->blocks[0]->x; })
        .Ticks(10, 170)
        .At(15, [&] { after = snake->blocks[0]->x; })
        .Tap(20, scancode::kP)
        .Tap(30, scancode::kEscape)
        .Tap(35, scancode::kEscape);
    EXPECT_EQ(player.Run(options_), 0);
    ASSERT_EQ(player.Texts().size(), 3u);
    EXPECT_EQ(player.Screens()[1].text, kPauseText);
    EXPECT_EQ(player.Screens()[1].firstWait, 11);
    EXPECT_EQ(before, after) << "the stalled ticks moved the snake";
    EXPECT_EQ(player.Screens()[2].text, GameOverText(0, 0)) << "and play resumed after P";
}

// Stopped inside a world tick (a debugger, a slow disk under the sound): the ticks that come due
// meanwhile never make one frame play more than the catch-up limit; the game pauses instead.
TEST_F(HeadlessFlow, ABatchThatKeepsGrowingIsCutAtTheCatchUpLimitAndPauses) {
    Player player;
    player.Tap(1, scancode::kEnter)
        .SlowTicks(10, 30)
        .Tap(20, scancode::kP)
        .Tap(30, scancode::kEscape)
        .Tap(35, scancode::kEscape);
    EXPECT_EQ(player.Run(options_), 0);
    EXPECT_EQ(player.MostWorldTicksInAFrame(), 21);
    ASSERT_EQ(player.Texts().size(), 3u);
    EXPECT_EQ(player.Screens()[1].text, kPauseText);
    EXPECT_EQ(player.Screens()[1].firstWait, 11);
    EXPECT_EQ(player.Screens()[2].text.substr(0, 15), "Highest score: ") << "play resumed after P";
}

// A hiccup of a few ticks is caught up at once, as the game always did.
TEST_F(HeadlessFlow, AShortHiccupIsCaughtUpWithoutAPause) {
    double before = 0;
    double after = 0;
    Player player;
    player.Tap(1, scancode::kEnter)
        .At(10, [&] { before = snake->blocks[0]->x; })
        .Ticks(10, 20)
        .At(11, [&] { after = snake->blocks[0]->x; })
        .Tap(20, scancode::kEscape)
        .Tap(25, scancode::kEscape);
    EXPECT_EQ(player.Run(options_), 0);
    EXPECT_EQ(player.Texts().size(), 2u) << "no pause screen";
    EXPECT_EQ(after - before, 40.0) << "20 ticks at 2 pixels a tick";
}

Replay ReadGame(const fs::path& file) {
    Replay replay;
    std::string error;
    EXPECT_TRUE(ReadReplay(file, replay, error)) << file << ": " << error;
    return replay;
}

TEST_F(HeadlessFlow, EveryGameIsKeptAsAReplayThatPlaysBackToTheSameEnd) {
    options_.seed = 17;
    Player edge;
    edge.Tap(1, scancode::kEnter).Hold(30, 60, scancode::kLeft).Tap(1000, scancode::kEscape);
    ASSERT_EQ(edge.Run(options_), 0);
    const int score = ShownScore(edge.Texts().back());
    const Replay last = ReadGame(filename::kLastReplay);
    EXPECT_EQ(last.seed, 17u);
    EXPECT_EQ(last.end, GameEnd::kEdge);
    EXPECT_EQ(last.score, score);
    EXPECT_EQ(VerifyReplay(last), RecordedOutcome(last));
    EXPECT_EQ(ReadGame(filename::kBestReplay).steering, last.steering) << "it set the record";

    // A game ended by Escape that sets no record: kept as the last game only.
    Player escape;
    escape.Tap(1, scancode::kEnter).Hold(5, 25, scancode::kRight).Tap(40, scancode::kEscape);
    escape.Tap(45, scancode::kEscape);
    ASSERT_EQ(escape.Run(options_), 0);
    const Replay second = ReadGame(filename::kLastReplay);
    EXPECT_EQ(second.end, GameEnd::kEscape);
    EXPECT_EQ(VerifyReplay(second), RecordedOutcome(second));
    EXPECT_EQ(ReadGame(filename::kBestReplay).steering, last.steering);
}

TEST_F(HeadlessFlow, AWatchedGameRunsToItsRecordedEndWhateverThePlayerSteersAndKeepsNothing) {
    options_.seed = 17;
    Player player;
    player.Tap(1, scancode::kEnter).Hold(30, 60, scancode::kLeft).Tap(1000, scancode::kEscape);
    ASSERT_EQ(player.Run(options_), 0);
    const std::string gameOver = player.Texts().back();
    const fs::path watched = dir_ / "watched.replay";
    fs::rename(filename::kLastReplay, watched);
    fs::remove(filename::kBestReplay);
    fs::remove(filename::kRecord);

    options_.seed.reset();
    options_.replay = watched;
    Player watcher;
    watcher.Tap(1, scancode::kEnter).Hold(10, 200, scancode::kRight).Tap(1000, scancode::kEscape);
    EXPECT_EQ(watcher.Run(options_), 0);
    ASSERT_EQ(watcher.Texts().size(), 2u);
    EXPECT_EQ(watcher.Texts()[1], gameOver);
    EXPECT_EQ(watcher.Screens()[1].firstWait, player.Screens().back().firstWait);
    EXPECT_FALSE(fs::exists(filename::kRecord));
    EXPECT_FALSE(fs::exists(filename::kLastReplay));
    EXPECT_FALSE(fs::exists(filename::kBestReplay));
}

TEST_F(HeadlessFlow, AReplayThatCannotBeReadIsRefusedBeforeAnythingOpens) {
    std::ofstream("broken.replay") << "beadsnake-replay 99\n";
    options_.replay = dir_ / "broken.replay";
    Player player;
    testing::internal::CaptureStderr();
    EXPECT_EQ(player.Run(options_), 2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("broken.replay"), std::string::npos) << err;
    EXPECT_TRUE(player.Screens().empty());

    // A name that would forge a log line and drive the terminal reaches neither raw.
    options_.replay = dir_ / "forged\nERROR: \x1b[2J.replay";
    testing::internal::CaptureStderr();
    EXPECT_EQ(player.Run(options_), 2);
    const std::string forged = testing::internal::GetCapturedStderr();
    EXPECT_NE(forged.find("forged\\nERROR: \\x1b[2J.replay"), std::string::npos) << forged;
    EXPECT_EQ(forged.find('\x1b'), std::string::npos) << forged;
    EXPECT_EQ(forged.find("\nERROR: "), std::string::npos) << forged;
}

}  // namespace
