// Replay files: read within a bound from a regular file, stored crash-safely.
#include "flow/replay_file.h"

#include <cerrno>
#include <cstring>

#include "flow/safe_file.h"
#include "platform/regular_file.h"

// Each status handled here gets its own one-line reason; only kOk goes on to the parse.
bool ReadReplay(const std::filesystem::path& file, Replay& replay, std::string& error) {
    std::string text;
    const FileProblem problem = ReadRegularFile(file, kMaxReplayBytes, text);
    switch (problem.status) {
        case FileStatus::kOk:
            break;
        case FileStatus::kMissing:
            // The missing case uses ENOENT's message, so it reads like any failed open.
            error = "cannot open " + PrintablePath(file) + ": " + std::strerror(ENOENT);
            return false;
        case FileStatus::kFolder:
        case FileStatus::kNotRegular:
            error = PrintablePath(file) + " is not a regular file";
            return false;
        case FileStatus::kTooLarge:
            error = PrintablePath(file) + " is larger than " +
                    std::to_string(kMaxReplayBytes >> 20) + " MiB, more than any replay";
            return false;
        case FileStatus::kUnreadable:
            error = "cannot read " + PrintablePath(file) + ": " + problem.Describe();
            return false;
    }
    std::string reason;
    if (!ParseReplay(text, replay, reason)) {
        error = PrintablePath(file) + ": " + reason;
        return false;
    }
    return true;
}

bool StoreReplay(const std::filesystem::path& file, const Replay& replay, std::string& error) {
    // Refused before anything on disk changes; FormatReplay needs at most kMaxReplayTicks ticks.
    if (replay.TickCount() > kMaxReplayTicks) {
        error = "the game ran longer than the four hours a replay may hold";
        return false;
    }
    // Runs on every store, whether or not the replace below succeeds.
    RemoveOrphanedTemporaries(file);
    return ReplaceFileAtomically(file, FormatReplay(replay), "the replay", error);
}
