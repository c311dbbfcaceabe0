// The replay text: writing it, and reading it back with a reason for anything refused.
#include "flow/replay_format.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "core/version.h"

namespace {

// Steering lines are wrapped between runs so that the file reads well in an editor and diffs.
constexpr std::size_t kSteeringLineWidth = 78;
// Generous for any version string we make ("0.1.0", "1.2.0~rc1").
constexpr std::size_t kMaxVersionLength = 32;

// Indexed by the two steering bits, so kSteerLeft (1) gives 'l', kSteerRight (2) 'r' and both (3)
// 'b'; the parser turns a letter back into its index.
constexpr char kRunLetters[4] = {'n', 'l', 'r', 'b'};  // by steering bits: none, left, right, both

// The characters a game version may hold; any other refuses the version line.
bool IsVersionChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
           c == '+' || c == '-' || c == '~';
}

// Decimal digits with no sign, no leading zeros and no other character, up to `limit`. Nineteen
// digits at most, so that the value can never wrap around in 64 bits.
std::optional<std::uint64_t> ParseCount(std::string_view text, std::uint64_t limit) {
    // For example "0" is read, while "042", "+4" and "" are refused.
    if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after every digit, so the parse stops at the first digit that passes `limit`;
        // nineteen digits always stay below 2^64.
        if (value > limit) {
            return std::nullopt;
        }
    }
    return value;
}

std::optional<std::int32_t> ParseSigned(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) {
        text.remove_prefix(1);
    }
    // The magnitude may reach 2^31 so that "-2147483648", the smallest int32, is read;
    // "2147483648" passes here and is refused below.
    const auto magnitude =
        ParseCount(text, std::uint64_t{std::numeric_limits<std::int32_t>::max()} + 1);
    // "-0" is refused, keeping one spelling for zero; "--5" fails in ParseCount.
    if (!magnitude || (negative && *magnitude == 0)) {
        return std::nullopt;
    }
    const std::int64_t value =
        negative ? -static_cast<std::int64_t>(*magnitude) : static_cast<std::int64_t>(*magnitude);
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// Walks the text line by line, counting lines for the messages.
class Lines {
public:
    explicit Lines(std::string_view text) : rest_(text) {}

    bool AtEnd() const { return rest_.empty(); }
    int Number() const { return number_; }
    // The next line without its line end; false at the end of the text or when the last line has
    // no line end (`unterminated` then tells which).
    bool Next(std::string_view& line, bool& unterminated) {
        unterminated = false;
        if (rest_.empty()) {
            return false;
        }
        ++number_;
        // A middle empty line ("a\n\nb") comes back as an empty line with true, for the callers to
        // judge.
        const std::size_t end = rest_.find('\n');
        if (end == std::string_view::npos) {
            line = rest_;
            rest_ = {};
            unterminated = true;
            return false;
        }
        line = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
        return true;
    }

private:
    std::string_view rest_;
    int number_ = 0;
};

std::string AtLine(int line, std::string_view what) {
    std::string text = "line ";
    text += std::to_string(line);
    text += ": ";
    text += what;
    return text;
}

// Reads the header lines in a fixed order, then the steering; each step reports its problem
// through Fail and returns false.
class Parser {
public:
    Parser(std::string_view text, std::string& error) : lines_(text), error_(error) {}

    bool Parse(Replay& replay) {
        std::uint64_t seed = 0;
        std::uint32_t ticks = 0;
        std::string_view line;
        // The order is the file's: magic, game, seed, ticks, end, score, length and the bare
        // steering line; the first failing step stops the rest.
        if (!Magic() || !Version(replay) ||
            !HeaderNumber("seed", std::numeric_limits<std::uint32_t>::max(), seed) ||
            !TickCount(ticks) || !End(ticks, replay) || !Results(replay) ||
            !HeaderLine("steering", line)) {
            return false;
        }
        // The seed was read with the uint32 maximum as its limit, so the cast loses nothing.
        replay.seed = static_cast<std::uint32_t>(seed);
        return Steering(ticks, replay.steering);
    }

private:
    bool Magic() {
        std::string_view line;
        bool unterminated = false;
        const bool whole = lines_.Next(line, unterminated);
        if (!whole && !unterminated) {
            return Fail("the file is empty");
        }
        // The magic is checked before the line end, so a text with no line break at all is first
        // judged on whether it is a replay.
        if (!line.starts_with(kReplayMagic) || line.size() == kReplayMagic.size() ||
            line[kReplayMagic.size()] != ' ') {
            return Fail("not a Beadsnake replay: it does not start with \"" +
                        std::string(kReplayMagic) + " <version>\"");
        }
        if (!whole) {
            return Fail("truncated: the header ends in line 1");
        }
        // The bound only keeps the number small; any value but kReplayFormatVersion is refused
        // next, with both numbers in the message.
        const auto format = ParseCount(line.substr(kReplayMagic.size() + 1), 1'000'000'000);
        if (!format) {
            return Fail(AtLine(1, "the format version is not a number"));
        }
        if (*format != kReplayFormatVersion) {
            return Fail("replay format version " + std::to_string(*format) +
                        ", but this game reads version " + std::to_string(kReplayFormatVersion) +
                        " only");
        }
        return true;
    }

    bool Version(Replay& replay) {
        std::string_view line;
        if (!HeaderLine("game", line)) {
            return false;
        }
        // The shape is checked before the comparison, so a corrupt line is reported as such rather
        // than as another version.
        if (line.empty() || line.size() > kMaxVersionLength ||
            !std::all_of(line.begin(), line.end(), IsVersionChar)) {
            return Fail(AtLine(lines_.Number(), "the game version is not a version"));
        }
        if (line != GameVersion()) {
            return Fail("recorded by Beadsnake " + std::string(line) + ", but this is Beadsnake " +
                        std::string(GameVersion()) +
                        ", whose world may play the same steering differently");
        }
        replay.gameVersion = line;
        return true;
    }

    bool TickCount(std::uint32_t& ticks) {
        std::string_view line;
        if (!HeaderLine("ticks", line)) {
            return false;
        }
        // Read with no limit but the 64-bit one, so that an oversize count is reported with its
        // value below; kMaxReplayTicks is 85 * 60 * 60 * 4 = 1,224,000.
        const auto count = ParseCount(line, std::numeric_limits<std::uint64_t>::max());
        if (!count) {
            return Fail(AtLine(lines_.Number(), "the tick count is not a number"));
        }
        if (*count > kMaxReplayTicks) {
            return Fail(AtLine(lines_.Number(), std::to_string(*count) + " ticks, more than the " +
                                                    std::to_string(kMaxReplayTicks) +
                                                    " (four hours) a replay may hold"));
        }
        ticks = static_cast<std::uint32_t>(*count);
        return true;
    }

    bool End(std::uint32_t ticks, Replay& replay) {
        std::string_view line;
        if (!HeaderLine("end", line)) {
            return false;
        }
        // Without a space `how` is the whole line: "edge" alone then fails as a missing end tick,
        // and "edgeX 5" as a wrong end.
        const std::size_t space = line.find(' ');
        const std::string_view how = line.substr(0, space);
        if (how == "edge") {
            replay.end = GameEnd::kEdge;
        } else if (how == "escape") {
            replay.end = GameEnd::kEscape;
        } else {
            return Fail(
                AtLine(lines_.Number(), "the end must be \"escape <tick>\" or \"edge <tick>\""));
        }
        const auto endTick = space == std::string_view::npos
                                 ? std::nullopt
                                 : ParseCount(line.substr(space + 1), kMaxReplayTicks);
        if (!endTick) {
            return Fail(AtLine(lines_.Number(), "the end tick is not a number"));
        }
        // The recording stops where the game ends, so the two always agree.
        if (*endTick != ticks) {
            return Fail(AtLine(lines_.Number(), "the game ends on tick " +
                                                    std::to_string(*endTick) + " of " +
                                                    std::to_string(ticks)));
        }
        // An edge ending happens inside a tick, so at least one must have run; an escape ending
        // with 0 ticks passes.
        if (replay.end == GameEnd::kEdge && ticks == 0) {
            return Fail(AtLine(lines_.Number(), "the snake cannot leave the screen before a tick"));
        }
        return true;
    }

    bool Results(Replay& replay) {
        std::string_view line;
        if (!HeaderLine("score", line)) {
            return false;
        }
        const auto score = ParseSigned(line);
        if (!score) {
            return Fail(AtLine(lines_.Number(), "the score is not a 32-bit number"));
        }
        replay.score = *score;

        std::uint64_t length = 0;
        if (!HeaderNumber("length", std::numeric_limits<std::int32_t>::max(), length)) {
            return false;
        }
        // Length is read up to the int32 maximum so the cast below keeps it, and 0 is refused.
        if (length == 0) {
            return Fail(AtLine(lines_.Number(), "a snake always has a head"));
        }
        replay.length = static_cast<std::int32_t>(length);
        return true;
    }

    // Always returns false so a step can end with return Fail(...); a later Fail overwrites an
    // earlier message.
    bool Fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    // The next header line, which must be `name` followed by a space and a value (`value` gets
    // it), or, for the "steering" line, the name alone.
    bool HeaderLine(std::string_view name, std::string_view& value) {
        bool unterminated = false;
        std::string_view line;
        // An unterminated last line also fails here, so a header that ends without its line end
        // counts as truncated, with that line's number.
        if (!lines_.Next(line, unterminated)) {
            return Fail("truncated: the header ends in line " + std::to_string(lines_.Number()));
        }
        // "steering" must be the whole line; every other name needs a space, and the value after
        // it may be empty, left for the caller's number check.
        const std::string expected = std::string(name) + (name == "steering" ? "" : " ");
        if (!line.starts_with(expected) || (name == "steering" && line.size() != expected.size())) {
            return Fail(AtLine(lines_.Number(), "expected \"" + std::string(name) + "\""));
        }
        value = line.substr(expected.size());
        return true;
    }

    bool HeaderNumber(std::string_view name, std::uint64_t limit, std::uint64_t& value) {
        std::string_view line;
        if (!HeaderLine(name, line)) {
            return false;
        }
        const auto parsed = ParseCount(line, limit);
        if (!parsed) {
            // The message quotes the limit, as in "the seed must be a number from 0 to
            // 4294967295".
            return Fail(AtLine(lines_.Number(), "the " + std::string(name) +
                                                    " must be a number from 0 to " +
                                                    std::to_string(limit)));
        }
        value = *parsed;
        return true;
    }

    // Runs: a letter for the keys held (n none, l left, r right, b both) and a tick count, with
    // no separator; lines of runs until exactly `ticks` ticks are covered.
    bool Steering(std::uint32_t ticks, std::vector<std::uint8_t>& steering) {
        // With 0 ticks the loop never runs and only the end-of-text check applies, matching
        // FormatReplay, which writes no steering line then.
        steering.clear();
        std::uint32_t covered = 0;
        std::string_view line;
        bool unterminated = false;
        while (covered < ticks) {
            const bool got = lines_.Next(line, unterminated);
            if (!got && !unterminated) {
                return Truncated(covered, ticks);
            }
            // An empty line would add no ticks; it is refused as corrupt rather than skipped.
            if (line.empty()) {
                return Fail(AtLine(lines_.Number(), "an empty line in the steering"));
            }
            if (unterminated) {
                // A file cut short most likely ends inside a run: whatever that last line holds,
                // the fault is the missing rest, whatever Runs made of the line.
                const bool whole = Runs(line, ticks, covered, steering);
                // Truncated replaces any message Runs set; only a last line that completes the
                // ticks exactly gets the line-end complaint.
                return whole && covered == ticks ? Fail("truncated: the last line has no line end")
                                                 : Truncated(covered, ticks);
            }
            if (!Runs(line, ticks, covered, steering)) {
                return false;
            }
        }
        if (!lines_.AtEnd()) {
            // Reading one more line advances the count, so the message names the first line after
            // the steering.
            lines_.Next(line, unterminated);
            return Fail(AtLine(lines_.Number(), "more data after the last tick's steering"));
        }
        return true;
    }

    bool Truncated(std::uint32_t covered, std::uint32_t ticks) {
        return Fail("truncated: the steering covers " + std::to_string(covered) + " of " +
                    std::to_string(ticks) + " ticks");
    }

    // Appends each run's ticks to `steering`; runs read before a failure stay there until
    // ParseReplay drops its local Replay.
    bool Runs(std::string_view line, std::uint32_t ticks, std::uint32_t& covered,
              std::vector<std::uint8_t>& steering) {
        std::size_t i = 0;
        while (i < line.size()) {
            // memchr searches the four letters only; the letter's position is its steering bits.
            const char* letter = static_cast<const char*>(std::memchr(kRunLetters, line[i], 4));
            if (letter == nullptr) {
                return Fail(AtLine(lines_.Number(), "unexpected character in the steering"));
            }
            const auto state = static_cast<std::uint8_t>(letter - kRunLetters);
            std::size_t end = i + 1;
            // Digits are taken greedily, so "n10l3" is n for 10 ticks then l for 3, and a letter
            // with no digits gives an empty count, which ParseCount refuses.
            while (end < line.size() && line[end] >= '0' && line[end] <= '9') {
                ++end;
            }
            const auto count = ParseCount(line.substr(i + 1, end - i - 1), ticks);
            if (!count || *count == 0) {
                return Fail(AtLine(lines_.Number(),
                                   "a run needs a tick count from 1 to " + std::to_string(ticks)));
            }
            // With ticks 10, "n4l7" fails at l7: 7 is more than the 6 ticks left.
            if (*count > ticks - covered) {
                return Fail(AtLine(lines_.Number(), "the steering covers more than the " +
                                                        std::to_string(ticks) + " ticks"));
            }
            // Each tick costs one byte, and the count check above keeps the total at most `ticks`,
            // itself at most kMaxReplayTicks.
            steering.insert(steering.end(), static_cast<std::size_t>(*count), state);
            covered += static_cast<std::uint32_t>(*count);
            i = end;
        }
        return true;
    }

    Lines lines_;
    std::string& error_;
};

}  // namespace

std::string_view GameVersion() {
    return kGameVersion;
}

std::string_view GameEndName(GameEnd end) {
    return end == GameEnd::kEdge ? "edge" : "escape";
}

// Only the Left and Right keys count; every other key is dropped.
std::uint8_t SteeringOf(const KeyState& key) {
    return static_cast<std::uint8_t>((key[scancode::kLeft] != 0 ? kSteerLeft : 0) |
                                     (key[scancode::kRight] != 0 ? kSteerRight : 0));
}

// The inverse of SteeringOf for bits 0 to 3: only kLeft and kRight can be set in the result.
KeyState KeysOf(std::uint8_t steering) {
    KeyState key{};
    key[scancode::kLeft] = (steering & kSteerLeft) != 0 ? 1 : 0;
    key[scancode::kRight] = (steering & kSteerRight) != 0 ? 1 : 0;
    return key;
}

// Writes the header in the order the parser reads it, then the steering as runs of equal two-bit
// states.
std::string FormatReplay(const Replay& replay) {
    const std::uint32_t ticks = replay.TickCount();
    std::string text;
    text.reserve(200 + ticks / 8);
    text += kReplayMagic;
    text += ' ' + std::to_string(kReplayFormatVersion) + '\n';
    text += "game " + replay.gameVersion + '\n';
    text += "seed " + std::to_string(replay.seed) + '\n';
    text += "ticks " + std::to_string(ticks) + '\n';
    // The end tick is always the tick count, the agreement the parser's End step requires.
    text += "end " + std::string(GameEndName(replay.end)) + ' ' + std::to_string(ticks) + '\n';
    text += "score " + std::to_string(replay.score) + '\n';
    text += "length " + std::to_string(replay.length) + '\n';
    text += "steering\n";
    std::size_t lineStart = text.size();
    for (std::uint32_t i = 0; i < ticks;) {
        // Masking to the two bits keeps the index into kRunLetters within its four letters.
        const std::uint8_t state = replay.steering[i] & (kSteerLeft | kSteerRight);
        std::uint32_t j = i + 1;
        while (j < ticks && (replay.steering[j] & (kSteerLeft | kSteerRight)) == state) {
            ++j;
        }
        std::string run(1, kRunLetters[state]);
        run += std::to_string(j - i);
        // A run is never split but starts a new line when it would pass 78 characters: with 75
        // written, "l1224" makes 80 and moves down.
        if (text.size() - lineStart + run.size() > kSteeringLineWidth) {
            text += '\n';
            lineStart = text.size();
        }
        text += run;
        i = j;
    }
    // With no ticks the text ends at "steering\n" with no steering line, which the parser reads as
    // a complete replay of zero ticks.
    if (ticks > 0) {
        text += '\n';
    }
    return text;
}

bool ParseReplay(std::string_view text, Replay& replay, std::string& error) {
    Replay parsed;
    // Parsing into a local Replay leaves the caller's replay untouched when the text is refused.
    if (!Parser(text, error).Parse(parsed)) {
        return false;
    }
    replay = std::move(parsed);
    return true;
}
