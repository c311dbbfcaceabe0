// Program entry: the command line, signals, then the game.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/version.h"
#include "flow/game.h"
#include "flow/game_files.h"
#include "flow/options.h"
#include "flow/replay.h"
#include "platform/regular_file.h"
#include "platform/screen.h"

namespace {

// Printed to stdout by --help and, after the one-line reason, to stderr for any command-line
// error.
const char* const kUsage =
    "Usage: beadsnake [OPTION]...\n"
    "Steer a snake of coloured balls: eat balls to grow, chain runs of one colour,\n"
    "catch power-ups, never leave the screen.\n"
    "\n"
    "  --fullscreen     play full screen this time (at first the game does)\n"
    "  --windowed       play in an 800 x 600 window this time\n"
    "  --data-dir DIR   read the game data from DIR (also --data-dir=DIR)\n"
    "  --mute           no music or sound effects this time\n"
    "  --symbols        draw a shape on every ball by its colour (colour-blind aid)\n"
    "  --replay FILE    watch a recorded game (every game is kept as last.replay,\n"
    "                   a record-setting one also as best.replay, beside the record)\n"
    "  --replay FILE --verify\n"
    "                   play a replay without a window and check its score, length\n"
    "                   and ticks: exit 0 when they match, 1 when not, 2 if unreadable\n"
    "  --help           show this help and where the game keeps its files\n"
    "  --version        show the version\n"
    "\n"
    "Keys: Left/Right steer, P pause, Escape end the game, Enter start,\n"
    "      F11 or Alt+Enter switch full screen, M mute; both are kept for the\n"
    "      next run in the settings file.\n"
    "Gamepad: left stick or d-pad steer, A start, Start pause, Back as Escape.\n"
    "Power-ups: lightning bolt faster, snail slower, scissors cut five balls off\n"
    "      the tail when it has ten or more.\n";

// Only calls screen::RequestClose, so the signal ends nothing by itself; closing is left to
// whatever acts on that request.
void OnSignal(int) {
    screen::RequestClose();
}

void PrintHelp(const GameOptions& options) {
    std::fputs(kUsage, stdout);
    // The folders are found from the --data-dir choice, so the paths shown follow the other
    // options on the same line.
    const GameFiles files = LocateGameFiles(options.dataDir);
    std::error_code ec;
    // One error_code serves all three absolute calls; on a failure absolute returns an empty path
    // instead of throwing.
    std::printf("\nData folder: %s\nBest score: %s\nLog: %s\nSettings: %s\n",
                PrintablePath(files.dataDir).c_str(),
                PrintablePath(std::filesystem::absolute(files.highScore, ec)).c_str(),
                PrintablePath(std::filesystem::absolute(files.log, ec)).c_str(),
                PrintablePath(std::filesystem::absolute(files.settings, ec)).c_str());
}

// Output that cannot be written (a full disk, a closed pipe) must not end in success.
int FinishOutput(const char* what) {
    // fflush forces buffered text out so a write error shows now; ferror also catches one from an
    // earlier write.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "beadsnake: cannot write the %s: %s\n", what, std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // argv[0], the program name, is left out.
    const CommandLine line = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!line.error.empty()) {
        std::fprintf(stderr, "beadsnake: %s\n%s", line.error.c_str(), kUsage);
        return 2;
    }
    // Options are read in full first, so that --help reports the folders they choose.
    if (line.help) {
        PrintHelp(line.options);
        // Help wins over version, and both win over verify and play, whatever else the line holds.
        return FinishOutput("help");
    }
    if (line.version) {
        std::printf("beadsnake %s\n", kGameVersion);
        return FinishOutput("version");
    }
    // Checking a replay needs neither the window nor the data.
    if (line.verify) {
        // The dereference holds because ParseOptions refuses --verify without a replay; this path
        // returns before any signal handler is installed.
        return RunReplayVerify(*line.options.replay, stdout);
    }
    // A closed terminal or a logout (SIGHUP) and SIGQUIT end the game as SIGTERM does.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        // std::signal replaces the default action of each signal, which would end the process at
        // once, with OnSignal.
        std::signal(signal, OnSignal);
    }
    // RunGame's result is the exit status.
    return RunGame(line.options);
}
