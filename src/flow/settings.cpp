/*
 * Reads and writes the player's settings file. LoadSettings reads a bounded regular file, turns
 * away an empty file or one holding a NUL, and passes the text to ParseSettings. ParseSettings
 * splits it into lines, skips blank and '#' lines, and hands each remaining line to ReadLine,
 * which checks the key and parses its value with ReadYesNo or ReadPair. FormatSettings writes the
 * opposite direction, and StoreSettings creates the folder if needed and replaces the file
 * atomically. Parsing writes over whatever Settings it is given, so a key the file never mentions
 * keeps its default.
 */
#include "flow/settings.h"

#include <charconv>
#include <initializer_list>
#include <system_error>

#include "flow/safe_file.h"
#include "platform/regular_file.h"

namespace {

constexpr std::string_view kBlank = " \t";

// Pieces joined into one string. GCC 12 warns falsely (-Wrestrict) on "literal" + string at -O2.
std::string Join(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const std::string_view piece : pieces) {
        text += piece;
    }
    return text;
}

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) {
        return {};
    }
    // `first` was found, so find_last_not_of cannot return npos here; for "  ab \t" first is 2 and
    // last is 3, giving "ab".
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// Read leniently (a hand-edited file may say "true" or "on"), written as yes or no.
std::optional<bool> ReadYesNo(std::string_view value) {
    // Matching is exact and case-sensitive, so "Yes" or "TRUE" counts as a bad value.
    for (const std::string_view yes : {"yes", "true", "on", "1"}) {
        if (value == yes) {
            return true;
        }
    }
    for (const std::string_view no : {"no", "false", "off", "0"}) {
        if (value == no) {
            return false;
        }
    }
    return std::nullopt;
}

// Two whole numbers in [low, high] separated by blanks, and nothing else.
std::optional<std::pair<int, int>> ReadPair(std::string_view value, int low, int high) {
    int numbers[2] = {};
    for (int& number : numbers) {
        value = Trim(value);
        const char* end = value.data() + value.size();
        // from_chars takes a leading '-' but not '+'. The number must be followed by a blank or
        // the end, so "12x 5" fails; for "800 600" the first pass stops at the space, and the
        // second pass trims and reads 600.
        const auto [stop, ec] = std::from_chars(value.data(), end, number);
        if (ec != std::errc() || stop == value.data() || number < low || number > high ||
            (stop != end && kBlank.find(*stop) == std::string_view::npos)) {
            return std::nullopt;
        }
        value.remove_prefix(static_cast<std::size_t>(stop - value.data()));
    }
    // A third word left over, as in "800 600 1", makes the whole value bad.
    if (!Trim(value).empty()) {
        return std::nullopt;
    }
    return std::make_pair(numbers[0], numbers[1]);
}

// A piece of the file as it may appear in a message: short and printable.
std::string Shown(std::string_view text) {
    constexpr std::size_t kMaxShown = 40;
    // A 50-character piece shows as its first 40 characters followed by ..." so one long line
    // cannot swamp the log.
    return Join(
        {"\"", PrintableText(text.substr(0, kMaxShown)), text.size() > kMaxShown ? "...\"" : "\""});
}

// The problem with one "key = value" line, or an empty string when it was read into settings.
std::string ReadLine(std::string_view line, Settings& settings) {
    // Only the first '=' splits the line, so "mute = yes = no" gives the value "yes = no", which
    // is reported as bad.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return Join({"not \"key = value\": ", Shown(line)});
    }
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    // This is built before the key is checked, so every branch can return the same wording.
    const std::string bad = Join({"a bad value for ", key, ": ", Shown(value)});
    if (key == "fullscreen" || key == "mute") {
        const std::optional<bool> yes = ReadYesNo(value);
        if (!yes) {
            return bad;
        }
        (key == "fullscreen" ? settings.fullscreen : settings.muted) = *yes;
    } else if (key == "window-size") {
        const auto size = ReadPair(value, kMinWindowSide, kMaxWindowSide);
        if (!size) {
            return bad;
        }
        settings.windowSize = WindowSize{size->first, size->second};
    } else if (key == "window-position") {
        const auto place = ReadPair(value, kMinWindowCoordinate, kMaxWindowCoordinate);
        if (!place) {
            return bad;
        }
        settings.windowPosition = WindowPosition{place->first, place->second};
    } else {
        return Join({"an unknown key ", Shown(key)});
    }
    return {};
}

}  // namespace

std::string FormatSettings(const Settings& settings) {
    std::string text =
        "# Beadsnake's settings, rewritten by the game when they change (see beadsnake(6)).\n";
    text += "fullscreen = ";
    text += settings.fullscreen ? "yes\n" : "no\n";
    if (settings.windowSize) {
        text += Join({"window-size = ", std::to_string(settings.windowSize->width), " ",
                      std::to_string(settings.windowSize->height), "\n"});
    }
    if (settings.windowPosition) {
        text += Join({"window-position = ", std::to_string(settings.windowPosition->x), " ",
                      std::to_string(settings.windowPosition->y), "\n"});
    }
    text += "mute = ";
    text += settings.muted ? "yes\n" : "no\n";
    return text;
}

std::string ParseSettings(std::string_view text, Settings& settings) {
    std::string first;
    int problems = 0;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // With no newline left, end is npos and the rest of the text is taken, so a last line
        // without a newline is still read.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        // Files saved with CRLF line ends read the same as LF ones.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // Trimming first lets an indented '#' still count as a comment. Skipped lines are still
        // counted, so line numbers match the file.
        line = Trim(line);
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        const std::string problem = ReadLine(line, settings);
        if (!problem.empty() && problems++ == 0) {
            first = Join({"line ", std::to_string(number), ": ", problem});
        }
    }
    if (problems > 1) {
        first += Join({" (and ", std::to_string(problems - 1), " more lines not understood)"});
    }
    return first;
}

LoadedSettings LoadSettings(const std::filesystem::path& file) {
    LoadedSettings loaded;
    std::string bytes;
    const FileProblem problem = ReadRegularFile(file, kMaxSettingsBytes, bytes);
    auto warn = [&](std::string_view separator, std::string_view why,
                    std::string_view consequence) {
        loaded.warning =
            Join({"the settings file ", PrintablePath(file), separator, why, consequence});
    };
    // A missing file gives the defaults with no warning and stays storable. A file that is too
    // large also stays storable, so the next store replaces it. Every other status leaves the file
    // alone.
    switch (problem.status) {
        case FileStatus::kOk:
            break;
        case FileStatus::kMissing:
            return loaded;
        case FileStatus::kTooLarge:
            warn(" ", problem.Describe(), ": the defaults are used");
            return loaded;
        default:
            warn(" ", problem.Describe(), ": the defaults are used, and it is left as it is");
            loaded.storable = false;
            return loaded;
    }
    if (bytes.empty()) {
        warn(" ", "is empty", ": the defaults are used");
        return loaded;
    }
    // A NUL never occurs in text; such a file is not a settings file that went slightly wrong.
    if (bytes.find('\0') != std::string::npos) {
        warn(" ", "is not text", ": the defaults are used");
        return loaded;
    }
    // loaded.settings still holds the defaults here, so lines that cannot be read leave their keys
    // at the defaults.
    const std::string trouble = ParseSettings(bytes, loaded.settings);
    if (!trouble.empty()) {
        warn(", ", trouble, "; those lines are ignored");
    }
    return loaded;
}

bool StoreSettings(const std::filesystem::path& file, const Settings& settings,
                   std::string& error) {
    // A bare file name has an empty parent and is stored in the current folder, with no folder to
    // create.
    const std::filesystem::path folder = file.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            error = FileErrorReason("cannot create the folder", folder, ec.value());
            return false;
        }
    }
    // "the settings" is the name used in a message when the file is in place but its folder could
    // not be flushed.
    return ReplaceFileAtomically(file, FormatSettings(settings), "the settings", error);
}
