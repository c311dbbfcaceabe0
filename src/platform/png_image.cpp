#include "platform/png_image.h"

#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Far beyond any picture of the game; keeps a hostile header from asking for gigabytes.
constexpr png_uint_32 kMaxSide = 8192;
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

bool Finish(png_image& image, RgbaImage& out, std::string& error) {
    if (PNG_IMAGE_FAILED(image)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide ||
        image.height > kMaxSide) {
        error = "picture size " + std::to_string(image.width) + " x " +
                std::to_string(image.height) + " is out of range";
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels = std::move(pixels);
    return true;
}

}  // namespace

bool DecodePng(const void* data, std::size_t size, RgbaImage& out, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, data, size);
    return Finish(image, out, error);
}

bool ReadPng(const std::filesystem::path& file, RgbaImage& out, std::string& error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    if (size > kMaxFileBytes) {
        error = "file is too large for a picture";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot be opened";
        return false;
    }
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.empty()) {
        error = "file is empty";
        return false;
    }
    return DecodePng(bytes.data(), bytes.size(), out, error);
}

bool MergeAlpha(RgbaImage& color, const RgbaImage& alpha, std::string& error) {
    if (alpha.width != color.width || alpha.height != color.height) {
        error = "alpha picture is " + std::to_string(alpha.width) + " x " +
                std::to_string(alpha.height) + ", colour picture " + std::to_string(color.width) +
                " x " + std::to_string(color.height);
        return false;
    }
    // A greyscale picture decodes with r = g = b = its 8-bit value.
    for (std::size_t i = 0; i < color.pixels.size(); i += 4) {
        color.pixels[i + 3] = alpha.pixels[i];
    }
    return true;
}

bool ReadPngWithAlpha(const std::filesystem::path& colorFile,
                      const std::filesystem::path& alphaFile, RgbaImage& out, std::string& error) {
    RgbaImage color;
    RgbaImage alpha;
    if (!ReadPng(colorFile, color, error)) {
        error = colorFile.string() + ": " + error;
        return false;
    }
    if (!ReadPng(alphaFile, alpha, error)) {
        error = alphaFile.string() + ": " + error;
        return false;
    }
    if (!MergeAlpha(color, alpha, error)) {
        error = alphaFile.string() + ": " + error;
        return false;
    }
    out = std::move(color);
    return true;
}
