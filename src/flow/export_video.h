// A watched game made into a video: every world tick's frame as watching shows it, then the
// game-over screen, with the game's music and effects, into a WebM file.
#pragma once

#include <filesystem>

#include "flow/game.h"

// Exports the game in options.replay to `output`. 0 when the video is in place; 1 when it could not
// be made or was cancelled (the reason on stderr, nothing left at `output`); 2 when the replay
// cannot be read.
int RunExport(const GameOptions& options, const std::filesystem::path& output);
