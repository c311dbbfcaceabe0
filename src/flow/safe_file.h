// File helpers shared by the game's small files: an owning descriptor and crash-safe replacement.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

// Temporary files are named "." + file name + kTempFileMarker + a unique suffix, next to the file.
// One is left behind only if the process dies between creating and renaming it.
inline constexpr std::string_view kTempFileMarker = ".tmp.";

// Closes on every path out of a scope; close errors that matter are checked explicitly before.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Gives the descriptor up, or takes another one (closing its own).
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports the result; on Linux the descriptor is gone even when this fails.
    int CloseNow() {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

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
