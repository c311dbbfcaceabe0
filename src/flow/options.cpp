#include "flow/options.h"

#include <string_view>

#include "platform/regular_file.h"

CommandLine ParseOptions(const std::vector<std::string>& args) {
    CommandLine line;
    constexpr std::string_view kDataDir = "--data-dir";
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
        } else if (arg == kDataDir || arg.starts_with("--data-dir=")) {
            std::string_view folder;
            if (arg != kDataDir) {
                folder = arg.substr(kDataDir.size() + 1);
            } else if (i + 1 < args.size()) {
                folder = args[++i];
            }
            if (folder.empty()) {
                line.error = "option '--data-dir' needs a folder";
            } else {
                line.options.dataDir = std::filesystem::path(folder);
            }
        } else {
            line.error = "unknown option '" + PrintableText(arg) + "'";
        }
    }
    return line;
}
