// Where the game finds its data and keeps its record and log.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct GameFiles {
    std::filesystem::path dataDir;                // the folder the data is read from
    std::vector<std::filesystem::path> searched;  // every folder considered, in order
    bool installed = false;                       // the data came from a share/ folder
    std::filesystem::path highScore;
    std::filesystem::path log;
};

// Data: the folder given on the command line, else <exe dir>/data (the build tree), else
// <exe dir>/../share/beadsnake/data (an installed game). An installed game keeps its record and
// log in $XDG_STATE_HOME/beadsnake (default ~/.local/state/beadsnake); otherwise both live in the
// working directory.
GameFiles LocateGameFiles(const std::optional<std::filesystem::path>& dataDirOption);

// The folder that holds the running executable.
std::filesystem::path ExecutableDir();

// "bg.png" was not found: names the file and every folder searched.
std::string MissingFileMessage(const GameFiles& files, const std::string& name);
