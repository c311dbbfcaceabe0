// Replay files: read within a bound from a regular file, stored crash-safely.
#pragma once

#include <filesystem>
#include <string>

#include "flow/replay_format.h"

// Reads at most kMaxReplayBytes from a regular file and parses them; a reason in `error` on
// failure.
bool ReadReplay(const std::filesystem::path& file, Replay& replay, std::string& error);
// Replaces `file` with the replay's text, crash-safely, as the best-score record is; removes on the
// way the temporary files of writers that died while storing it.
bool StoreReplay(const std::filesystem::path& file, const Replay& replay, std::string& error);
