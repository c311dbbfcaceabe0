// Tests of the settings file: the format both ways, what each kind of bad file gives, and storing.
#include "flow/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "small_file_helpers.h"

namespace fs = std::filesystem;

namespace {

// Builds a windowed Settings with the given size, position and mute flag; fullscreen is set to
// false explicitly rather than left at its default.
Settings Windowed(int w, int h, int x, int y, bool muted) {
    Settings s;
    s.fullscreen = false;
    s.windowSize = WindowSize{w, h};
    s.windowPosition = WindowPosition{x, y};
    s.muted = muted;
    return s;
}

// Round trip over the defaults, ordinary windowed values, the smallest and largest allowed sides
// and coordinates, and a size given without a position: each formatted text must parse back to an
// equal Settings. The last check pins the exact file text, which is a header comment, yes/no for
// booleans and two space-separated integers for each pair.
TEST(SettingsText, WhatIsWrittenReadsBackTheSameAtTheLimitsToo) {
    Settings sizeOnly;
    sizeOnly.windowSize = WindowSize{2400, 1800};
    const std::vector<Settings> cases = {
        Settings{},
        Windowed(800, 600, 0, 0, true),
        Windowed(kMinWindowSide, kMaxWindowSide, kMinWindowCoordinate, kMaxWindowCoordinate, false),
        sizeOnly,
    };
    for (const Settings& settings : cases) {
        const std::string text = FormatSettings(settings);
        Settings read;
        // Both booleans start inverted, so a field the parser failed to set from the text shows up
        // as a mismatch instead of agreeing by accident.
        read.fullscreen = !settings.fullscreen;  // every field must come from the text
        read.muted = !settings.muted;
        // ParseSettings returns an empty string when it found no problem.
        EXPECT_EQ(ParseSettings(text, read), "") << text;
        EXPECT_EQ(read, settings) << text;
    }
    EXPECT_EQ(FormatSettings(Windowed(1600, 1200, -1920, 40, true)),
              "# Beadsnake's settings, rewritten by the game when they change (see "
              "beadsnake(6)).\n"
              "fullscreen = no\nwindow-size = 1600 1200\nwindow-position = -1920 40\nmute = yes\n");
}

TEST(SettingsText, HandEditedLinesAreReadAndEveryBadLineIsSkipped) {
    struct Case {
        std::string text;
        Settings expected;
        // Only a fragment is given, so the test does not depend on the full wording of each
        // report.
        std::string problem;  // a part of the problem reported; empty: none
    };
    Settings muted;
    muted.muted = true;
    Settings windowed;
    windowed.fullscreen = false;
    Settings sized;
    sized.windowSize = WindowSize{1024, 768};
    // The cases show these rules. Spaces, tabs and CRLF around keys and values are trimmed. "on"
    // and "false" are accepted, but "YES" is not, so values are case-sensitive. A bad line leaves
    // its field at the default while good lines still apply. A repeated key takes its last value.
    // Only the first bad line is quoted, with a count of the rest. Control bytes in a quoted key
    // are escaped, and a long key is cut to 40 characters followed by "...".
    const std::vector<Case> cases = {
        {"", {}, ""},
        {"# only a comment\n\n   \n", {}, ""},
        {"  mute=on  \r\n", muted, ""},
        {"\tfullscreen\t=\tfalse", windowed, ""},
        {"window-size = 1024   768\n", sized, ""},
        {"fullscreen = no\nfullscreen = yes\n", {}, ""},  // the last one counts
        {"mute = yes please\n", {}, "line 1: a bad value for mute: \"yes please\""},
        {"mute = YES\n", {}, "a bad value for mute"},
        {"volume = 11\nmute = yes\n", muted, "line 1: an unknown key \"volume\""},
        {"mute\n", {}, "line 1: not \"key = value\": \"mute\""},
        {"# x\nwindow-size = 0 600\n", {}, "line 2: a bad value for window-size: \"0 600\""},
        {"window-size = 16385 600\n", {}, "a bad value for window-size"},
        {"window-size = 800\n", {}, "a bad value for window-size"},
        {"window-size = 800 600 1\n", {}, "a bad value for window-size"},
        {"window-size = 800x600\n", {}, "a bad value for window-size"},
        {"window-size = 99999999999999999999 600\n", {}, "a bad value for window-size"},
        {"window-size = -800 600\n", {}, "a bad value for window-size"},
        {"window-position = 0 32768\n", {}, "a bad value for window-position"},
        {"window-position = +5 5\n", {}, "a bad value for window-position"},
        {"a\nb\nmute = yes\nc\n", muted, "line 1: not \"key = value\": \"a\" (and 2 more lines"},
        {"\x1b[2J = 1\n", {}, "an unknown key \"\\x1b[2J\""},
        {std::string(300, 'k') + " = 1\n",
         {},
         "an unknown key \"" + std::string(40, 'k') + "...\""},
    };
    // Each parse starts from a default Settings, so the expected values are the defaults plus
    // whatever the good lines set.
    for (const Case& c : cases) {
        Settings read;
        const std::string problem = ParseSettings(c.text, read);
        EXPECT_EQ(read, c.expected) << c.text;
        if (c.problem.empty()) {
            EXPECT_EQ(problem, "") << c.text;
        } else {
            // The report must contain the expected fragment, fit on one line and contain no escape
            // byte, so it can be printed as it is.
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.text << " gave: " << problem;
            EXPECT_EQ(problem.find('\n'), std::string::npos) << "one line";
            EXPECT_EQ(problem.find('\x1b'), std::string::npos) << "printable";
        }
    }
}

// Gives each test its own fresh folder under the system temp directory. file_ is a settings path
// inside that folder that does not exist yet. TearDown removes the whole folder and ignores any
// error.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "beadsnake-settings-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so after the call pattern holds the name of the
        // folder it created.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ / "settings.conf";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    fs::path dir_;
    fs::path file_;
};

// Every file that cannot be used gives the defaults and one line of warning, at once: a pipe with
// no writer must not block (the test's time-out catches a hang).
TEST_F(SettingsFile, EachKindOfBadFileGivesTheDefaultsAndOneWarning) {
    // Each case builds something at the settings path. Loading it must then give the defaults, the
    // expected storable flag, and a warning that contains the fragment.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string warning;  // a part of it; empty: no warning
        bool storable;
    };
    const fs::path good = dir_ / "elsewhere.conf";
    WriteRaw(good, "fullscreen = no\n");
    // These are 512 pseudo-random bytes from a fixed seed. A NUL is forced at index 100 so the
    // content is sure to contain one.
    std::string binary(512, '\0');
    std::mt19937 rng(11);
    for (char& c : binary) {
        c = static_cast<char>(rng());
    }
    binary[100] = '\0';
    const std::vector<Case> cases = {
        {"missing", [](const fs::path&) {}, "", true},
        {"empty", [](const fs::path& f) { WriteRaw(f, ""); }, "is empty", true},
        {"binary", [&](const fs::path& f) { WriteRaw(f, binary); }, "is not text", true},
        {"not text, no NUL",
         [](const fs::path& f) { WriteRaw(f, std::string(64, '\xff') + "\n\x01\x02"); },
         "line 1: not \"key = value\"", true},
        {"huge", [](const fs::path& f) { WriteRaw(f, std::string(1 << 20, '#')); }, "is too large",
         true},
        {"just over the bound",
         [](const fs::path& f) {
             // A valid first line followed by kMaxSettingsBytes '#' bytes puts the file just past
             // the size bound, so its good line must be ignored as well.
             WriteRaw(f, "mute = yes\n" + std::string(kMaxSettingsBytes, '#'));
         },
         "is too large", true},
        {"a pipe", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
         "is not a regular file", false},
        {"a folder", [](const fs::path& f) { fs::create_directory(f); }, "is a folder", false},
        {"a link to a device", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
         "is not a regular file", false},
        {"a link to nothing", [&](const fs::path& f) { fs::create_symlink(dir_ / "none", f); }, "",
         true},
        {"unknown keys only", [](const fs::path& f) { WriteRaw(f, "colour = blue\nspeed = 3\n"); },
         "an unknown key \"colour\" (and 1 more", true},
        {"out-of-range sizes",
         [](const fs::path& f) {
             // Every line in this file is out of range, and the warning must quote the first one
             // by its line number.
             WriteRaw(f, "window-size = 0 0\nwindow-position = -99999 0\nwindow-size = 1 99999\n");
         },
         "line 1: a bad value for window-size", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // Clears the previous case's file, folder, pipe or link before the next one is made at the
        // same path.
        fs::remove_all(file_, ignored);
        c.make(file_);
        const LoadedSettings loaded = LoadSettings(file_);
        EXPECT_EQ(loaded.settings, Settings{});
        EXPECT_EQ(loaded.storable, c.storable);
        if (c.warning.empty()) {
            EXPECT_EQ(loaded.warning, "");
        } else {
            EXPECT_NE(loaded.warning.find(c.warning), std::string::npos) << loaded.warning;
            // The warning must name the file path, so the user knows which file was ignored.
            EXPECT_NE(loaded.warning.find(file_.string()), std::string::npos) << "names the file";
            EXPECT_EQ(loaded.warning.find('\n'), std::string::npos) << loaded.warning;
        }
    }
}

// A link to a settings file (kept with a user's other dotfiles, say) is read; storing replaces the
// link itself, so that a link planted in the folder can never steer the game's writes elsewhere.
TEST_F(SettingsFile, ALinkIsReadThroughButReplacedOnStore) {
    // Reading follows the link into target. Storing must then put a regular file at file_ and
    // leave target's text unchanged, and the stored values must load back from file_.
    const fs::path target = dir_ / "target.conf";
    WriteRaw(target, "fullscreen = no\n");
    fs::create_symlink(target, file_);
    const LoadedSettings loaded = LoadSettings(file_);
    EXPECT_EQ(loaded.warning, "");
    EXPECT_FALSE(loaded.settings.fullscreen);

    std::string error;
    ASSERT_TRUE(StoreSettings(file_, Windowed(900, 700, 5, 6, true), error)) << error;
    EXPECT_FALSE(fs::is_symlink(file_));
    EXPECT_EQ(ReadRaw(target), "fullscreen = no\n");
    EXPECT_EQ(LoadSettings(file_).settings, Windowed(900, 700, 5, 6, true));
}

TEST_F(SettingsFile, StoringMakesTheFolderAndFailsWithAReasonWhereItCannot) {
    // Two folder levels are missing here, and storing must create them.
    const fs::path nested = dir_ / "config" / "beadsnake" / "settings.conf";
    std::string error;
    ASSERT_TRUE(StoreSettings(nested, Windowed(800, 600, 1, 2, false), error)) << error;
    EXPECT_EQ(ReadRaw(nested), FormatSettings(Windowed(800, 600, 1, 2, false)));

    // With a folder at the destination path, storing fails and the error names that path.
    fs::create_directory(file_);
    EXPECT_FALSE(StoreSettings(file_, Settings{}, error));
    EXPECT_NE(error.find(file_.string()), std::string::npos) << error;
    // A plain file stands where a parent folder is needed, so creating the folder fails.
    WriteRaw(dir_ / "plain", "");
    EXPECT_FALSE(StoreSettings(dir_ / "plain" / "settings.conf", Settings{}, error));
    EXPECT_NE(error.find("cannot create the folder"), std::string::npos) << error;
    // The first entry of the nested folder must be the settings file itself, so no temporary file
    // is left from the stores.
    EXPECT_EQ(fs::directory_iterator(dir_ / "config" / "beadsnake")->path(), nested)
        << "no temporary file left";
}

// A writer keeps switching between two settings and is killed at random moments: the file must
// always read cleanly as one of them.
TEST_F(SettingsFile, AWriterKilledAtAnyMomentLeavesAWholeFile) {
    // There are 60 rounds. In each one a forked writer alternates between a (even n) and the
    // defaults b, and is killed within 3000 microseconds of its first successful store. A load
    // afterwards must give no warning and exactly one of the two settings. That holds only if each
    // store replaces the file whole.
    constexpr int kKills = 60;
    const Settings a = Windowed(1600, 1200, 100, 50, true);
    Settings b;
    std::mt19937 rng(5);
    for (int round = 0; round < kKills; ++round) {
        ASSERT_TRUE(KillWriterAtRandom(rng, 3000, [&](long n) {
            std::string ignored;
            return StoreSettings(file_, n % 2 == 0 ? a : b, ignored);
        }));
        const LoadedSettings loaded = LoadSettings(file_);
        ASSERT_EQ(loaded.warning, "") << "after kill " << round;
        // On failure the message shows the raw file text, so a torn or mixed file can be seen.
        ASSERT_TRUE(loaded.settings == a || loaded.settings == b) << ReadRaw(file_);
    }
}

}  // namespace
