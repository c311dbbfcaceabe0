// Program entry: the command line, signals, then the game.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "flow/game.h"
#include "flow/game_files.h"
#include "platform/screen.h"

namespace {

const char* const kUsage =
    "Usage: beadsnake [OPTION]...\n"
    "Steer a snake of coloured balls: eat balls to grow, chain runs of one colour,\n"
    "catch power-ups, never leave the screen.\n"
    "\n"
    "  --fullscreen     play full screen (the default)\n"
    "  --windowed       play in an 800 x 600 window\n"
    "  --data-dir DIR   read the game data from DIR\n"
    "  --mute           no music or sound effects\n"
    "  --symbols        draw a shape on every ball by its colour (colour-blind aid)\n"
    "  --help           show this help and where the game keeps its files\n"
    "  --version        show the version\n"
    "\n"
    "Keys: Left/Right steer, P pause, Escape end the game, Enter start,\n"
    "      F11 or Alt+Enter switch full screen, M mute.\n"
    "Gamepad: left stick or d-pad steer, A start, Start pause, Back as Escape.\n"
    "Power-ups: lightning bolt faster, snail slower, scissors cut five balls off\n"
    "      the tail when it has ten or more.\n";

void OnSignal(int) {
    screen::RequestClose();
}

void PrintHelp(const GameOptions& options) {
    std::fputs(kUsage, stdout);
    const GameFiles files = LocateGameFiles(options.dataDir);
    std::printf("\nData folder: %s\nBest score: %s\nLog: %s\n", files.dataDir.c_str(),
                std::filesystem::absolute(files.highScore).c_str(),
                std::filesystem::absolute(files.log).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    GameOptions options;
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == "--windowed") {
            options.fullscreen = false;
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--mute") {
            options.mute = true;
        } else if (arg == "--symbols") {
            options.symbols = true;
        } else if (arg == "--data-dir" && i + 1 < argc) {
            options.dataDir = std::filesystem::path(argv[++i]);
        } else {
            std::fprintf(stderr, "beadsnake: unknown option '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    // Options are read in full first, so that --help reports the folders they choose.
    if (help) {
        PrintHelp(options);
        return 0;
    }
    if (version) {
        std::printf("beadsnake %s\n", BEADSNAKE_VERSION);
        return 0;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    return RunGame(options);
}
