// The best-score record file: bounded reading and crash-safe replacement.
#include "flow/high_score.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/regular_file.h"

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
    reason += PrintablePath(path);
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

BestScoreRecord ReadBestScore(const std::filesystem::path& file) {
    BestScoreRecord record;
    int rawFd = -1;
    // Opened without blocking and checked to be a regular file before a single byte is read, so a
    // named pipe in the record's place cannot stall the game-over screen.
    const FileProblem problem = OpenRegularFile(file, rawFd);
    const FileDescriptor fd(rawFd);
    if (problem.status == FileStatus::kMissing) {
        return record;
    }
    auto unreadable = [&](const std::string& why) {
        record.state = RecordState::kUnreadable;
        record.error = PrintablePath(file) + ": " + why;
        return record;
    };
    if (!problem.ok()) {
        return unreadable(problem.Describe());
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
            return unreadable(std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
        size += static_cast<std::size_t>(n);
    }
    record.state = RecordState::kRead;
    const bool cutShort = size > kMaxBestScoreBytes;
    const std::string_view text(buffer.data(), std::min(size, kMaxBestScoreBytes));
    const ParsedNumber parsed = ParseLeadingInt(text);
    if (cutShort && parsed.end == text.size()) {
        // The number (or the white space before it) runs past what we read: its real value is
        // unknown, so it is treated like any other text that is not a number.
        return record;
    }
    record.best = parsed.value.value_or(0);
    return record;
}

bool StoreBestScore(const std::filesystem::path& file, std::int32_t score, std::string& error) {
    const std::string text = std::to_string(score);
    const std::filesystem::path folder =
        file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();

    std::filesystem::path temp;
    int err = 0;
    FileDescriptor out = CreateTemporary(folder / file.filename(), temp, err);
    if (!out.valid()) {
        // "." alone would not tell the player which folder is meant.
        std::error_code ec;
        const std::filesystem::path shown = std::filesystem::absolute(folder, ec);
        error = Reason("cannot create a temporary file in", ec ? folder : shown, err);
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

namespace {

// Holds the advisory lock that serialises the read-compare-replace of every copy of the game.
// The lock file is never removed: removing it would let two copies lock two different files.
class RecordLock {
public:
    bool Acquire(const std::filesystem::path& file, std::string& error) {
        std::filesystem::path lockPath = file;
        lockPath += kBestScoreLockSuffix;
        // Not following a link and not blocking on a pipe: only a regular file of ours is locked.
        fd_ = ::open(lockPath.c_str(),
                     O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (fd_ < 0) {
            error = Reason("cannot open the lock file", lockPath, errno);
            return false;
        }
        struct stat info {};
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            error = PrintablePath(lockPath) + ": the lock file is not a regular file";
            return false;
        }
        // Another copy holds the lock only for one small write and flush; a holder that keeps it
        // far longer is stuck or hostile, and the game must still be able to quit.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) ||
                std::chrono::steady_clock::now() > deadline) {
                error = Reason("cannot lock", lockPath, errno);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    ~RecordLock() {
        if (fd_ >= 0) {
            ::close(fd_);  // releases the lock
        }
    }

private:
    int fd_ = -1;
};

// The pid in a temporary name ".<record>.tmp.<pid>.<n>", or 0 when the name is not one of ours.
pid_t TemporaryOwner(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) {
        return 0;
    }
    name.remove_prefix(prefix.size());
    const std::size_t dot = name.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot + 1 == name.size()) {
        return 0;
    }
    const auto allDigits = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(), IsDigit);
    };
    if (dot > 9 || !allDigits(name.substr(0, dot)) || !allDigits(name.substr(dot + 1))) {
        return 0;
    }
    return static_cast<pid_t>(std::stol(std::string(name.substr(0, dot))));
}

// A writer killed between creating and renaming its temporary file leaves it behind. Once that
// writer is gone nobody else will ever finish or remove it.
void RemoveOrphanedTemporaries(const std::filesystem::path& folder, const std::string& prefix) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const pid_t owner = TemporaryOwner(it->path().filename().native(), prefix);
        if (owner > 0 && owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH) {
            ::unlink(it->path().c_str());
        }
    }
}

}  // namespace

StoreResult StoreBestScoreIfBetter(const std::filesystem::path& file, std::int32_t score) {
    StoreResult result;
    RecordLock lock;
    if (!lock.Acquire(file, result.error)) {
        return result;
    }
    const std::filesystem::path folder =
        file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    std::string prefix = ".";
    prefix += file.filename().native();
    prefix += kBestScoreTempMarker;
    RemoveOrphanedTemporaries(folder, prefix);

    // Read again under the lock: another copy may have stored a better score since the game-over
    // screen read the record.
    const BestScoreRecord current = ReadBestScore(file);
    result.best = current.best;
    if (current.state == RecordState::kUnreadable) {
        result.outcome = StoreOutcome::kUnreadable;
        result.error = current.error;
        return result;
    }
    if (score <= current.best) {
        result.outcome = StoreOutcome::kNotBetter;
        return result;
    }
    result.outcome =
        StoreBestScore(file, score, result.error) ? StoreOutcome::kStored : StoreOutcome::kFailed;
    return result;
}
