// Opening the game's files: each kind of thing in a file's place, read without ever blocking.
#include "platform/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class RegularFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "beadsnake-file-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it is given the string's writable buffer.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // This overload reports a failure in the error code instead of throwing from TearDown.
        fs::remove_all(dir_, ignored);
    }
    fs::path dir_;
};

TEST_F(RegularFile, EachKindOfFileGetsItsOwnStatus) {
    std::ofstream(dir_ / "plain") << "abc";
    fs::create_directory(dir_ / "folder");
    ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0644), 0);
    fs::create_symlink(dir_ / "plain", dir_ / "link");
    fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
    // A symlink to the plain file is followed and reads fine. A dangling one counts as missing,
    // /dev/null is a device and not a regular file, and a path below a regular file is unreadable.
    const std::pair<fs::path, FileStatus> cases[] = {
        {dir_ / "plain", FileStatus::kOk},
        {dir_ / "link", FileStatus::kOk},
        {dir_ / "missing", FileStatus::kMissing},
        {dir_ / "dangling", FileStatus::kMissing},
        {dir_ / "folder", FileStatus::kFolder},
        {dir_ / "pipe", FileStatus::kNotRegular},
        {"/dev/null", FileStatus::kNotRegular},
        {dir_ / "plain" / "below-a-file", FileStatus::kUnreadable},
    };
    for (const auto& [path, status] : cases) {
        std::string bytes;
        const FileProblem problem = ReadRegularFile(path, 100, bytes);
        EXPECT_EQ(problem.status, status) << path << ": " << problem.Describe();
        // Bytes are filled only on success and stay empty for every other status.
        EXPECT_EQ(bytes, status == FileStatus::kOk ? "abc" : "") << path;
    }
    EXPECT_EQ(CheckRegularFile(dir_ / "pipe").Describe(), "is not a regular file");
    // For a path below a file, Describe gives the system's text for the error.
    EXPECT_EQ(CheckRegularFile(dir_ / "plain" / "x").Describe(), "Not a directory");
}

TEST_F(RegularFile, ReadingStopsAtTheBound) {
    std::ofstream(dir_ / "ten") << "0123456789";
    std::string bytes;
    EXPECT_TRUE(ReadRegularFile(dir_ / "ten", 10, bytes).ok());
    EXPECT_EQ(bytes, "0123456789");
    // One byte too many gives kTooLarge, and the bytes from the previous successful read are
    // cleared.
    EXPECT_EQ(ReadRegularFile(dir_ / "ten", 9, bytes).status, FileStatus::kTooLarge);
    EXPECT_TRUE(bytes.empty());
}

TEST(PrintableText, EscapesWhatATerminalWouldActOn) {
    // Control characters, DEL, backslash and NUL are escaped; bytes of a UTF-8 sequence pass
    // through unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/share/beadsnake/data", "/usr/share/beadsnake/data"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"\x1b[31m\x7f", "\\x1b[31m\\x7f"},
        {"back\\slash", "back\\\\slash"},
        {std::string("nul\0", 4), "nul\\x00"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(PrintableText(text), shown);
    }
}

}  // namespace
