/*
 * Turns float RGBA pictures into 8-bit PNG files and supplies the file write that both the PNG and
 * Ogg writers use. A picture is packed row by row into bytes in the channel layout of the chosen
 * PNG format. libpng encodes those bytes into a memory buffer, and WriteFileAtomically writes that
 * buffer under a temporary name before renaming it into place. BleedIntoTransparent edits a
 * picture in place and changes only the colour of fully transparent pixels.
 */
#include "picture.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace assetgen {

Picture::Picture(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height) {}

void BleedIntoTransparent(Picture& picture) {
    const int w = picture.Width();
    const int h = picture.Height();
    std::vector<bool> known(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Only pixels with some alpha supply colour. Alpha itself is never changed, so bled
            // pixels stay invisible.
            known[static_cast<std::size_t>(y) * w + x] = picture.At(x, y).a > 0.0f;
        }
    }
    // A few rings outward are all bilinear sampling can reach, even when scaled down.
    for (int pass = 0; pass < 4; ++pass) {
        // Newly coloured pixels are marked in next, not known, so each pass spreads colour exactly
        // one ring. A pass reads only pixels it never writes, so the order of pixels within a pass
        // does not change the result.
        std::vector<bool> next = known;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (known[static_cast<std::size_t>(y) * w + x]) {
                    continue;
                }
                float r = 0.0f, g = 0.0f, b = 0.0f;
                int count = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx;
                        const int ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h ||
                            !known[static_cast<std::size_t>(ny) * w + nx]) {
                            continue;
                        }
                        const Rgba& n = picture.At(nx, ny);
                        r += n.r;
                        g += n.g;
                        b += n.b;
                        ++count;
                    }
                }
                // Takes the mean of the known pixels among the eight around it: touching one red
                // and one blue pixel gives (0.5, 0, 0.5). Pixels more than four steps from any
                // visible pixel keep their colour.
                if (count > 0) {
                    Rgba& p = picture.At(x, y);
                    p.r = r / static_cast<float>(count);
                    p.g = g / static_cast<float>(count);
                    p.b = b / static_cast<float>(count);
                    next[static_cast<std::size_t>(y) * w + x] = true;
                }
            }
        }
        known = std::move(next);
    }
}

void WriteFileAtomically(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::filesystem::path temporary = path;
    // The temporary sits beside the target, for example sprite.png.part, so the rename stays
    // within one directory.
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        // Closing before the check makes a failed final flush show up in the stream state.
        out.close();
        if (!out) {
            std::filesystem::remove(temporary);
            throw std::runtime_error("cannot write " + temporary.string());
        }
    }
    std::error_code error;
    // std::filesystem::rename replaces an existing file at path. On any failure the temporary is
    // removed, so no .part file is left behind.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary);
        throw std::runtime_error("cannot rename to " + path.string() + ": " + error.message());
    }
}

namespace {

std::uint8_t ToByte(float v) {
    // Clamps to 0..1 and rounds to nearest: 0.5 becomes 127.5 and rounds to 128, and 1.2 becomes
    // 255.
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// libpng's simplified API writes no time stamp, so equal pixels give equal files.
void EncodePng(const std::filesystem::path& path, int width, int height, png_uint_32 format,
               const std::vector<std::uint8_t>& bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;

    png_alloc_size_t size = 0;
    // A null buffer asks only for the encoded size. The second call encodes into a buffer of that
    // size and sets size to the bytes written. A row stride of 0 means the rows are packed with no
    // gap.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, bytes.data(), 0, nullptr)) {
        throw std::runtime_error("libpng cannot encode " + path.string() + ": " + image.message);
    }
    std::vector<std::uint8_t> encoded(size);
    if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, bytes.data(), 0, nullptr)) {
        throw std::runtime_error("libpng cannot encode " + path.string() + ": " + image.message);
    }
    WriteFileAtomically(path, encoded.data(), size);
}

std::vector<std::uint8_t> Pack(const Picture& picture, bool rgb, bool alpha) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(picture.Width()) * picture.Height() * 4);
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            const Rgba& p = picture.At(x, y);
            if (rgb) {
                bytes.push_back(ToByte(p.r));
                bytes.push_back(ToByte(p.g));
                bytes.push_back(ToByte(p.b));
            }
            if (alpha) {
                bytes.push_back(ToByte(p.a));
            }
        }
    }
    return bytes;
}

}  // namespace

void WriteRgbPng(const std::filesystem::path& path, const Picture& picture) {
    EncodePng(path, picture.Width(), picture.Height(), PNG_FORMAT_RGB, Pack(picture, true, false));
}

void WriteRgbaPng(const std::filesystem::path& path, const Picture& picture) {
    EncodePng(path, picture.Width(), picture.Height(), PNG_FORMAT_RGBA, Pack(picture, true, true));
}

void WriteColorAndAlphaPngs(const std::filesystem::path& colorPath,
                            const std::filesystem::path& alphaPath, const Picture& picture) {
    // These are two independent atomic writes, colour first. If the alpha write throws, the new
    // colour file is already in place.
    EncodePng(colorPath, picture.Width(), picture.Height(), PNG_FORMAT_RGB,
              Pack(picture, true, false));
    EncodePng(alphaPath, picture.Width(), picture.Height(), PNG_FORMAT_GRAY,
              Pack(picture, false, true));
}

}  // namespace assetgen
