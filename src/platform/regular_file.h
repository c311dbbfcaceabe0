// Opening the game's own files safely: without blocking, and only when they are regular files.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// Why a file could not be used. A named pipe or a device in a data file's place would block a
// plain open() or read() for ever, so anything but a regular file is refused before reading.
enum class FileStatus {
    kOk,
    kMissing,     // nothing by that name (ENOENT, or a link that leads nowhere)
    kFolder,      // a folder where a file was expected
    kNotRegular,  // a pipe, device or socket
    kTooLarge,    // more bytes than the caller accepts
    kUnreadable,  // exists but cannot be opened or read: permissions, I/O error, ...
};

struct FileProblem {
    FileStatus status = FileStatus::kOk;
    int err = 0;  // the errno behind kUnreadable, 0 otherwise

    bool ok() const { return status == FileStatus::kOk; }
    // "does not exist", "is a folder", "is not a regular file", "Permission denied", ...
    std::string Describe() const;
};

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

// Opens `path` read-only without blocking (O_NONBLOCK, O_NOCTTY, close-on-exec) and checks with
// fstat that it is a regular file. On success `fd` holds the open descriptor, which the caller
// closes; otherwise `fd` is -1.
FileProblem OpenRegularFile(const std::filesystem::path& path, int& fd);

// Reads a whole regular file of at most maxBytes bytes. Fails with kTooLarge, before reading,
// when the file is longer.
FileProblem ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                            std::string& bytes);

// Reads the start of a regular file of any length: at most maxBytes + 1 bytes, so that the caller
// can tell a file that ends within maxBytes from a longer one.
FileProblem ReadRegularFileStart(const std::filesystem::path& path, std::size_t maxBytes,
                                 std::string& bytes);

// Checks only: opens, checks and closes again. For files that a library opens by name itself.
FileProblem CheckRegularFile(const std::filesystem::path& path);

// Text as it may be printed: control characters, DEL and backslash become C-style escapes
// ("\n", "\x1b", "\\"), so a hostile file name cannot forge lines or drive the terminal.
std::string PrintableText(std::string_view text);
inline std::string PrintablePath(const std::filesystem::path& path) {
    return PrintableText(path.native());
}
