// The command line and where the game looks for its data and keeps its files.
#include "flow/game_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "flow/options.h"

namespace fs = std::filesystem;

namespace {

// Each row gives an argument list, the data folder it should yield and the exact error text; the
// flags that take no value are checked together after the table.
TEST(ParseOptions, ReadsEachOptionAndSaysWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        std::optional<fs::path> dataDir;
        std::string error;  // empty: accepted
    };
    // A value after "=" keeps every later "=" as part of the folder. A missing or empty folder is
    // rejected in all three spellings. An unknown option is echoed back with its control
    // characters written out as escapes.
    const Case cases[] = {
        {{}, std::nullopt, ""},
        {{"--data-dir", "/d"}, "/d", ""},
        {{"--data-dir=/d"}, "/d", ""},
        {{"--data-dir=/a=b"}, "/a=b", ""},
        {{"--data-dir"}, std::nullopt, "option '--data-dir' needs a folder"},
        {{"--data-dir="}, std::nullopt, "option '--data-dir' needs a folder"},
        {{"--data-dir", ""}, std::nullopt, "option '--data-dir' needs a folder"},
        {{"--data-directory=/d"}, std::nullopt, "unknown option '--data-directory=/d'"},
        {{"--x\x1b[2J\n"}, std::nullopt, "unknown option '--x\\x1b[2J\\n'"},
    };
    for (const Case& c : cases) {
        const CommandLine line = ParseOptions(c.args);
        // The first argument labels each failure so the row can be found; the empty row prints
        // "(none)" rather than indexing an empty vector.
        const std::string shown = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(line.error, c.error) << shown;
        EXPECT_EQ(line.options.dataDir, c.dataDir) << shown;
    }
    const CommandLine line =
        ParseOptions({"--windowed", "--mute", "--symbols", "--help", "--version"});
    EXPECT_TRUE(line.error.empty());
    // --windowed turns fullscreen off explicitly, which is false rather than nullopt.
    EXPECT_EQ(line.options.fullscreen, false);
    EXPECT_TRUE(line.options.mute && line.options.symbols && line.help && line.version);
    // When both window flags are given, the later one decides.
    EXPECT_EQ(ParseOptions({"--windowed", "--fullscreen"}).options.fullscreen, true);
    EXPECT_EQ(ParseOptions({"--mute"}).options.fullscreen, std::nullopt)
        << "no choice given: the settings decide";
}

// An installed layout in a scratch folder: <root>/bin is the executable's folder.
class GameFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so the string's own buffer is passed and then
        // becomes the root.
        std::string pattern = (fs::temp_directory_path() / "beadsnake-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        bin_ = root_ / "bin";
        fs::create_directories(bin_);
        // XDG_STATE_HOME is saved and pointed into the scratch folder so the record path lands
        // under root_; TearDown puts the old value back, or unsets it if there was none.
        const char* old = std::getenv("XDG_STATE_HOME");
        oldState_ = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
    }
    void TearDown() override {
        if (oldState_) {
            ::setenv("XDG_STATE_HOME", oldState_->c_str(), 1);
        } else {
            ::unsetenv("XDG_STATE_HOME");
        }
        // The error_code overload keeps a failed cleanup from throwing inside TearDown.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path root_;
    fs::path bin_;
    std::optional<std::string> oldState_;
};

TEST_F(GameFilesTest, OnlyTheFoldersReallyLookedAtAreListed) {
    const fs::path shared = root_ / "share" / "beadsnake" / "data";
    EXPECT_EQ(LocateGameFiles(root_ / "mine", bin_).searched, std::vector<fs::path>{root_ / "mine"})
        << "a folder given on the command line is the only one";
    EXPECT_EQ(LocateGameFiles(std::nullopt, bin_).searched,
              (std::vector<fs::path>{bin_ / "data", shared}))
        << "nothing found: both places";
    // With only the shared folder present, bin/data is still listed, because it is looked at first
    // and missed.
    fs::create_directories(shared);
    EXPECT_EQ(LocateGameFiles(std::nullopt, bin_).searched,
              (std::vector<fs::path>{bin_ / "data", shared}));
    // Once bin/data exists the search stops there, and the shared folder is never looked at.
    fs::create_directories(bin_ / "data");
    EXPECT_EQ(LocateGameFiles(std::nullopt, bin_).searched, std::vector<fs::path>{bin_ / "data"})
        << "the build tree's folder is found first";
}

// Locating is what --help does: it must leave no folder behind. Only a real run creates one.
TEST_F(GameFilesTest, LocatingCreatesNothingAndTheStateFolderIsMadeOnRequest) {
    // Only the shared folder exists, so the layout counts as installed and the record goes under
    // the state folder.
    fs::create_directories(root_ / "share" / "beadsnake" / "data");
    const GameFiles files = LocateGameFiles(std::nullopt, bin_);
    ASSERT_TRUE(files.installed);
    EXPECT_EQ(files.highScore, root_ / "state" / "beadsnake" / "highscore.sav");
    // Locating only computes paths; the folder appears only after CreateStateFolder.
    EXPECT_FALSE(fs::exists(root_ / "state"));
    CreateStateFolder(files);
    EXPECT_TRUE(fs::is_directory(root_ / "state" / "beadsnake"));
}

// The settings follow the configuration folder's rules, not the record's: an installed game keeps
// them under $XDG_CONFIG_HOME (an absolute one), else under ~/.config; the build tree in the
// working directory.
TEST_F(GameFilesTest, SettingsAreKeptInTheConfigurationFolderWhenInstalled) {
    // Captures an environment variable as an optional so it can be restored, or unset if it was
    // absent.
    const auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    const std::optional<std::string> oldConfig = saved("XDG_CONFIG_HOME");
    const std::optional<std::string> oldHome = saved("HOME");
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    fs::create_directories(root_ / "share" / "beadsnake" / "data");
    struct Case {
        std::optional<std::string> config;
        fs::path expected;
    };
    // An absolute XDG_CONFIG_HOME is used as is. A relative one is ignored just like an unset one,
    // both falling back to HOME/.config.
    for (const Case& c :
         {Case{(root_ / "config").string(), root_ / "config/beadsnake/settings.conf"},
          Case{"relative/config", root_ / "home/.config/beadsnake/settings.conf"},
          Case{std::nullopt, root_ / "home/.config/beadsnake/settings.conf"}}) {
        if (c.config) {
            ::setenv("XDG_CONFIG_HOME", c.config->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        EXPECT_EQ(LocateGameFiles(std::nullopt, bin_).settings, c.expected);
    }
    // With bin/data present the build tree wins, and the settings become a bare relative name in
    // the working directory.
    fs::create_directories(bin_ / "data");
    EXPECT_EQ(LocateGameFiles(std::nullopt, bin_).settings, fs::path("settings.conf"));
    // Only this test changes these two variables, so it restores them itself instead of leaving
    // that to TearDown.
    for (const auto& [name, value] : {std::pair{"XDG_CONFIG_HOME", oldConfig}, {"HOME", oldHome}}) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
}

TEST_F(GameFilesTest, DataFileMessagesNameTheFileWhyAndThePrintableFolders) {
    // The folder name holds a newline and an escape character. The message must show them as the
    // escapes \n and \x1b, both in the folder and in the searched list.
    const GameFiles files = LocateGameFiles(root_ / "da\nta\x1b", bin_);
    const std::string message = DataFileMessage(files, "lsansdi.ttf", "is not a regular file");
    const std::string folder = (root_ / "da\\nta\\x1b").string();
    EXPECT_EQ(message, "data file lsansdi.ttf in " + folder +
                           ": is not a regular file (folders searched: " + folder + ")");
}

}  // namespace
