// The best-score record file: bounded reading and crash-safe replacement.
#include "flow/high_score.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>

#include "flow/safe_file.h"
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

}  // namespace

std::int32_t ParseBestScore(std::string_view text) {
    return ParseLeadingInt(text).value.value_or(0);
}

BestScoreRecord ReadBestScore(const std::filesystem::path& file) {
    BestScoreRecord record;
    // Opened without blocking and checked to be a regular file before a single byte is read, so a
    // named pipe in the record's place cannot stall the game-over screen.
    std::string bytes;
    const FileProblem problem = ReadRegularFileStart(file, kMaxBestScoreBytes, bytes);
    if (problem.status == FileStatus::kMissing) {
        return record;
    }
    if (!problem.ok()) {
        record.state = RecordState::kUnreadable;
        record.error = PrintablePath(file) + ": " + problem.Describe();
        return record;
    }
    const std::size_t size = bytes.size();
    record.state = RecordState::kRead;
    const bool cutShort = size > kMaxBestScoreBytes;
    const std::string_view text(bytes.data(), std::min(size, kMaxBestScoreBytes));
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
    return ReplaceFileAtomically(file, std::to_string(score), "the record", error);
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
            error = FileErrorReason("cannot open the lock file", lockPath, errno);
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
                error = FileErrorReason("cannot lock", lockPath, errno);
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

}  // namespace

StoreResult StoreBestScoreIfBetter(const std::filesystem::path& file, std::int32_t score) {
    StoreResult result;
    RecordLock lock;
    if (!lock.Acquire(file, result.error)) {
        return result;
    }
    RemoveOrphanedTemporaries(file);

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
