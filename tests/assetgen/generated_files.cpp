/*
 * Reads the test data files back: raw bytes, the PNG header fields straight from those bytes,
 * 8-bit PNG pixels decoded through libpng's simplified API, and Ogg Vorbis through libvorbisfile
 * into one float vector per channel. On failure each reader returns its default-built result
 * (`valid` or `ok` false, empty pixels), so tests check those flags first.
 */
#include "generated_files.h"

#include <png.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace assetgen_test {

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

PngHeader ReadPngHeader(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> b = ReadBytes(path);
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PngHeader header;
    // 29 bytes cover the 8-byte signature, 4-byte chunk length, 4-byte "IHDR" type at offset 12
    // and the 13 IHDR data bytes, so offsets 16 to 25 are in range.
    if (b.size() < 29 || !std::equal(std::begin(kSignature), std::end(kSignature), b.begin()) ||
        std::memcmp(&b[12], "IHDR", 4) != 0) {
        return header;
    }
    auto big = [&](std::size_t at) {
        // Big-endian 32-bit field: bytes 00 00 03 20 give 800.
        return static_cast<int>((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]);
    };
    header.valid = true;
    header.width = big(16);
    header.height = big(20);
    header.bitDepth = b[24];
    header.colorType = b[25];
    return header;
}

namespace {

Pixels ReadPng(const std::filesystem::path& path, png_uint_32 format, int channels) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    Pixels pixels;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return pixels;
    }
    image.format = format;
    // PNG_IMAGE_SIZE depends on `image.format`, so the format must be set first.
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
    // A row stride of 0 packs rows with no gaps, matching the indexing of `Pixels::At`.
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        return pixels;
    }
    pixels.width = static_cast<int>(image.width);
    pixels.height = static_cast<int>(image.height);
    pixels.channels = channels;
    pixels.bytes = std::move(bytes);
    return pixels;
}

}  // namespace

Pixels ReadGrey(const std::filesystem::path& path) {
    return ReadPng(path, PNG_FORMAT_GRAY, 1);
}
Pixels ReadRgba(const std::filesystem::path& path) {
    return ReadPng(path, PNG_FORMAT_RGBA, 4);
}

double Audio::Peak() const {
    double peak = 0.0;
    for (const auto& channel : samples) {
        for (float s : channel) {
            peak = std::max(peak, static_cast<double>(std::abs(s)));
        }
    }
    return peak;
}

Audio ReadOgg(const std::filesystem::path& path) {
    Audio audio;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) {
        return audio;
    }
    const vorbis_info* info = ov_info(&file, -1);
    audio.channels = info->channels;
    audio.sampleRate = info->rate;
    audio.declaredFrames = ov_pcm_total(&file, -1);
    audio.samples.resize(static_cast<std::size_t>(audio.channels));
    int section = 0;
    bool failed = false;
    for (;;) {
        float** pcm = nullptr;
        // `got` counts frames per channel: 0 ends the stream, a negative value ends reading early
        // with the samples so far kept and `ok` false.
        const long got = ov_read_float(&file, &pcm, 4096, &section);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            failed = true;
            break;
        }
        for (int c = 0; c < audio.channels; ++c) {
            audio.samples[static_cast<std::size_t>(c)].insert(
                audio.samples[static_cast<std::size_t>(c)].end(), pcm[c], pcm[c] + got);
        }
    }
    // Reached on both normal end and read error, so the file is released either way.
    ov_clear(&file);
    audio.ok = !failed;
    return audio;
}

}  // namespace assetgen_test
