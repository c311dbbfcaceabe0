// The log: always a fresh file of its own, never written through a link or into a pipe.
#include "platform/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class LogFile : public ::testing::Test {
protected:
    void SetUp() override {
        // A private folder per test, so a link or pipe placed at the log path affects only this
        // test.
        std::string pattern = (fs::temp_directory_path() / "beadsnake-log-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        log_ = dir_ / "openlayer.log";
    }
    void TearDown() override {
        // Closes the log before its folder is removed.
        gamelog::Close();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Opens the log, writes one line and closes it; returns what went to stderr.
    std::string OpenAndWrite() {
        ::testing::internal::CaptureStderr();
        // Refusals are reported on stderr, which OpenAndWrite returns.
        gamelog::Open(log_);
        gamelog::Info("a line");
        gamelog::Close();
        return ::testing::internal::GetCapturedStderr();
    }

    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

    fs::path dir_;
    fs::path log_;
};

TEST_F(LogFile, AnOldLogIsReplacedByAFreshOne) {
    std::ofstream(log_) << "last run\n";
    // No warning, and the old content is replaced rather than appended to.
    EXPECT_EQ(OpenAndWrite(), "");
    EXPECT_EQ(Read(log_), "a line\n");
    EXPECT_FALSE(fs::is_symlink(log_));
}

TEST_F(LogFile, ALinkInTheLogsPlaceIsNeverFollowed) {
    const fs::path precious = dir_ / "precious.txt";
    std::ofstream(precious) << "keep me";
    // First a link to a file that exists: its content must stay untouched and the link must stay
    // in place.
    fs::create_symlink(precious, log_);
    std::string warning = OpenAndWrite();
    EXPECT_NE(warning.find("symbolic link"), std::string::npos) << warning;
    EXPECT_EQ(Read(precious), "keep me");
    EXPECT_TRUE(fs::is_symlink(log_));

    fs::remove(log_);
    const fs::path nowhere = dir_ / "created-through-link";
    // A dangling link: opening with create would make its target, which must not appear.
    fs::create_symlink(nowhere, log_);
    warning = OpenAndWrite();
    EXPECT_NE(warning.find("symbolic link"), std::string::npos) << warning;
    EXPECT_FALSE(fs::exists(nowhere));
}

// Each refusal is one line on stderr; nothing blocks and nothing is removed.
TEST_F(LogFile, AFolderOrPipeInTheLogsPlaceGetsOneWarning) {
    fs::create_directory(log_);
    std::string warning = OpenAndWrite();
    EXPECT_NE(warning.find("folder"), std::string::npos) << warning;
    // One line on stderr, and the folder is left where it was.
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
    EXPECT_TRUE(fs::is_directory(log_));
    fs::remove(log_);

    // A pipe with no reader would block an open for writing, so the test would hang if Open tried.
    ASSERT_EQ(::mkfifo(log_.c_str(), 0644), 0);
    warning = OpenAndWrite();
    EXPECT_NE(warning.find("not a regular file"), std::string::npos) << warning;
    EXPECT_EQ(fs::status(log_).type(), fs::file_type::fifo);
}

TEST_F(LogFile, AFolderThatCannotBeWrittenGetsOneWarning) {
    const std::string warning = [&] {
        ::testing::internal::CaptureStderr();
        // The parent folder does not exist, so Open fails with the system's error text.
        gamelog::Open(dir_ / "no-such-folder" / "openlayer.log");
        gamelog::Error("still reported");
        gamelog::Close();
        return ::testing::internal::GetCapturedStderr();
    }();
    EXPECT_NE(warning.find("No such file or directory"), std::string::npos) << warning;
    EXPECT_NE(warning.find("still reported"), std::string::npos) << warning;
    // Two lines: the open warning and the error, which still reaches stderr with no log file.
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 2) << warning;
}

}  // namespace
