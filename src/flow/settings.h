// The player's choices kept between runs: full screen or window, the window's size and place, mute.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

// The window's top-left corner on the desktop; may be negative on a monitor left of or above the
// first one.
struct WindowPosition {
    int x = 0;
    int y = 0;
    bool operator==(const WindowPosition&) const = default;
};

struct Settings {
    bool fullscreen = true;
    // The last window's size and place; none: the game chooses (and the window manager places it).
    std::optional<WindowSize> windowSize;
    std::optional<WindowPosition> windowPosition;
    bool muted = false;
    bool operator==(const Settings&) const = default;
};

// What a window's size and place may be: X11 keeps coordinates in 16 bits, and no screen is wider
// than the largest size.
inline constexpr int kMinWindowSide = 1;
inline constexpr int kMaxWindowSide = 16384;
inline constexpr int kMinWindowCoordinate = -32768;
inline constexpr int kMaxWindowCoordinate = 32767;

// A settings file is a few dozen bytes; reading stops long before a huge or endless one could
// stall start-up.
inline constexpr std::size_t kMaxSettingsBytes = 4096;

// The file's text: a comment, then one "key = value" a line.
std::string FormatSettings(const Settings& settings);

// Reads the text over `settings`: every line that can be read sets its key, and the others are
// skipped. Returns an empty string when every line could be read; otherwise one line naming the
// first problem and how many there were.
std::string ParseSettings(std::string_view text, Settings& settings);

struct LoadedSettings {
    Settings settings;
    // One line for the log when the file could not be used in full; empty when it was read
    // cleanly or does not exist.
    std::string warning;
    // False when something other than a file (a folder, a pipe, a device) or a file that cannot
    // be read is in its place: that is left as it is and the settings are not stored.
    bool storable = true;
};

// The settings in `file`, or the defaults (with a warning) for a file that is empty, too large,
// not text, not a regular file or unreadable. A missing file is simply the defaults. Only a
// regular file is opened, without blocking; a symbolic link is followed for reading.
LoadedSettings LoadSettings(const std::filesystem::path& file);

// Replaces `file` atomically with the settings, creating its folder first when needed. A symbolic
// link in its place is replaced, never written through. False with a one-line reason on failure.
bool StoreSettings(const std::filesystem::path& file, const Settings& settings, std::string& error);
