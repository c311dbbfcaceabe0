/*
 * Decodes PNG bytes with libpng's simplified API into 8-bit RGBA, refusing bad headers, oversized
 * sides and pictures that would overrun a shared budget before any pixel memory is allocated.
 * ReadPng reads a bounded regular file and passes its bytes to DecodePng, and both end in Finish,
 * which checks the header, charges the budget and reads the pixels. ReadPngWithAlpha reads two
 * pictures against the same budget, then MergeAlpha copies the second one's first byte per pixel
 * into the first one's alpha, with any reason prefixed by the failing file's printable path.
 */
#include "platform/png_image.h"

#include <png.h>

#include <cstring>

#include "platform/regular_file.h"

namespace {

constexpr png_uint_32 kMaxSide = kMaxPictureSide;
// A file longer than 64 MiB is refused before any decoding starts.
constexpr std::size_t kMaxFileBytes = 64u << 20;

// Each failure path frees the image's libpng state before returning false.
bool Finish(png_image& image, RgbaImage& out, std::string& error, PictureBudget* budget) {
    // A failed begin_read, such as bytes that are not a PNG or a truncated header, shows here with
    // libpng's own message.
    if (PNG_IMAGE_FAILED(image)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    // Checked from the header alone, so a 5000 x 10 or a 0 x 3 picture is refused before anything
    // is allocated.
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide ||
        image.height > kMaxSide) {
        error = "picture size " + std::to_string(image.width) + " x " +
                std::to_string(image.height) + " is out of range";
        png_image_free(&image);
        return false;
    }
    // Asking for RGBA makes libpng convert any colour type to 4 bytes a pixel, so the size is
    // width × height × 4: the 800 x 600 background takes 1,920,000 bytes.
    image.format = PNG_FORMAT_RGBA;
    const std::size_t bytes = PNG_IMAGE_SIZE(image);
    if (budget != nullptr) {
        // A refused picture leaves bytesLeft unchanged.
        if (bytes > budget->bytesLeft) {
            error = "picture size " + std::to_string(image.width) + " x " +
                    std::to_string(image.height) +
                    " is more than the pictures together may take (" +
                    std::to_string(kMaxDecodedPictureBytes >> 20) + " MB)";
            png_image_free(&image);
            return false;
        }
        budget->bytesLeft -= bytes;
    }
    std::vector<std::uint8_t> pixels(bytes);
    // A stride of 0 packs the rows one after another at width × 4 bytes.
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

bool DecodePng(const void* data, std::size_t size, RgbaImage& out, std::string& error,
               PictureBudget* budget) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, data, size);
    return Finish(image, out, error, budget);
}

bool ReadPng(const std::filesystem::path& file, RgbaImage& out, std::string& error,
             PictureBudget* budget) {
    std::string bytes;
    const FileProblem problem = ReadRegularFile(file, kMaxFileBytes, bytes);
    if (!problem.ok()) {
        error = problem.status == FileStatus::kTooLarge ? "file is too large for a picture"
                                                        : problem.Describe();
        return false;
    }
    // An empty file gets its own reason here instead of going to the decoder.
    if (bytes.empty()) {
        error = "file is empty";
        return false;
    }
    return DecodePng(bytes.data(), bytes.size(), out, error, budget);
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
        // Only the first byte of each alpha pixel is read, so a coloured alpha picture gives its
        // red channel.
        color.pixels[i + 3] = alpha.pixels[i];
    }
    return true;
}

bool ReadPngWithAlpha(const std::filesystem::path& colorFile,
                      const std::filesystem::path& alphaFile, RgbaImage& out, std::string& error,
                      PictureBudget* budget) {
    RgbaImage color;
    RgbaImage alpha;
    // Colour is read first, and both reads are charged to the same budget. A reason reads as
    // "path: file is empty".
    if (!ReadPng(colorFile, color, error, budget)) {
        error = PrintablePath(colorFile) + ": " + error;
        return false;
    }
    if (!ReadPng(alphaFile, alpha, error, budget)) {
        error = PrintablePath(alphaFile) + ": " + error;
        return false;
    }
    if (!MergeAlpha(color, alpha, error)) {
        error = PrintablePath(alphaFile) + ": " + error;
        return false;
    }
    // out is replaced only on success.
    out = std::move(color);
    return true;
}
