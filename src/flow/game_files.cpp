#include "flow/game_files.h"

#include <cstdlib>
#include <system_error>

#include "core/file_names.h"
#include "platform/regular_file.h"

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

GameFiles LocateGameFiles(const std::optional<fs::path>& dataDirOption, const fs::path& exeDir) {
    GameFiles files;
    const fs::path shared = (exeDir / ".." / "share" / "beadsnake" / "data").lexically_normal();
    std::error_code ec;
    if (dataDirOption) {
        files.dataDir = *dataDirOption;
        files.searched = {files.dataDir};
    } else {
        // The build tree's folder first; the installed one is looked at only when it is absent.
        files.dataDir = exeDir / "data";
        files.searched = {files.dataDir};
        if (!fs::is_directory(files.dataDir, ec)) {
            files.searched.push_back(shared);
            if (fs::is_directory(shared, ec)) {
                files.dataDir = shared;
                files.installed = true;
            }
        }
    }

    const fs::path state = files.installed ? StateDir() : fs::path();
    if (!state.empty()) {
        files.highScore = state / filename::kRecord;
        files.log = state / filename::kLog;
    } else {
        files.highScore = filename::kRecord;
        files.log = filename::kLog;
    }
    return files;
}

GameFiles LocateGameFiles(const std::optional<fs::path>& dataDirOption) {
    return LocateGameFiles(dataDirOption, ExecutableDir());
}

void CreateStateFolder(const GameFiles& files) {
    const fs::path folder = files.highScore.parent_path();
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
    for (const fs::path& dir : files.searched) {
        message += ' ';
        message += PrintablePath(dir);
    }
    message += ')';
    return message;
}
