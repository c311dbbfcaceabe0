/*
 * Opens and reads files within bounds, so that a name standing for a folder, pipe, socket or
 * device never blocks or yields unbounded data. OpenRegularFile opens without blocking and checks
 * the type of the descriptor it got, so the check and the read concern the same file.
 * ReadRegularFile, ReadRegularFileStart and CheckRegularFile build on it, the two readers through
 * the single loop ReadAtMost. Failures come back as a FileProblem, which Describe turns into a
 * short reason. PrintableText escapes text for messages.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

std::string FileProblem::Describe() const {
    switch (status) {
        case FileStatus::kOk:
            return "no problem";
        case FileStatus::kMissing:
            return "does not exist";
        case FileStatus::kFolder:
            return "is a folder, not a file";
        case FileStatus::kNotRegular:
            return "is not a regular file";
        case FileStatus::kTooLarge:
            return "is too large";
        case FileStatus::kUnreadable:
            break;
    }
    // kUnreadable reports the saved errno, as strerror words it.
    return std::strerror(err);
}

FileProblem OpenRegularFile(const std::filesystem::path& path, int& fd) {
    // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) {
            return {FileStatus::kMissing, 0};
        }
        // A pipe with no writer opens fine; ENXIO is what a socket or an absent device gives.
        if (err == ENXIO || err == ENODEV) {
            return {FileStatus::kNotRegular, 0};
        }
        // Any other errno is kept for Describe.
        return {FileStatus::kUnreadable, err};
    }
    struct stat info {};
    FileProblem problem;
    // The type is checked on the open descriptor, not on the name, so a file swapped in after the
    // open cannot pass the check.
    if (::fstat(fd, &info) != 0) {
        problem = {FileStatus::kUnreadable, errno};
    } else if (S_ISDIR(info.st_mode)) {
        problem = {FileStatus::kFolder, 0};
    } else if (!S_ISREG(info.st_mode)) {
        problem = {FileStatus::kNotRegular, 0};
    }
    // On failure the caller gets fd -1 and nothing to close.
    if (!problem.ok()) {
        ::close(fd);
        fd = -1;
    }
    return problem;
}

namespace {

// The one bounded read loop: reads until the end of the file or `limit` bytes, whichever comes
// first. `sizeHint` is only a first guess at the size: a file may grow while it is read.
FileProblem ReadAtMost(int fd, std::size_t limit, std::size_t sizeHint, std::string& bytes) {
    // The buffer grows as size × 2 + 4096, up to limit. With a hint of 1, it holds 1 byte, then
    // 4098, then 12292. The loop never asks for more than limit bytes.
    bytes.resize(std::min(limit, sizeHint));
    std::size_t size = 0;
    FileProblem problem;
    while (size < limit) {
        if (size == bytes.size()) {
            bytes.resize(std::min(limit, size * 2 + 4096));
        }
        const ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - size);
        // An interrupted read is retried.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            problem = {FileStatus::kUnreadable, errno};
            break;
        }
        // A read of 0 bytes is the end of the file.
        if (n == 0) {
            break;
        }
        size += static_cast<std::size_t>(n);
    }
    // After an error the result is empty, never a partial read.
    bytes.resize(problem.ok() ? size : 0);
    return problem;
}

}  // namespace

FileProblem ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                            std::string& bytes) {
    bytes.clear();
    int rawFd = -1;
    FileProblem problem = OpenRegularFile(path, rawFd);
    const FileDescriptor fd(rawFd);
    if (!problem.ok()) {
        return problem;
    }
    struct stat info {};
    // A file whose stat size is already beyond the bound is refused unread. If fstat fails, the
    // bounded read still applies.
    if (::fstat(fd.get(), &info) == 0 && static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        return {FileStatus::kTooLarge, 0};
    }
    // One byte beyond the bound is asked for, to tell "exactly maxBytes" from "longer".
    problem = ReadAtMost(fd.get(), maxBytes + 1, static_cast<std::size_t>(info.st_size) + 1, bytes);
    // This catches a file that grew while it was read. With maxBytes 10, an 11th byte read here
    // makes the result kTooLarge.
    if (problem.ok() && bytes.size() > maxBytes) {
        bytes.clear();
        return {FileStatus::kTooLarge, 0};
    }
    return problem;
}

FileProblem ReadRegularFileStart(const std::filesystem::path& path, std::size_t maxBytes,
                                 std::string& bytes) {
    bytes.clear();
    int rawFd = -1;
    const FileProblem problem = OpenRegularFile(path, rawFd);
    const FileDescriptor fd(rawFd);
    if (!problem.ok()) {
        return problem;
    }
    // Yields at most maxBytes + 1 bytes and never kTooLarge, so a caller knows the file goes on
    // when it gets maxBytes + 1 bytes.
    return ReadAtMost(fd.get(), maxBytes + 1, maxBytes + 1, bytes);
}

// Checks only that the name opens as a regular file. The descriptor is closed at once.
FileProblem CheckRegularFile(const std::filesystem::path& path) {
    int fd = -1;
    const FileProblem problem = OpenRegularFile(path, fd);
    if (fd >= 0) {
        ::close(fd);
    }
    return problem;
}

// Backslash is doubled, \n, \t and \r get their usual escapes, and other control bytes and DEL
// become \xHH (0x1b gives "\x1b"). Bytes from 0x80 up pass unchanged.
std::string PrintableText(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\r':
                out += "\\r";
                continue;
            default:
                break;
        }
        if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        } else {
            out += ch;
        }
    }
    return out;
}
