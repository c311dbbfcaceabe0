// The game's log file: one message a line, errors prefixed "ERROR: ", restarted each run.
#pragma once

#include <filesystem>
#include <string_view>

namespace gamelog {

// Starts a fresh log at the given path; until then messages go to stderr only.
void Open(const std::filesystem::path& file);
void Close();
void Info(std::string_view message);
// Also printed on stderr, so that a player starting the game from a terminal sees it.
void Error(std::string_view message);
void Warning(std::string_view message);

}  // namespace gamelog
