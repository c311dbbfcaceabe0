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

// What reading the record found. Only a missing file means "no record yet": a record that
// exists but cannot be read (no permission, an I/O error, a folder or pipe in its place) may
// hold a better score than ours, so it must never be replaced.
enum class RecordState {
    kNone,        // no file: the best is 0
    kRead,        // read; text that is not a number reads as 0, as it always has
    kUnreadable,  // exists but could not be read: keep it as it is
};

struct BestScoreRecord {
    RecordState state = RecordState::kNone;
    std::int32_t best = 0;  // 0 unless state is kRead
    std::string error;      // for kUnreadable: one line naming the file and why
};

// The best score stored in `file`. Only the first kMaxBestScoreBytes are looked at; in a longer
// file, a number (or the white space before it) that runs up to that bound counts as no number,
// since its real value is unknown.
BestScoreRecord ReadBestScore(const std::filesystem::path& file);

// Replaces the record in `file` with `score` as decimal text with no terminator, whatever it
// held. The new content goes to a temporary file in the same folder, is flushed to disk and then
// renamed over the old record, so a crash, a full disk or a power cut leaves either the old or the
// new record, never a truncated one. On failure returns false with a one-line reason in `error`;
// the old record is untouched and the temporary file removed. The one exception: if the new record
// is in place but its folder cannot be flushed, false is returned with a reason that says so. A
// symbolic link named `file` is replaced, not followed.
bool StoreBestScore(const std::filesystem::path& file, std::int32_t score, std::string& error);

enum class StoreOutcome {
    kStored,      // the score beat the record and replaced it
    kNotBetter,   // the file already holds as much or more (perhaps stored by another copy)
    kUnreadable,  // the record exists but cannot be read, so it was left alone
    kFailed,      // the store itself failed
};

struct StoreResult {
    StoreOutcome outcome = StoreOutcome::kFailed;
    std::int32_t best = 0;  // what the file held just before: the record to beat
    std::string error;      // for kUnreadable and kFailed: one line
};

// The lock file is the record's name with this appended.
inline constexpr std::string_view kBestScoreLockSuffix = ".lock";

// Stores `score` if it beats what `file` holds at this moment. Several copies of the game may
// share one record, so the comparison and the replacement happen under an advisory lock on
// kBestScoreLockSuffix beside the record, and the file is read again under it. Temporary files
// left behind by writers that have since died are removed on the way.
StoreResult StoreBestScoreIfBetter(const std::filesystem::path& file, std::int32_t score);
