// Where the game finds its data and keeps its record and log.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct GameFiles {
    std::filesystem::path dataDir;                // the folder the data is read from
    std::vector<std::filesystem::path> searched;  // the folders looked at for data, in order
    bool installed = false;                       // the data came from a share/ folder
    std::filesystem::path highScore;
    std::filesystem::path log;
    std::filesystem::path settings;
};

// Data: the folder given on the command line (and then only that one), else <exe dir>/data (the
// build tree), else <exe dir>/../share/beadsnake/data (an installed game). An installed game keeps
// its record and log in $XDG_STATE_HOME/beadsnake (default ~/.local/state/beadsnake); otherwise
// both live in the working directory. Its settings go to $XDG_CONFIG_HOME/beadsnake (default
// ~/.config/beadsnake) when installed, else to the working directory too. Only looks: nothing is
// created, so that --help and
// --version leave no trace.
GameFiles LocateGameFiles(const std::optional<std::filesystem::path>& dataDirOption,
                          const std::filesystem::path& exeDir);
GameFiles LocateGameFiles(const std::optional<std::filesystem::path>& dataDirOption);

// Creates the folder that will hold the record and the log, when it does not exist yet. A failure
// is left for opening the log and storing the record to report.
void CreateStateFolder(const GameFiles& files);

// The folder that holds the running executable.
std::filesystem::path ExecutableDir();

// A data file that cannot be used: names the file, its folder, why, and the folders searched.
// Paths are made printable.
std::string DataFileMessage(const GameFiles& files, const std::string& name,
                            const std::string& reason);
