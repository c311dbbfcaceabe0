// Replays: the text round trip, what the reader refuses and why, the recorder, and the games kept
// under tests/replays played again headless.
//
// The kept games name the game version they were made with; when the version changes they are
// refused, and tests/replays/make_replays.cpp makes them anew.
#include "flow/replay.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "game_events.h"

namespace {

namespace fs = std::filesystem;
using replay_test::GameEvents;

// Steering values are bit sets: a tick with no arrow held is zero, and both arrows held is the
// union of the left and right bits.
constexpr std::uint8_t kNone = 0;
constexpr std::uint8_t kLeft = kSteerLeft;
constexpr std::uint8_t kRight = kSteerRight;
constexpr std::uint8_t kBoth = kSteerLeft | kSteerRight;

// Builds a replay that exercises every corner of the text format at once: a seed above the signed
// 32-bit range, a negative score, every steering value, one-tick runs and a run long enough to
// need a five-digit count.
Replay Sample() {
    Replay r;
    r.gameVersion = std::string(GameVersion());
    // 4'000'000'000 does not fit in a signed 32-bit number, so the seed only reads back if it is
    // handled as unsigned.
    r.seed = 4'000'000'000u;
    r.end = GameEnd::kEdge;
    r.score = -1250;
    r.length = 7;
    // Every state, runs of one, and a run long enough to need several digits.
    r.steering = {kNone, kLeft, kRight, kBoth, kBoth, kNone};
    // The six ticks above end with kNone, so these 12345 left ticks form one run of their own,
    // written as "l12345".
    r.steering.insert(r.steering.end(), 12345, kLeft);
    // Enough short runs to wrap the steering over several lines.
    for (int i = 0; i < 200; ++i) {
        // The pattern right, none, none makes about 67 "r1n2" pairs, enough text to need several
        // steering lines. It starts with kRight so it does not merge into the left run before it.
        // The total is 6 + 12345 + 200 = 12551 ticks, the count the header test expects.
        r.steering.push_back(i % 3 == 0 ? kRight : kNone);
    }
    return r;
}

// The formatted text of Sample(), used as the good input that other cases cut or compare against.
std::string SampleText() {
    return FormatReplay(Sample());
}

// A folder of its own for each test, removed afterwards.
class ReplayFiles : public ::testing::Test {
protected:
    // The folder name joins the process id and the test name, so parallel test processes and
    // different tests never share a folder. Removing it first clears anything left by an earlier
    // run that had the same pid.
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("replay_test." + std::to_string(::getpid()) + "." +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Writes in binary mode so the bytes land as given. The unnamed stream is flushed and closed
    // at the end of the statement, before the path is returned.
    fs::path Write(const std::string& name, const std::string& text) const {
        const fs::path file = folder_ / name;
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    // Reads the whole file in binary mode, so the comparison sees the exact bytes, line ends
    // included.
    std::string Slurp(const fs::path& file) const {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path folder_;
};

// Compares every field, so a round trip that drops or changes any one of them fails here.
void ExpectSameReplay(const Replay& a, const Replay& b) {
    EXPECT_EQ(a.gameVersion, b.gameVersion);
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.end, b.end);
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.length, b.length);
    EXPECT_EQ(a.steering, b.steering);
}

TEST(ReplayText, AReplayReadsBackAsWrittenWithLinesOfAtMost78Characters) {
    const Replay sample = Sample();
    const std::string text = FormatReplay(sample);
    Replay back;
    std::string error;
    ASSERT_TRUE(ParseReplay(text, back, error)) << error;
    ExpectSameReplay(back, sample);

    // The header has eight fixed lines in order. The tick count and the end tick are both 12551,
    // the length of Sample's steering. The first steering runs "n1l1r1b2n1l12345r1n2" follow from
    // Sample's order: run-length letters, each with its tick count.
    EXPECT_TRUE(text.starts_with("beadsnake-replay 1\ngame " + std::string(GameVersion()) +
                                 "\nseed 4000000000\nticks 12551\nend edge 12551\n"
                                 "score -1250\nlength 7\nsteering\nn1l1r1b2n1l12345r1n2"))
        << text;
    // Each line must be at most 78 characters. More than ten lines means the 8 header lines plus
    // at least three steering lines, so the wrapping is really tested.
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_LE(line.size(), 78u) << line;
    }
    EXPECT_GT(count, 10);
}

TEST(ReplayText, TheExtremesOfEveryNumberAndAnEmptyGameReadBack) {
    // Tries the lowest, zero and highest 32-bit scores, with the seed at 0 or 0xFFFFFFFF and the
    // length at its maximum. The steering is left empty, so the game has zero ticks.
    for (const std::int32_t score :
         {std::numeric_limits<std::int32_t>::min(), 0, std::numeric_limits<std::int32_t>::max()}) {
        Replay r;
        r.gameVersion = std::string(GameVersion());
        // Zero pairs with zero so the smallest seed is also tried, and the largest seed is tried
        // with both extreme scores.
        r.seed = score == 0 ? 0u : 0xFFFFFFFFu;
        r.score = score;
        r.length = std::numeric_limits<std::int32_t>::max();
        Replay back;
        std::string error;
        ASSERT_TRUE(ParseReplay(FormatReplay(r), back, error)) << error;
        ExpectSameReplay(back, r);
    }
}

TEST(ReplayText, ATenMinuteGameTakesAFewKilobytes) {
    // Steering that changes about twice a second, as a player's does.
    std::mt19937 random(7);
    // Runs of 10 to 75 ticks average about 42. At the 85 ticks per second implied by 85 * 600
    // being ten minutes, that is about two changes a second.
    std::uniform_int_distribution<int> runLength(10, 75);
    std::uniform_int_distribution<int> state(0, 3);
    Replay r = Sample();
    r.steering.clear();
    // Stops at the first run that reaches 51000 ticks, so the total may pass it by up to 74.
    while (r.steering.size() < 85u * 600) {
        r.steering.insert(r.steering.end(), static_cast<std::size_t>(runLength(random)),
                          static_cast<std::uint8_t>(state(random)));
    }
    const std::string text = FormatReplay(r);
    // The whole ten-minute replay must format to under 8 KiB, and it must still parse back to the
    // same steering.
    EXPECT_LT(text.size(), 8u * 1024) << text.size();
    Replay back;
    std::string error;
    ASSERT_TRUE(ParseReplay(text, back, error)) << error;
    EXPECT_EQ(back.steering, r.steering);
}

// Each bad text and the words its refusal must contain.
struct BadText {
    const char* what;
    std::string text;
    const char* reason;
};

// Replaces only the first occurrence. The EXPECT flags a bad case whose pattern is not in the
// text, since that case would not test what it says.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// A minimal valid-looking header with seed 5, score 0 and length 4, where the caller sets the tick
// count, the end line and the steering runs.
std::string Header(const std::string& ticks, const std::string& end, const std::string& runs) {
    return "beadsnake-replay 1\ngame " + std::string(GameVersion()) + "\nseed 5\nticks " + ticks +
           "\nend " + end + "\nscore 0\nlength 4\nsteering\n" + runs;
}

TEST(ReplayText, BadTextsAreRefusedWithAReasonThatNamesTheFault) {
    const std::string good = SampleText();
    // A small good replay of 10 ticks ("n4l6" is 4 + 6 ticks, ended by Escape on tick 10). It is
    // checked valid first, so each case built from it fails only because of its one change.
    const std::string small = Header("10", "escape 10", "n4l6\n");
    {
        Replay r;
        std::string error;
        ASSERT_TRUE(ParseReplay(small, r, error)) << error;
    }
    // Each reason is matched as a substring of the error, so it can name just the part that
    // identifies the fault. A line number is included wherever the exact line matters.
    const BadText cases[] = {
        {"empty", "", "empty"},
        {"a picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "not a Beadsnake replay"},
        {"another magic word", Replace(good, "beadsnake-replay", "beadsnake-replai"),
         "not a Beadsnake replay"},
        {"no format version", Replace(good, "replay 1\n", "replay\n"), "not a Beadsnake replay"},
        {"format version not a number", Replace(good, "replay 1\n", "replay one\n"),
         "format version is not a number"},
        {"a later format", Replace(good, "replay 1\n", "replay 2\n"),
         "replay format version 2, but this game reads version 1 only"},
        {"another game version", Replace(good, "game " + std::string(GameVersion()), "game 0.0.9"),
         "recorded by Beadsnake 0.0.9, but this is Beadsnake"},
        {"a hostile game version",
         Replace(good, "game " + std::string(GameVersion()), "game a\x1b[2J"),
         "game version is not a version"},
        {"cut in the header", good.substr(0, good.find("score")), "truncated: the header ends"},
        {"cut in a header line", good.substr(0, good.find("score") + 3),
         "truncated: the header ends in line 6"},
        {"cut in the steering", good.substr(0, good.size() - 30), "truncated: the steering covers"},
        {"only the last line end lost", good.substr(0, good.size() - 1),
         "the last line has no line end"},
        {"header lines swapped",
         Replace(good, "seed 4000000000\nticks 12551", "ticks 12551\nseed 4000000000"),
         "line 3: expected \"seed\""},
        {"seed beyond 32 bits", Replace(good, "seed 4000000000", "seed 4294967296"),
         "seed must be a number from 0 to 4294967295"},
        {"negative seed", Replace(good, "seed 4000000000", "seed -1"), "seed must be a number"},
        {"a huge tick count", Header("99999999", "escape 99999999", ""),
         "99999999 ticks, more than the 1224000 (four hours) a replay may hold"},
        {"a tick count beyond 64 bits", Header("184467440737095516160", "escape 1", ""),
         "tick count is not a number"},
        // 2^64 + 3: read digit by digit in 64 bits it would wrap round to 3.
        {"a tick count that wraps to 3", Header("18446744073709551619", "escape 3", "n3\n"),
         "tick count is not a number"},
        {"an end of another kind", Header("10", "crash 10", "n10\n"),
         "the end must be \"escape <tick>\" or \"edge <tick>\""},
        {"an end without its tick", Header("10", "edge", "n10\n"), "end tick is not a number"},
        {"an end before the last tick", Header("10", "edge 9", "n10\n"),
         "the game ends on tick 9 of 10"},
        {"an edge end with no tick run", Header("0", "edge 0", ""), "cannot leave the screen"},
        {"score beyond 32 bits", Replace(small, "score 0", "score 2147483648"),
         "score is not a 32-bit number"},
        {"score minus zero", Replace(small, "score 0", "score -0"), "score is not a 32-bit number"},
        {"score with leading zeros", Replace(small, "score 0", "score 007"),
         "score is not a 32-bit number"},
        {"length zero", Replace(small, "length 4", "length 0"), "a snake always has a head"},
        {"something after steering", Replace(small, "steering\n", "steering n4\n"),
         "line 8: expected \"steering\""},
        {"carriage returns", Replace(small, "n4l6\n", "n4l6\r\n"),
         "unexpected character in the steering"},
        {"an unknown key letter", Replace(small, "n4l6", "n4x6"),
         "line 9: unexpected character in the steering"},
        {"a run of no ticks", Replace(small, "n4l6", "n0n4l6"), "a run needs a tick count"},
        {"a run without a count", Replace(small, "n4l6", "nl10"), "a run needs a tick count"},
        {"a run with leading zeros", Replace(small, "n4l6", "n04l6"), "a run needs a tick count"},
        {"a run of 2^64 + 4 ticks", Replace(small, "n4l6", "n18446744073709551620l6"),
         "a run needs a tick count from 1 to 10"},
        {"runs beyond the tick count", Replace(small, "n4l6", "n4l6r1"),
         "the steering covers more than the 10 ticks"},
        {"an empty steering line", Replace(small, "n4l6\n", "n4\n\nl6\n"),
         "line 10: an empty line in the steering"},
        {"trailing garbage", small + "hello\n",
         "line 10: more data after the last tick's steering"},
        {"a trailing empty line", small + "\n", "more data after the last tick's steering"},
        {"a NUL byte",
         Replace(small, "l6",
                 std::string("l\0"
                             "6",
                             3)),
         "a run needs a tick count"},
    };
    // The score is set to 99 before each parse. A failed parse must leave the output replay as it
    // was, so a reader never sees a half-filled replay.
    for (const BadText& bad : cases) {
        Replay r;
        r.score = 99;
        std::string error;
        // The error text must contain the expected reason, and the message names the case and the
        // error so a mismatch is easy to trace.
        EXPECT_FALSE(ParseReplay(bad.text, r, error)) << bad.what;
        EXPECT_NE(error.find(bad.reason), std::string::npos)
            << bad.what << ": \"" << error << "\" lacks \"" << bad.reason << "\"";
        EXPECT_EQ(r.score, 99) << bad.what << ": a refused text must leave the replay untouched";
    }
}

// Only the two arrow keys are recorded, one steering value per tick. Finish fixes the result.
// Ticks and a second Finish after it are ignored, so the first end stands.
TEST(ReplayRecorder, RecordsTheArrowsOfEachTickUntilTheGameEndsAndNothingElse) {
    ReplayRecorder recorder;
    recorder.Start(77);
    KeyState key{};
    // Tick 1: P and Escape are held but no arrow, so it records kNone.
    key[scancode::kP] = 1;  // keys other than the arrows are not the world's business
    key[scancode::kEscape] = 1;
    recorder.RecordTick(key);
    key[scancode::kLeft] = 1;
    // Tick 2 records kLeft. Tick 3 adds Right, so it records kBoth. Tick 4 releases Left, so it
    // records kRight, giving {none, left, both, right}.
    recorder.RecordTick(key);
    key[scancode::kRight] = 200;  // any non-zero byte is a held key
    recorder.RecordTick(key);
    key[scancode::kLeft] = 0;
    recorder.RecordTick(key);
    EXPECT_FALSE(recorder.Finished());
    recorder.Finish(GameEnd::kEdge, 350, 5);
    // The ticks a batch still runs after the snake left the screen are no part of the game.
    recorder.RecordTick(key);
    recorder.Finish(GameEnd::kEscape, 999, 9);

    ASSERT_TRUE(recorder.Complete());
    const Replay& r = recorder.Recording();
    EXPECT_EQ(r.gameVersion, GameVersion());
    EXPECT_EQ(r.seed, 77u);
    EXPECT_EQ(r.end, GameEnd::kEdge);
    EXPECT_EQ(r.score, 350);
    EXPECT_EQ(r.length, 5);
    EXPECT_EQ(r.steering, (std::vector<std::uint8_t>{kNone, kLeft, kBoth, kRight}));

    // A new game starts from nothing.
    recorder.Start(78);
    EXPECT_FALSE(recorder.Finished());
    EXPECT_EQ(recorder.Recording().TickCount(), 0u);
}

TEST(ReplayRecorder, AGameBeyondFourHoursIsMarkedIncompleteAndNotStored) {
    ReplayRecorder recorder;
    recorder.Start(1);
    // Records one tick more than kMaxReplayTicks. The recording keeps only the first
    // kMaxReplayTicks and is marked incomplete, so it is not stored.
    for (std::uint32_t i = 0; i <= kMaxReplayTicks; ++i) {
        recorder.RecordTick(KeyState{});
    }
    recorder.Finish(GameEnd::kEscape, 0, 4);
    EXPECT_TRUE(recorder.Finished());
    EXPECT_FALSE(recorder.Complete());
    EXPECT_EQ(recorder.Recording().TickCount(), kMaxReplayTicks);
}

TEST_F(ReplayFiles, AStoredReplayReadsBackAndLeavesNoTemporaryFile) {
    const fs::path file = folder_ / "last.replay";
    // An older file with the same name is written first, so the store must replace an existing
    // file rather than create a new one.
    Write("last.replay", "an older replay");
    std::string error;
    ASSERT_TRUE(StoreReplay(file, Sample(), error)) << error;
    EXPECT_EQ(Slurp(file), SampleText());
    Replay back;
    ASSERT_TRUE(ReadReplay(file, back, error)) << error;
    ExpectSameReplay(back, Sample());
    // Exactly one entry in the folder means no temporary file from the store is left beside the
    // replay.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_)) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// A game killed while it stored its replay leaves its temporary file; the next store removes it
// once that game is gone, and leaves a living writer's alone.
TEST_F(ReplayFiles, StoringRemovesTemporariesOfWritersThatAreGone) {
    // The child exits at once and is reaped by waitpid, giving a pid whose process is gone.
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) {
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const std::string orphan = ".last.replay.tmp." + std::to_string(dead) + ".3";
    const std::string living = ".last.replay.tmp." + std::to_string(::getppid()) + ".0";
    Write(orphan, "beadsnake-replay 1\n");
    Write(living, "beadsnake-replay 1\n");
    std::string error;
    ASSERT_TRUE(StoreReplay(folder_ / "last.replay", Sample(), error)) << error;
    EXPECT_FALSE(fs::exists(folder_ / orphan));
    EXPECT_TRUE(fs::exists(folder_ / living));
}

TEST_F(ReplayFiles, FilesThatCannotBeAReplayAreRefusedWithoutReadingThem) {
    const fs::path fifo = folder_ / "pipe.replay";
    // A FIFO would block a plain read until a writer came, so the reader must refuse it by file
    // type before opening it for reading.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path huge = folder_ / "huge.replay";
    { std::ofstream(huge, std::ios::binary) << SampleText(); }
    // One byte over kMaxReplayBytes must be refused by its size alone.
    fs::resize_file(huge, kMaxReplayBytes + 1);  // sparse: nothing is written
    const fs::path atTheBound = Write("bound.replay", SampleText());
    // A file of exactly kMaxReplayBytes is allowed in and parsed. The zero bytes after the text
    // make it fail as trailing data, not as too large.
    fs::resize_file(atTheBound, kMaxReplayBytes);

    const struct {
        fs::path file;
        const char* reason;
    } cases[] = {
        {folder_ / "missing.replay", "cannot open"},
        {folder_, "is not a regular file"},
        {fifo, "is not a regular file"},
        {huge, "is larger than 4 MiB, more than any replay"},
        // Within the bound the text is read and judged: the zero bytes are data after the end.
        {atTheBound, "more data after the last tick's steering"},
    };
    // Every refusal must name the file's path as well as the reason.
    for (const auto& c : cases) {
        Replay r;
        std::string error;
        EXPECT_FALSE(ReadReplay(c.file, r, error)) << c.file;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.file << ": " << error;
        EXPECT_NE(error.find(c.file.string()), std::string::npos) << error;
    }
}

// ---- The kept games ------------------------------------------------------------------------

Replay Kept(const std::string& name) {
    // Reads a kept game from REPLAY_DIR. A read failure is reported, but a default replay is still
    // returned, so the tests that use it fail on their own checks.
    Replay replay;
    std::string error;
    EXPECT_TRUE(ReadReplay(fs::path(REPLAY_DIR) / name, replay, error)) << error;
    return replay;
}

// A kept game is paired with the end it must reach and a predicate over the events seen while
// replaying, and the predicate's text is printed when it fails.
struct KeptGame {
    const char* file;
    GameEnd end;
    // What the game was kept for, checked on what happened while it was played again.
    bool (*shows)(const GameEvents&);
    const char* shown;
};

const KeptGame kKeptGames[] = {
    {"runs.replay", GameEnd::kEscape, [](const GameEvents& e) { return e.longestRunPaid >= 3; },
     "a run of three or more paid"},
    {"bite.replay", GameEnd::kEscape, [](const GameEvents& e) { return e.bites >= 1; },
     "the snake bit itself"},
    {"speed_up.replay", GameEnd::kEscape,
     [](const GameEvents& e) { return e.bonusesTaken[0] >= 1; }, "a speed-up bonus taken"},
    {"slow_down.replay", GameEnd::kEscape,
     [](const GameEvents& e) { return e.bonusesTaken[1] >= 1; }, "a slow-down bonus taken"},
    {"shorten.replay", GameEnd::kEscape,
     [](const GameEvents& e) { return e.bonusesTaken[2] >= 1 && e.shortenings >= 1; },
     "a shorten bonus cut five blocks"},
    {"edge.replay", GameEnd::kEdge, [](const GameEvents& e) { return e.pickupsEaten >= 3; },
     "three pickups eaten before leaving the screen"},
    {"sounds.replay", GameEnd::kEscape,
     [](const GameEvents& e) { return e.bonusesTaken[2] >= 1 && e.runsPaid >= 1; },
     "every effect: a shorten bonus's cut, pickups, a run paid"},
};

TEST(KeptGames, EachPlaysBackToItsRecordedEndAndShowsWhatItWasKeptFor) {
    // Each kept game must have ticks and end as recorded. Replaying it must give the recorded
    // outcome and show the event it was kept for.
    for (const KeptGame& game : kKeptGames) {
        const Replay replay = Kept(game.file);
        ASSERT_GT(replay.TickCount(), 0u) << game.file;
        EXPECT_EQ(replay.end, game.end) << game.file;
        GameEvents events;
        const ReplayOutcome outcome = VerifyReplay(replay, &events);
        EXPECT_EQ(outcome, RecordedOutcome(replay))
            << game.file << ": played " << outcome.score << "/" << outcome.length << "/"
            << outcome.ticks << ", recorded " << replay.score << "/" << replay.length << "/"
            << replay.TickCount();
        EXPECT_TRUE(game.shows(events)) << game.file << " should show: " << game.shown;
    }
}

// The world draws from a generator of its own: a library that calls rand() while the game runs
// changes nothing.
TEST(KeptGames, OtherCallersOfTheCLibrarysRandChangeNothing) {
    // An observer calls rand() before every tick and reseeds it on every effect. The outcome can
    // only match if the world never draws from the C library's generator.
    struct RandEveryTick : ReplayObserver {
        void BeforeTick(std::uint32_t) override { (void)std::rand(); }
        void OnEffect(int) override { std::srand(12345); }
    } busy;
    for (const char* file : {"bite.replay", "edge.replay", "sounds.replay"}) {
        const Replay replay = Kept(file);
        EXPECT_EQ(VerifyReplay(replay, &busy), RecordedOutcome(replay)) << file;
    }
}

TEST(KeptGames, ACheckDependsOnNothingTheWorldHeldAndLeavesNothingBehind) {
    const Replay replay = Kept("edge.replay");
    // Every global the world uses is set to odd values, and an explosion and a random draw are
    // added before the check, so the verification must reset all of it itself.
    screenW = 123;
    screenH = 45;
    running = false;
    score = 999;
    bonusCounter = 400;
    SpawnExplosion(1.0, 2.0, 3.0, 4.0, palette[0]);
    (void)worldRandom.Next();
    EXPECT_EQ(VerifyReplay(replay), RecordedOutcome(replay));
    // After the check, the effect hook, the snake and all the object lists are back to empty.
    EXPECT_EQ(playEffectHook, nullptr);
    EXPECT_EQ(snake, nullptr);
    EXPECT_TRUE(pickups.empty() && bonuses.empty() && explosions.empty());
}

// Changes that a verification must catch: each alters one thing the world would play differently
// or one recorded result.
TEST(KeptGames, AnAlteredGameNoLongerMatches) {
    // Each change is applied to a fresh copy of the kept game. The replayed outcome must then
    // differ from the altered replay's recorded one.
    const Replay kept = Kept("bite.replay");
    const struct {
        const char* what;
        void (*alter)(Replay&);
    } changes[] = {
        {"another seed", [](Replay& r) { ++r.seed; }},
        {"two seconds of steering",
         [](Replay& r) {
             // Overwrites 170 ticks, two seconds at 85 ticks per second, from the middle of the
             // steering with left.
             std::fill_n(r.steering.begin() + static_cast<std::ptrdiff_t>(r.steering.size() / 2),
                         170, kLeft);
         }},
        {"a recorded score", [](Replay& r) { r.score += 50; }},
        {"a recorded length", [](Replay& r) { ++r.length; }},
        {"the way it ended", [](Replay& r) { r.end = GameEnd::kEdge; }},
    };
    for (const auto& change : changes) {
        Replay altered = kept;
        change.alter(altered);
        EXPECT_NE(VerifyReplay(altered), RecordedOutcome(altered)) << change.what;
    }
    // The edge game cut short before its head left: the steering runs out with the snake on the
    // screen, which is an Escape ending, not the recorded one.
    Replay cut = Kept("edge.replay");
    // Dropping the last tick means the snake is still on screen when the steering runs out, so the
    // replay ends by Escape after every remaining tick.
    cut.steering.pop_back();
    const ReplayOutcome played = VerifyReplay(cut);
    EXPECT_EQ(played.end, GameEnd::kEscape);
    EXPECT_EQ(played.ticks, cut.TickCount());
    // Steering beyond the edge is never run: the game ended there.
    Replay longer = Kept("edge.replay");
    // 500 extra ticks of no steering change nothing: play stops on the tick the head left the
    // screen.
    longer.steering.insert(longer.steering.end(), 500, kNone);
    EXPECT_EQ(VerifyReplay(longer).ticks, Kept("edge.replay").TickCount());
}

// ---- The command-line check --------------------------------------------------------------------

std::string Captured(std::FILE* f) {
    // Rewinds first because the check wrote the file from the start and left its position at the
    // end.
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        text += static_cast<char>(c);
    }
    return text;
}

TEST_F(ReplayFiles, TheCheckSaysWhatItPlayedAndExitsZeroOneOrTwo) {
    // The altered copy records one point more than it plays. The check must print the played
    // result and then the recorded one it differs from.
    const Replay kept = Kept("shorten.replay");
    Replay altered = kept;
    altered.score += 1;
    std::string error;
    ASSERT_TRUE(StoreReplay(folder_ / "altered.replay", altered, error)) << error;
    // Shared first part of the output: the score, length, tick count and end the replay actually
    // played to.
    const std::string expected = "score " + std::to_string(kept.score) + "\nlength " +
                                 std::to_string(kept.length) + "\nticks " +
                                 std::to_string(kept.TickCount()) + "\nend escape\n";
    const struct {
        fs::path file;
        int status;
        std::string out;
        std::string errors;
    } cases[] = {
        {fs::path(REPLAY_DIR) / "shorten.replay", 0, expected + "matches the replay\n", ""},
        {folder_ / "altered.replay", 1,
         expected + "differs from the replay, which recorded score " +
             std::to_string(altered.score) + ", length " + std::to_string(kept.length) + ", " +
             std::to_string(kept.TickCount()) + " ticks, ended by Escape\n",
         ""},
        {Write("cut.replay", SampleText().substr(0, 40)), 2, "",
         "beadsnake: " + (folder_ / "cut.replay").string() +
             ": truncated: the header ends in line 3\n"},
        // A name that would forge a line and clear the terminal is printed escaped.
        {Write("forged\nbeadsnake: fine\x1b[2J.replay", SampleText().substr(0, 40)), 2, "",
         "beadsnake: " + folder_.string() +
             "/forged\\nbeadsnake: fine\\x1b[2J.replay: truncated: the header ends in line 3\n"},
        {folder_ / "gone\n.replay", 2, "",
         "beadsnake: cannot open " + folder_.string() +
             "/gone\\n.replay: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        // Temporary files stand in for stdout and stderr, so both streams are captured in full.
        std::FILE* out = std::tmpfile();
        std::FILE* errors = std::tmpfile();
        ASSERT_TRUE(out != nullptr && errors != nullptr);
        // Exit status 0 means the replay matches, 1 that it differs, and 2 that it could not be
        // read. Read errors go only to the error stream, prefixed "beadsnake: " and with newlines
        // and escape characters in the path printed escaped.
        EXPECT_EQ(RunReplayVerify(c.file, out, errors), c.status) << c.file;
        EXPECT_EQ(Captured(out), c.out) << c.file;
        EXPECT_EQ(Captured(errors), c.errors) << c.file;
        std::fclose(out);
        std::fclose(errors);
    }
}

}  // namespace
