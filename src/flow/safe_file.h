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

// A large file written in pieces beside its final place and moved there only once it is whole, as
// ReplaceFileAtomically does with bytes in memory: a cancelled or failed writer leaves nothing.
class StagedFile {
public:
    StagedFile() = default;
    // Removes the file being written unless it was committed.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Creates the temporary file beside `file`; false with a one-line reason.
    bool Create(const std::filesystem::path& file, std::string& error);
    // Where to write; -1 before Create.
    int Descriptor() const { return out_.get(); }
    // Flushes, closes and renames the file into place; false with a reason (the temporary file is
    // then gone, and `file` as it was, but for a folder that could not be flushed: see
    // ReplaceFileAtomically).
    bool Commit(std::string_view what, std::string& error);

private:
    std::filesystem::path file_;
    std::filesystem::path temp_;
    FileDescriptor out_{-1};
};
