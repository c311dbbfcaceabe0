// Replay files: read within a bound from a regular file, stored crash-safely.
#include "flow/replay_file.h"

#include <cerrno>
#include <cstring>

#include "flow/safe_file.h"
#include "platform/regular_file.h"

bool ReadReplay(const std::filesystem::path& file, Replay& replay, std::string& error) {
    std::string text;
    const FileProblem problem = ReadRegularFile(file, kMaxReplayBytes, text);
    switch (problem.status) {
        case FileStatus::kOk:
            break;
        case FileStatus::kMissing:
            error = "cannot open " + file.string() + ": " + std::strerror(ENOENT);
            return false;
        case FileStatus::kFolder:
        case FileStatus::kNotRegular:
            error = file.string() + " is not a regular file";
            return false;
        case FileStatus::kTooLarge:
            error = file.string() + " is larger than " + std::to_string(kMaxReplayBytes >> 20) +
                    " MiB, more than any replay";
            return false;
        case FileStatus::kUnreadable:
            error = "cannot read " + file.string() + ": " + problem.Describe();
            return false;
    }
    std::string reason;
    if (!ParseReplay(text, replay, reason)) {
        error = file.string() + ": " + reason;
        return false;
    }
    return true;
}

bool StoreReplay(const std::filesystem::path& file, const Replay& replay, std::string& error) {
    if (replay.TickCount() > kMaxReplayTicks) {
        error = "the game ran longer than the four hours a replay may hold";
        return false;
    }
    return ReplaceFileAtomically(file, FormatReplay(replay), "the replay", error);
}
