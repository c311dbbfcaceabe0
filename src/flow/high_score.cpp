// The best-score record file: bounded reading and crash-safe replacement.
#include "flow/high_score.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <optional>

#include "flow/safe_file.h"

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
    return ReplaceFileAtomically(file, std::to_string(score), "the record", error);
}
