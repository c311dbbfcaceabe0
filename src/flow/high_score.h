// The best-score record: reading it for the game-over screen and storing a new one safely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "flow/safe_file.h"

// The record is a handful of digits; nothing we ever write is longer than 11 bytes. Reading stops
// after this many bytes so that a huge or endless file cannot stall the game-over screen. 4 KiB is
// one page: plenty of room for hand-edited files with stray white space, and still one read call.
inline constexpr std::size_t kMaxBestScoreBytes = 4096;

// Temporary files are named "." + record name + kBestScoreTempMarker + a unique suffix, next to
// the record. One is left behind only if the process dies between creating and renaming it.
inline constexpr std::string_view kBestScoreTempMarker = kTempFileMarker;

// The value of the text as `std::istream >> int` reads it: leading white space skipped, an
// optional sign, decimal digits, stopping at the first character that cannot continue the number.
// Text that does not start with a number, or a number outside the 32-bit range, gives 0.
std::int32_t ParseBestScore(std::string_view text);

// The best score stored in `file`, or 0 when there is none: a missing, unreadable or non-regular
// file (directory, pipe, device), or text that is not a number, all mean "no record yet". Only the
// first kMaxBestScoreBytes are looked at; in a longer file, a number (or the white space before
// it) that runs up to that bound counts as no number, since its real value is unknown.
std::int32_t ReadBestScore(const std::filesystem::path& file);

// Replaces the record in `file` with `score` as decimal text with no terminator. The new content
// goes to a temporary file in the same folder, is flushed to disk and then renamed over the old
// record, so a crash, a full disk or a power cut leaves either the old or the new record, never a
// truncated one. On failure returns false with a one-line reason in `error`; the old record is
// untouched and the temporary file removed. The one exception: if the new record is in place but
// its folder cannot be flushed, false is returned with a reason that says so. A symbolic link named
// `file` is replaced, not followed.
bool StoreBestScore(const std::filesystem::path& file, std::int32_t score, std::string& error);
