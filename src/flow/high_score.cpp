// The best-score record file: bounded reading and crash-safe replacement.
#include "flow/high_score.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

namespace {

bool IsStreamSpace(char c) {
    // The white space of the "C" locale, which is what formatted extraction skips.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

struct ParsedNumber {
    std::optional<std::int32_t> value;  // empty when the extraction failed
    std::size_t end = 0;                // index just past the last character the number used
};

ParsedNumber ParseLeadingInt(std::string_view text) {
    ParsedNumber result;
    std::size_t i = 0;
    while (i < text.size() && IsStreamSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t firstDigit = i;
    // The magnitude is kept in 64 bits and clamped just above the 32-bit range, so any number of
    // digits is consumed (as the stream does) without overflowing the accumulator.
    constexpr std::int64_t kClamp = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 2;
    std::int64_t magnitude = 0;
    while (i < text.size() && IsDigit(text[i])) {
        magnitude = std::min(kClamp, magnitude * 10 + (text[i] - '0'));
        ++i;
    }
    result.end = i;
    if (i == firstDigit) {
        return result;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return result;
    }
    result.value = static_cast<std::int32_t>(value);
    return result;
}

std::string Reason(std::string_view what, const std::filesystem::path& path, int err) {
    std::string reason(what);
    reason += ' ';
    reason += path.string();
    reason += ": ";
    reason += std::strerror(err);
    return reason;
}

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

bool WriteAll(int fd, std::string_view bytes, int& err) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            err = errno;
            return false;
        }
        if (n == 0) {
            // A regular file that accepts nothing is as full as a disk can be.
            err = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int FsyncRetrying(int fd) {
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// Creates an empty temporary file beside the record. O_EXCL with a name unique to this process and
// call means no other writer, not even another copy of the game, can share it.
FileDescriptor CreateTemporary(const std::filesystem::path& file, std::filesystem::path& temp,
                               int& err) {
    static std::atomic<unsigned> sequence{0};
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + string at -O2.
    std::string base = ".";
    base += file.filename().string();
    base += kBestScoreTempMarker;
    base += std::to_string(::getpid());
    base += '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = file.parent_path() / (base + std::to_string(sequence.fetch_add(1)));
        // 0644 before the umask: the same permissions a plain create of the record would get.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            return FileDescriptor(fd);
        }
        if (errno != EEXIST && errno != EINTR) {
            err = errno;
            return FileDescriptor(-1);
        }
    }
    err = EEXIST;
    return FileDescriptor(-1);
}

}  // namespace

std::int32_t ParseBestScore(std::string_view text) {
    return ParseLeadingInt(text).value.value_or(0);
}

std::int32_t ReadBestScore(const std::filesystem::path& file) {
    // O_NONBLOCK keeps a named pipe in the record's place from blocking the open; anything that is
    // not a regular file is rejected before a single byte is read.
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
        return 0;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return 0;
    }
    // One byte beyond the bound tells a file that ends exactly at the bound from a longer one.
    std::array<char, kMaxBestScoreBytes + 1> buffer{};
    std::size_t size = 0;
    while (size < buffer.size()) {
        const ssize_t n = ::read(fd.get(), buffer.data() + size, buffer.size() - size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return 0;
        }
        if (n == 0) {
            break;
        }
        size += static_cast<std::size_t>(n);
    }
    const bool cutShort = size > kMaxBestScoreBytes;
    const std::string_view text(buffer.data(), std::min(size, kMaxBestScoreBytes));
    const ParsedNumber parsed = ParseLeadingInt(text);
    if (cutShort && parsed.end == text.size()) {
        // The number (or the white space before it) runs past what we read: its real value is
        // unknown, so it is treated like any other file we cannot make sense of.
        return 0;
    }
    return parsed.value.value_or(0);
}

bool StoreBestScore(const std::filesystem::path& file, std::int32_t score, std::string& error) {
    const std::string text = std::to_string(score);
    const std::filesystem::path folder =
        file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();

    std::filesystem::path temp;
    int err = 0;
    FileDescriptor out = CreateTemporary(folder / file.filename(), temp, err);
    if (!out.valid()) {
        error = Reason("cannot create a temporary file in", folder, err);
        return false;
    }
    auto fail = [&](std::string_view what, const std::filesystem::path& path, int code) {
        error = Reason(what, path, code);
        ::unlink(temp.c_str());
        return false;
    };
    if (!WriteAll(out.get(), text, err)) {
        return fail("cannot write", temp, err);
    }
    // Without the flush a power cut after the rename could leave an empty record behind.
    if (FsyncRetrying(out.get()) != 0) {
        return fail("cannot flush", temp, errno);
    }
    if (out.CloseNow() != 0 && errno != EINTR) {
        return fail("cannot close", temp, errno);
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        return fail("cannot replace", file, errno);
    }
    // The rename itself lives in the folder; until the folder is flushed a power cut may undo it.
    const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        error = Reason("stored the record, but cannot open its folder", folder, errno);
        return false;
    }
    if (FsyncRetrying(dir.get()) != 0 && errno != EINVAL) {
        // EINVAL: the file system has nothing to flush for folders; anything else is a real fault.
        error = Reason("stored the record, but cannot flush its folder", folder, errno);
        return false;
    }
    return true;
}
