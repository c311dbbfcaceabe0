// libFuzzer target: the picture decoder and the alpha merge. An input is decoded whole; when a
// second PNG signature follows the first, the two parts are decoded as colour and alpha and merged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/png_image.h"

namespace {

// What every decoded picture must satisfy, whatever the input was.
void CheckDecoded(bool ok, const RgbaImage& image, const std::string& error) {
    if (!ok) {
        if (error.empty()) {
            std::abort();
        }
        return;
    }
    if (image.width < 1 || image.height < 1 || image.width > 4096 || image.height > 4096 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
        std::abort();
    }
}

bool Decode(const std::uint8_t* data, std::size_t size, RgbaImage& image) {
    std::string error;
    const bool ok = DecodePng(data, size, image, error);
    CheckDecoded(ok, image, error);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RgbaImage whole;
    Decode(data, size, whole);

    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::size_t split = 8;
    while (split + 8 <= size && std::memcmp(data + split, kSignature, 8) != 0) {
        ++split;
    }
    RgbaImage color;
    RgbaImage alpha;
    if (split + 8 > size || !Decode(data, split, color) ||
        !Decode(data + split, size - split, alpha)) {
        return 0;
    }
    const RgbaImage before = color;
    std::string error;
    const bool merged = MergeAlpha(color, alpha, error);
    const bool sameSize = color.width == alpha.width && color.height == alpha.height;
    if (merged != sameSize || (!merged && (error.empty() || color.pixels != before.pixels))) {
        std::abort();
    }
    for (std::size_t i = 0; merged && i < color.pixels.size(); i += 4) {
        if (std::memcmp(&color.pixels[i], &before.pixels[i], 3) != 0 ||
            color.pixels[i + 3] != alpha.pixels[i]) {
            std::abort();
        }
    }
    return 0;
}
