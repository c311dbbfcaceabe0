// Helpers for the data file tests: where the files are, and reading PNG and Ogg Vorbis back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace assetgen_test {

inline const std::filesystem::path kDataDir = ASSETGEN_DATA_DIR;
inline const std::filesystem::path kIconDir = ASSETGEN_ICON_DIR;

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);

// The header fields of a PNG file as written, before any conversion by a decoder.
struct PngHeader {
    bool valid = false;
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int colorType = 0;  // 0 grey, 2 RGB, 6 RGBA
};
PngHeader ReadPngHeader(const std::filesystem::path& path);

// Decoded 8-bit pixels, `channels` bytes each (1 grey, 4 RGBA); empty on failure.
struct Pixels {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<std::uint8_t> bytes;

    std::uint8_t At(int x, int y, int channel) const {
        return bytes[(static_cast<std::size_t>(y) * width + x) * channels + channel];
    }
};
Pixels ReadGrey(const std::filesystem::path& path);
Pixels ReadRgba(const std::filesystem::path& path);

// A decoded Ogg Vorbis file; `ok` is false if libvorbisfile cannot open or read it.
struct Audio {
    bool ok = false;
    int channels = 0;
    long sampleRate = 0;
    long long declaredFrames = 0;             // what the stream's granule positions promise
    std::vector<std::vector<float>> samples;  // one vector per channel

    std::size_t Frames() const { return samples.empty() ? 0 : samples[0].size(); }
    double Peak() const;
    double Seconds() const { return static_cast<double>(Frames()) / sampleRate; }
};
Audio ReadOgg(const std::filesystem::path& path);

}  // namespace assetgen_test
