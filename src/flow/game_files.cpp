#include "flow/game_files.h"

#include <cstdlib>
#include <system_error>

#include "core/file_names.h"

namespace fs = std::filesystem;

fs::path ExecutableDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path(ec) : exe.parent_path();
}

namespace {

fs::path StateDir() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && *state == '/') {
        return fs::path(state) / "beadsnake";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home == '/') {
        return fs::path(home) / ".local" / "state" / "beadsnake";
    }
    return {};
}

}  // namespace

GameFiles LocateGameFiles(const std::optional<fs::path>& dataDirOption) {
    GameFiles files;
    const fs::path exeDir = ExecutableDir();
    if (dataDirOption) {
        files.searched.push_back(*dataDirOption);
    }
    files.searched.push_back(exeDir / "data");
    const fs::path shared = (exeDir / ".." / "share" / "beadsnake" / "data").lexically_normal();
    files.searched.push_back(shared);

    std::error_code ec;
    if (dataDirOption) {
        files.dataDir = *dataDirOption;
    } else if (fs::is_directory(exeDir / "data", ec)) {
        files.dataDir = exeDir / "data";
    } else if (fs::is_directory(shared, ec)) {
        files.dataDir = shared;
        files.installed = true;
    } else {
        files.dataDir = exeDir / "data";
    }

    const fs::path state = files.installed ? StateDir() : fs::path();
    if (!state.empty()) {
        fs::create_directories(state, ec);
        files.highScore = state / filename::kRecord;
        files.log = state / filename::kLog;
    } else {
        files.highScore = filename::kRecord;
        files.log = filename::kLog;
    }
    return files;
}

std::string MissingFileMessage(const GameFiles& files, const std::string& name) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + string at -O2.
    std::string message = "data file ";
    message += name;
    message += " is missing or unreadable in ";
    message += files.dataDir.string();
    message += " (folders searched:";
    for (const fs::path& dir : files.searched) {
        message += ' ';
        message += dir.string();
    }
    message += ')';
    return message;
}
