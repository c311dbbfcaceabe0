// Crash-safe replacement of the game's small files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/regular_file.h"

// Temporary files are named "." + file name + kTempFileMarker + a unique suffix, next to the file.
// One is left behind only if the process dies between creating and renaming it.
inline constexpr std::string_view kTempFileMarker = ".tmp.";

// "what path: the system's reason", the path made printable.
std::string FileErrorReason(std::string_view what, const std::filesystem::path& path, int err);

// Replaces `file` with `bytes`. The new content goes to a temporary file in the same folder, is
// flushed to disk and then renamed over the old file, so a crash, a full disk or a power cut
// leaves either the old or the new content, never a truncated one. On failure returns false with
// a one-line reason in `error`; the old file is untouched and the temporary file removed. The one
// exception: if the new file is in place but its folder cannot be flushed, false is returned with
// a reason that says so, naming the file as `what` ("the record"). A symbolic link named `file`
// is replaced, not followed.
bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                           std::string_view what, std::string& error);

// Removes the temporary files that writers of `file` left behind when they died mid-store: those
// named as ReplaceFileAtomically names them, whose process no longer exists. Those of a living
// writer, and any other name, are left alone.
void RemoveOrphanedTemporaries(const std::filesystem::path& file);
