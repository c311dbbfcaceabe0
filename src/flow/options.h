// The command line, read into the game's options.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "flow/game.h"

struct CommandLine {
    GameOptions options;
    bool help = false;
    bool version = false;
    // Check the replay in options.replay instead of playing.
    bool verify = false;
    // Make the replay in options.replay into this video instead of playing.
    std::optional<std::filesystem::path> exportTo;
    // Not empty when the command line is wrong: one line saying what is wrong, with any argument
    // already made printable.
    std::string error;
};

// Reads the arguments after the program name. "--data-dir DIR" and "--data-dir=DIR" are the same,
// and so for --replay and --export; a lone FILE is --replay FILE (a file manager opening a replay);
// every option is read, so that --help can report the folders the other options choose.
CommandLine ParseOptions(const std::vector<std::string>& args);
