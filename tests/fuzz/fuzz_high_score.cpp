// libFuzzer target: the best-score reader against the game's original reading (formatted stream
// extraction) as the reference, both on the text itself and on it written to the record file.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "flow/high_score.h"

namespace {

// The script picks the file (in memory when it can) and removes it afterwards.
const char* RecordPath() {
    static const char* const path = std::getenv("HIGH_SCORE_FUZZ_FILE");
    if (path == nullptr) {
        std::abort();
    }
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    int expected = 0;
    if (!(in >> expected)) {
        expected = 0;
    }
    if (ParseBestScore(text) != expected) {
        std::abort();
    }
    {
        std::ofstream out(RecordPath(), std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const std::int32_t read = ReadBestScore(RecordPath()).best;
    // Within the bound the file reads exactly as the stream would; beyond it the reader may only
    // give up (0), never invent a different value.
    if (size <= kMaxBestScoreBytes ? read != expected : (read != 0 && read != expected)) {
        std::abort();
    }
    return 0;
}
