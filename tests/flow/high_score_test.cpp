// Tests of the best-score record: what each kind of file reads as, and how a new record is stored.
#include "flow/high_score.h"

#include "small_file_helpers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// What the game's original `file >> best` would have produced: 0 unless the extraction succeeded.
std::int32_t StreamExtraction(const std::string& text) {
    static_assert(sizeof(int) == sizeof(std::int32_t));
    std::istringstream in(text);
    int value = 0;
    if (!(in >> value)) {
        return 0;
    }
    return value;
}

// The exact shape we write: optional minus, digits, no leading zeros, nothing else.
bool IsCanonicalRecord(const std::string& text) {
    std::size_t i = text.starts_with('-') ? 1 : 0;
    if (i == text.size() || (text[i] == '0' && text.size() > i + 1) || text == "-0") {
        return false;
    }
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

TEST(ParseBestScore, AgreesWithFormattedStreamExtractionOnEveryText) {
    // clang-format off
    std::vector<std::string> texts = {
        "", "-", "+", "+-1", "- 1", "0x1A", "00", "-0", "+0", "1e5", "12.5", "\v\f\r\n\t 9",
        "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967296",
        "99999999999999999999999", "0000000000000000002147483647",
        "-00000000000000000000002147483648"};
    // clang-format on
    // Short texts over an alphabet of the characters that matter to the rule, so that signs,
    // white space, digits and junk meet in every order; fixed seed so a failure is reproducible.
    const std::string alphabet = std::string(" \t\n+-0123456789xa") + '\0';
    std::mt19937 rng(20240501);
    std::uniform_int_distribution<std::size_t> length(0, 12);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int n = 0; n < 20000; ++n) {
        std::string text(length(rng), ' ');
        for (char& c : text) {
            c = alphabet[pick(rng)];
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        EXPECT_EQ(ParseBestScore(text), StreamExtraction(text)) << '"' << text << '"';
    }
}

class HighScoreFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "beadsnake-high-score-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        record_ = dir_ / "highscore.sav";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Every entry of the folder that is neither the record nor one of our temporary files.
    std::vector<std::string> Strangers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name != "highscore.sav" && !IsTemporary(name)) {
                names.push_back(name);
            }
        }
        return names;
    }
    int TemporaryCount() const {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            count += IsTemporary(entry.path().filename().string()) ? 1 : 0;
        }
        return count;
    }
    static bool IsTemporary(const std::string& name) {
        return name.starts_with(".highscore.sav" + std::string(kBestScoreTempMarker));
    }

    fs::path dir_;
    fs::path record_;
};

TEST_F(HighScoreFile, ReadsTheBestFromEachFileContent) {
    const std::string spaces(kMaxBestScoreBytes - 2, ' ');
    const std::string megabyte(1 << 20, ' ');
    struct Case {
        const char* what;
        std::string content;
        std::int32_t best;
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"white space, number, then letters", "  123 abc", 123},
        {"negative", "-40", -40},
        {"largest", "2147483647", kMax},
        {"one above the largest", "2147483648", 0},
        {"smallest", "-2147483648", kMin},
        {"one below the smallest", "-2147483649", 0},
        {"letters first", "abc", 0},
        {"plus sign", "+7", 7},
        {"leading zeros", "0012", 12},
        {"line ends around it", "\r\n\t55\r\n", 55},
        {"binary junk", std::string("\0\xff\x7f\x12", 4) + "12", 0},
        {"digits then binary", std::string("34\0\xff", 4), 34},
        {"record, then a megabyte of spaces", "77" + megabyte, 77},
        {"a megabyte of spaces, then a record", megabyte + "77", 0},
        {"zeros running past the bound", std::string(kMaxBestScoreBytes + 10, '0') + "5", 0},
        {"record ending exactly at the bound", spaces + "77", 77},
        {"record crossing the bound", spaces + "777", 0},
    };
    for (const Case& c : cases) {
        WriteRaw(record_, c.content);
        const BestScoreRecord record = ReadBestScore(record_);
        EXPECT_EQ(record.state, RecordState::kRead) << c.what;
        EXPECT_EQ(record.best, c.best) << c.what;
    }
}

// Only a missing file is "no record". Anything else that cannot be read may hide a better score
// and must be reported as unreadable, without blocking (a pipe with no writer would block a plain
// open for ever).
TEST_F(HighScoreFile, OnlyAMissingFileReadsAsNoRecord) {
    EXPECT_EQ(ReadBestScore(record_).state, RecordState::kNone) << "missing";
    fs::create_symlink(dir_ / "nowhere", record_);
    EXPECT_EQ(ReadBestScore(record_).state, RecordState::kNone) << "dangling link";
    fs::remove(record_);

    fs::create_directory(record_);
    BestScoreRecord record = ReadBestScore(record_);
    EXPECT_EQ(record.state, RecordState::kUnreadable) << "directory";
    EXPECT_NE(record.error.find("folder"), std::string::npos) << record.error;
    fs::remove(record_);

    ASSERT_EQ(::mkfifo(record_.c_str(), 0644), 0);
    record = ReadBestScore(record_);
    EXPECT_EQ(record.state, RecordState::kUnreadable) << "named pipe";
    EXPECT_NE(record.error.find("not a regular file"), std::string::npos) << record.error;
}

// A player who cannot read the record (mode 000). Root reads anything, so the reader runs in a
// child that has given up root when the test runs as root.
TEST_F(HighScoreFile, ARecordWithoutReadPermissionIsUnreadableAndNeverReplaced) {
    WriteRaw(record_, "5000");
    ASSERT_EQ(::chmod(record_.c_str(), 0), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(10);
        }
        if (ReadBestScore(record_).state != RecordState::kUnreadable) {
            ::_exit(11);
        }
        const StoreResult stored = StoreBestScoreIfBetter(record_, 10);
        ::_exit(stored.outcome == StoreOutcome::kUnreadable && !stored.error.empty() ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: could not drop root, 11: read, 12: stored";
    ::chmod(record_.c_str(), 0644);
    EXPECT_EQ(ReadRaw(record_), "5000");
}

TEST_F(HighScoreFile, StoreIfBetterComparesWithWhatTheFileHoldsNow) {
    struct Case {
        const char* what;
        const char* before;  // nullptr: no file
        std::int32_t score;
        StoreOutcome outcome;
        const char* after;  // nullptr: no file
    };
    const Case cases[] = {
        {"first record", nullptr, 10, StoreOutcome::kStored, "10"},
        {"nothing scored, no file", nullptr, 0, StoreOutcome::kNotBetter, nullptr},
        {"beats the record", "100", 1000, StoreOutcome::kStored, "1000"},
        {"equals the record", "100", 100, StoreOutcome::kNotBetter, "100"},
        // Copy A stored 1000 while copy B, which read 100 when its game ended, showed its 500.
        {"another copy stored more meanwhile", "1000", 500, StoreOutcome::kNotBetter, "1000"},
        {"text that is not a number", "junk", 3, StoreOutcome::kStored, "3"},
        {"a folder in the record's place", "/", 3, StoreOutcome::kUnreadable, "/"},
    };
    for (const Case& c : cases) {
        fs::remove_all(record_);
        if (c.before != nullptr && std::string(c.before) == "/") {
            fs::create_directory(record_);
        } else if (c.before != nullptr) {
            WriteRaw(record_, c.before);
        }
        const StoreResult result = StoreBestScoreIfBetter(record_, c.score);
        EXPECT_EQ(result.outcome, c.outcome) << c.what << ": " << result.error;
        if (c.after == nullptr) {
            EXPECT_FALSE(fs::exists(record_)) << c.what;
        } else if (std::string(c.after) == "/") {
            EXPECT_TRUE(fs::is_directory(record_)) << c.what;
        } else {
            EXPECT_EQ(ReadRaw(record_), c.after) << c.what;
        }
    }
    EXPECT_EQ(TemporaryCount(), 0);
}

// While another copy holds the lock, a store waits for it instead of racing it.
TEST_F(HighScoreFile, StoreWaitsForTheLockHeldByAnotherCopy) {
    WriteRaw(record_, "100");
    const fs::path lockPath = record_.string() + std::string(kBestScoreLockSuffix);
    const int held = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    StoreResult result;
    std::thread other([&] { result = StoreBestScoreIfBetter(record_, 500); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ReadRaw(record_), "100") << "stored without the lock";
    ::close(held);
    other.join();
    EXPECT_EQ(result.outcome, StoreOutcome::kStored) << result.error;
    EXPECT_EQ(ReadRaw(record_), "500");
}

// Many copies finishing at once, each with its own rising scores: the best of all must survive,
// whatever order their reads and renames interleave in.
TEST_F(HighScoreFile, CopiesStoringAtOnceKeepTheBestOfAll) {
    constexpr int kCopies = 6;
    constexpr int kStores = 40;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int copy = 0; copy < kCopies; ++copy) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(go[1]);
            char start = 0;
            [[maybe_unused]] const ssize_t got = ::read(go[0], &start, 1);
            bool ok = true;
            for (int i = 1; i <= kStores; ++i) {
                ok = StoreBestScoreIfBetter(record_, i * kCopies + copy).outcome !=
                         StoreOutcome::kFailed &&
                     ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    ::close(go[0]);
    ::close(go[1]);  // every child starts at once
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a store failed";
    }
    EXPECT_EQ(ReadRaw(record_), std::to_string(kStores * kCopies + kCopies - 1));
    EXPECT_EQ(TemporaryCount(), 0);
}

// A writer killed between creating and renaming leaves its temporary file; the next store removes
// it once that writer is gone, and leaves alone those of a living writer and foreign names.
TEST_F(HighScoreFile, StoreRemovesTemporariesOfWritersThatAreGone) {
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) {
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const std::string prefix = ".highscore.sav" + std::string(kBestScoreTempMarker);
    const std::string orphan = prefix + std::to_string(dead) + ".7";
    const std::string living = prefix + std::to_string(::getppid()) + ".0";
    const std::string foreign = prefix + "notes";
    for (const std::string& name : {orphan, living, foreign}) {
        WriteRaw(dir_ / name, "12");
    }
    const StoreResult result = StoreBestScoreIfBetter(record_, 20);
    EXPECT_EQ(result.outcome, StoreOutcome::kStored) << result.error;
    EXPECT_FALSE(fs::exists(dir_ / orphan));
    EXPECT_TRUE(fs::exists(dir_ / living));
    EXPECT_TRUE(fs::exists(dir_ / foreign));
}

TEST_F(HighScoreFile, StoredRecordIsExactlyTheDigitsAndReadsBack) {
    WriteRaw(record_, "99999999999 and a long tail of junk\n");
    for (const std::int32_t score : {0, 7, -40, 1234567, kMax, kMin, 3}) {
        std::string error;
        ASSERT_TRUE(StoreBestScore(record_, score, error)) << score << ": " << error;
        EXPECT_EQ(ReadRaw(record_), std::to_string(score));
        EXPECT_EQ(ReadBestScore(record_).best, score);
    }
    EXPECT_EQ(TemporaryCount(), 0);
    EXPECT_TRUE(Strangers().empty());
}

TEST_F(HighScoreFile, RecordNamedRelativeToTheWorkingFolderIsStoredThere) {
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    std::string error;
    const bool stored = StoreBestScore("highscore.sav", 512, error);
    const std::int32_t best = ReadBestScore("highscore.sav").best;
    fs::current_path(before);
    ASSERT_TRUE(stored) << error;
    EXPECT_EQ(best, 512);
    EXPECT_EQ(ReadRaw(record_), "512");
}

TEST_F(HighScoreFile, NewRecordGetsTheUsualPermissionsUnderTheUmask) {
    for (const auto& [mask, mode] : {std::pair{022, 0644}, std::pair{077, 0600}}) {
        fs::remove(record_);
        const mode_t old = ::umask(static_cast<mode_t>(mask));
        std::string error;
        const bool stored = StoreBestScore(record_, 10, error);
        ::umask(old);
        ASSERT_TRUE(stored) << error;
        struct stat info {};
        ASSERT_EQ(::stat(record_.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, static_cast<mode_t>(mode)) << "umask " << mask;
    }
}

// A failed store must say why in one line and leave nothing behind.
void ExpectOneLineReason(const std::string& error) {
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

TEST_F(HighScoreFile, StoreIntoAFolderThatIsAFileFailsWithAReason) {
    WriteRaw(dir_ / "not-a-folder", "x");
    std::string error;
    EXPECT_FALSE(StoreBestScore(dir_ / "not-a-folder" / "highscore.sav", 50, error));
    ExpectOneLineReason(error);
    EXPECT_EQ(ReadRaw(dir_ / "not-a-folder"), "x");
}

TEST_F(HighScoreFile, StoreOverAFolderInTheRecordsPlaceFailsAndCleansUp) {
    fs::create_directory(record_);
    WriteRaw(record_ / "keep", "kept");
    std::string error;
    EXPECT_FALSE(StoreBestScore(record_, 50, error));
    ExpectOneLineReason(error);
    EXPECT_EQ(ReadRaw(record_ / "keep"), "kept");
    EXPECT_EQ(TemporaryCount(), 0);
}

// Runs in a child whose file size limit is smaller than the new record, which is how a full disk
// looks to the writer (a short write, then an error), even for root.
TEST_F(HighScoreFile, StoreThatRunsOutOfSpaceKeepsTheOldRecord) {
    WriteRaw(record_, "42");
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4, 4};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        const bool stored = StoreBestScore(record_, 123456789, error);
        [[maybe_unused]] const ssize_t sent = ::write(pipeFds[1], error.data(), error.size());
        ::_exit(stored ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string error;
    char chunk[256];
    for (ssize_t n; (n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;) {
        error.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "reported success";
    ExpectOneLineReason(error);
    EXPECT_EQ(ReadRaw(record_), "42");
    EXPECT_EQ(TemporaryCount(), 0);
}

// A writer is killed at random moments while it keeps replacing the record. Whatever instant the
// kill lands on, the record must hold one whole value that the writer stored. The clock for the
// kill starts once the writer has stored its first value, so each kill lands inside its loop of
// create, write, flush and rename. A kill between creating and renaming a temporary file leaves
// that file behind; those carry the recognisable temporary name and nothing else may appear.
TEST_F(HighScoreFile, AWriterKilledAtAnyMomentLeavesOneWholeRecord) {
    constexpr int kKills = 200;
    constexpr std::int32_t kValuesPerWriter = 1'000'000;
    std::mt19937 rng(7);
    std::int64_t previous = -1;
    int storedAgain = 0;
    for (int round = 0; round < kKills; ++round) {
        const std::int32_t first = (round + 1) * kValuesPerWriter;
        ASSERT_TRUE(KillWriterAtRandom(rng, 3000, [&](long n) {
            std::string ignored;
            return StoreBestScore(record_, first + static_cast<std::int32_t>(n), ignored);
        }));

        const std::string text = ReadRaw(record_);
        ASSERT_TRUE(IsCanonicalRecord(text)) << "after kill " << round << ": \"" << text << '"';
        const std::int64_t value = std::stoll(text);
        ASSERT_TRUE(value >= first && value < first + kValuesPerWriter)
            << "after kill " << round << ": " << value << " (previous " << previous << ")";
        EXPECT_EQ(ReadBestScore(record_).best, value);
        storedAgain += value > first ? 1 : 0;
        previous = value;
    }
    EXPECT_TRUE(Strangers().empty());
    const int leftovers = TemporaryCount();
    RecordProperty("kills", kKills);
    RecordProperty("kills_after_a_later_store", storedAgain);
    RecordProperty("temporary_files_left", leftovers);
    std::cout << kKills << " kills; " << storedAgain
              << " after the writer's second store or later; " << leftovers
              << " temporary files left by kills between create and rename\n";
}

}  // namespace
