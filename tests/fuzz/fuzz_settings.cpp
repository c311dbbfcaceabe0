// libFuzzer target: the settings reader. Whatever the text, what it reads must write out as a file
// that reads back cleanly as the same settings, and a problem is reported as one printable line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "flow/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Settings read;
    const std::string problem = ParseSettings(text, read);
    for (const char c : problem) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            std::abort();
        }
    }
    Settings again;
    again.fullscreen = !read.fullscreen;
    again.muted = !read.muted;
    if (!ParseSettings(FormatSettings(read), again).empty() || !(again == read)) {
        std::abort();
    }
    return 0;
}
