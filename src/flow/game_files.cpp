/*
 * Works out where the game reads its data and keeps its record, log and settings, and words the
 * error for a bad data file. LocateGameFiles picks the data folder first; whether it was the
 * installed share/ one then decides if state and settings go under XDG folders or the working
 * directory. CreateStateFolder later makes the record's folder, and DataFileMessage reuses the
 * searched list.
 */
#include "flow/game_files.h"

#include <cstdlib>
#include <system_error>

#include "core/file_names.h"
#include "platform/regular_file.h"

namespace fs = std::filesystem;

fs::path ExecutableDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // If /proc/self/exe cannot be read, the working directory stands in; if that also fails, the
    // error_code overload returns an empty path.
    return ec ? fs::current_path(ec) : exe.parent_path();
}

namespace {

// The game's folder under an XDG base directory: $variable, or $HOME/fallback when it is unset.
// Relative paths are not valid there, so they count as unset.
fs::path XdgDir(const char* variable, const fs::path& fallback) {
    const char* base = std::getenv(variable);
    if (base != nullptr && *base == '/') {
        return fs::path(base) / "beadsnake";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home == '/') {
        return fs::path(home) / fallback / "beadsnake";
    }
    // An empty path tells the caller to fall back to bare file names in the working directory.
    return {};
}

}  // namespace

GameFiles LocateGameFiles(const std::optional<fs::path>& dataDirOption, const fs::path& exeDir) {
    GameFiles files;
    // For example, an exeDir of /opt/game/bin normalises to /opt/game/share/beadsnake/data.
    const fs::path shared = (exeDir / ".." / "share" / "beadsnake" / "data").lexically_normal();
    std::error_code ec;
    if (dataDirOption) {
        files.dataDir = *dataDirOption;
        files.searched = {files.dataDir};
    } else {
        // The build tree's folder first; the installed one is looked at only when it is absent.
        files.dataDir = exeDir / "data";
        files.searched = {files.dataDir};
        // With the error_code overload, a stat failure reads as "not a directory", so the search
        // moves on.
        if (!fs::is_directory(files.dataDir, ec)) {
            files.searched.push_back(shared);
            if (fs::is_directory(shared, ec)) {
                files.dataDir = shared;
                files.installed = true;
            }
        }
    }

    const fs::path state = files.installed ? XdgDir("XDG_STATE_HOME", ".local/state") : fs::path();
    if (!state.empty()) {
        files.highScore = state / filename::kRecord;
        files.log = state / filename::kLog;
    } else {
        files.highScore = filename::kRecord;
        files.log = filename::kLog;
    }
    const fs::path config = files.installed ? XdgDir("XDG_CONFIG_HOME", ".config") : fs::path();
    files.settings = config.empty() ? fs::path(filename::kSettings) : config / filename::kSettings;
    return files;
}

GameFiles LocateGameFiles(const std::optional<fs::path>& dataDirOption) {
    return LocateGameFiles(dataDirOption, ExecutableDir());
}

void CreateStateFolder(const GameFiles& files) {
    const fs::path folder = files.highScore.parent_path();
    // A bare file name has an empty parent, so nothing is created when the record lives in the
    // working directory.
    if (!folder.empty()) {
        std::error_code ignored;
        fs::create_directories(folder, ignored);
    }
}

std::string DataFileMessage(const GameFiles& files, const std::string& name,
                            const std::string& reason) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + string at -O2.
    std::string message = "data file ";
    message += PrintableText(name);
    message += " in ";
    message += PrintablePath(files.dataDir);
    message += ": ";
    message += reason;
    message += " (folders searched:";
    // Each folder is preceded by a space, giving "(folders searched: a b)".
    for (const fs::path& dir : files.searched) {
        message += ' ';
        message += PrintablePath(dir);
    }
    message += ')';
    return message;
}
