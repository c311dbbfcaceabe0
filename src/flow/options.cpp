/*
 * Reads the arguments in one left-to-right pass that stops at the first error: flags set fields,
 * value options go through TakeValue, and a bare argument becomes the replay. Rules that tie
 * options together are checked only after the pass, and only the first broken one is reported.
 */
#include "flow/options.h"

#include <optional>
#include <string_view>

#include "platform/regular_file.h"

namespace {

// An option that takes a value, as "--name VALUE" or "--name=VALUE". Empty when arg is another
// option; set to the value, or an error when the value is missing.
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
               std::string_view what, std::optional<std::filesystem::path>& value,
               std::string& error) {
    const std::string_view arg = args[i];
    // Only the exact name or the name followed by '=' matches, so "--data-dirx" falls through to
    // the unknown-option error.
    if (arg != name && !(arg.starts_with(name) && arg.substr(name.size()).starts_with('='))) {
        return false;
    }
    std::string_view given;
    if (arg != name) {
        given = arg.substr(name.size() + 1);
    } else if (i + 1 < args.size()) {
        // The next argument is taken even when it starts with '-': "--replay --mute" reads
        // "--mute" as the file.
        given = args[++i];
    }
    // Both "--replay=" and a name given last end here; returning true still stops the other
    // matches, and the error then ends the loop.
    if (given.empty()) {
        error = "option '" + std::string(name) + "' needs " + std::string(what);
    } else {
        value = std::filesystem::path(given);
    }
    return true;
}

}  // namespace

CommandLine ParseOptions(const std::vector<std::string>& args) {
    CommandLine line;
    for (std::size_t i = 0; i < args.size() && line.error.empty(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            line.help = true;
        } else if (arg == "--version") {
            line.version = true;
        } else if (arg == "--windowed") {
            line.options.fullscreen = false;
        } else if (arg == "--fullscreen") {
            line.options.fullscreen = true;
        } else if (arg == "--mute") {
            line.options.mute = true;
        } else if (arg == "--symbols") {
            line.options.symbols = true;
        } else if (arg == "--verify") {
            line.verify = true;
        } else if (arg == "--replay-best") {
            line.options.replayBest = true;
        } else if (TakeValue(args, i, "--data-dir", "a folder", line.options.dataDir, line.error) ||
                   TakeValue(args, i, "--replay", "a file", line.options.replay, line.error) ||
                   TakeValue(args, i, "--export", "a file", line.exportTo, line.error)) {
            continue;
        } else if (!arg.empty() && !arg.starts_with('-')) {
            if (line.options.replay) {
                line.error = "one replay at a time: '" + PrintableText(arg) + "' is one too many";
            } else {
                line.options.replay = std::filesystem::path(arg);
            }
        } else {
            line.error = "unknown option '" + PrintableText(arg) + "'";
        }
    }
    // Each check runs only while no error is set, so "--verify --export x" without a replay
    // reports the --verify rule.
    if (line.error.empty() && line.verify && !line.options.replay) {
        line.error = "option '--verify' needs --replay FILE";
    }
    if (line.error.empty() && line.exportTo && !line.options.replay) {
        line.error = "option '--export' needs --replay FILE";
    }
    if (line.error.empty() && line.options.replayBest && line.options.replay) {
        line.error = "option '--replay-best' watches a game of its own: give no other replay";
    }
    return line;
}
