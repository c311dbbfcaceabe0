/*
 * Runs the asset generator binary through the shell and checks what it writes and how it exits.
 * Two runs into separate scratch folders must yield exactly the expected data and icon files,
 * byte-identical to each other and to the copies the build placed beside the game. A missing
 * argument or an unmakeable data folder must give a nonzero exit, and the built data folder must
 * hold the HUD font and its licence. ScratchDir gives each test a temporary folder, and
 * RunGenerator turns the shell status into an exit code.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>

#include "core/file_names.h"
#include "generated_files.h"

namespace {

using assetgen_test::kDataDir;
using assetgen_test::kIconDir;
using assetgen_test::ReadBytes;
namespace fs = std::filesystem;

// Every file the game opens from data/ that the generator makes (the font is copied): the game's
// own list, so the generator can neither miss a file the game reads nor leave stray ones.
const std::set<std::string> kDataFiles = [] {
    // Turned into a set so that comparing it with a directory listing ignores order.
    const auto names = filename::GeneratedDataFiles();
    return std::set<std::string>(names.begin(), names.end());
}();
const std::set<std::string> kIconFiles = {"beadsnake-48.png", "beadsnake-64.png",
                                          "beadsnake-128.png", "beadsnake-256.png"};

// A fresh folder under the system's temporary directory, removed again at the end.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "assetgen-test-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, hence the mutable string; on failure path_ stays
        // empty, which each test asserts against before using it.
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchDir() {
        if (!path_.empty()) {
            std::error_code ignored;
            // The error_code overload keeps a failed removal from throwing out of the destructor.
            fs::remove_all(path_, ignored);
        }
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

int RunGenerator(const fs::path& dataDir, const fs::path& iconDir) {
    const std::string command = std::string("'") + ASSETGEN_BINARY + "' '" + dataDir.string() +
                                "' '" + iconDir.string() + "'";
    const int status = std::system(command.c_str());
    // A child killed by a signal maps to -1, which can never match the expected 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(AssetGenerator, TwoRunsWriteByteIdenticalFilesMatchingTheBuiltData) {
    ScratchDir first, second;
    ASSERT_FALSE(first.Path().empty());
    ASSERT_FALSE(second.Path().empty());
    ASSERT_EQ(RunGenerator(first.Path() / "data", first.Path() / "icons"), 0);
    ASSERT_EQ(RunGenerator(second.Path() / "data", second.Path() / "icons"), 0);

    // Exactly the expected files, with no leftovers from writing them.
    EXPECT_EQ(Listing(first.Path() / "data"), kDataFiles);
    EXPECT_EQ(Listing(first.Path() / "icons"), kIconFiles);

    // Each file must be non-empty, equal across the two runs and equal to the built copy; a
    // mismatch names the file.
    for (const auto& [folder, builtDir, names] :
         {std::tuple{"data", kDataDir, kDataFiles}, std::tuple{"icons", kIconDir, kIconFiles}}) {
        for (const std::string& name : names) {
            const auto bytes = ReadBytes(first.Path() / folder / name);
            EXPECT_FALSE(bytes.empty()) << name;
            EXPECT_TRUE(bytes == ReadBytes(second.Path() / folder / name))
                << name << " differs between two runs";
            EXPECT_TRUE(bytes == ReadBytes(builtDir / name))
                << name << " differs from the copy the build placed beside the game";
        }
    }
}

TEST(AssetGenerator, RefusesToRunWithoutBothOutputFolders) {
    // A single argument where two folders are needed; any nonzero exit passes, and the output is
    // discarded.
    const std::string command = std::string("'") + ASSETGEN_BINARY + "' only-one >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
}

TEST(AssetGenerator, ReportsFailureWhenTheDataFolderCannotBeMade) {
    ScratchDir scratch;
    ASSERT_FALSE(scratch.Path().empty());
    // A plain file where the data folder should go.
    const fs::path blocker = scratch.Path() / "data";
    { std::ofstream(blocker) << "not a folder"; }
    const std::string command = std::string("'") + ASSETGEN_BINARY + "' '" + blocker.string() +
                                "' '" + (scratch.Path() / "icons").string() + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(BuiltData, HoldsTheHudFontAndItsLicenceBesideIt) {
    const auto font = ReadBytes(kDataDir / "lsansdi.ttf");
    EXPECT_FALSE(font.empty());
    // The built font must be a byte copy of the font the build was given.
    EXPECT_TRUE(font == ReadBytes(ASSETGEN_HUD_FONT));
    const auto licence = ReadBytes(kDataDir / "lsansdi.ttf.LICENSE");
    const std::string text(licence.begin(), licence.end());
    // The licence is checked only for the font family's name appearing somewhere in its text.
    EXPECT_NE(text.find("DejaVu"), std::string::npos);
}

}  // namespace
