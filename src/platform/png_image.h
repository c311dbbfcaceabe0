// Decoding of the game's PNG pictures into plain RGBA pixels, with no display involved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // rows top to bottom, RGBA, straight (not premultiplied)
};

// Sides beyond this are refused from the header, before any pixel memory is allocated. The
// game's largest picture is its 800 x 600 background.
inline constexpr int kMaxPictureSide = 4096;
// What all the game's decoded pictures may take together: a handful of small hostile files must
// not be able to ask for gigabytes between them.
inline constexpr std::size_t kMaxDecodedPictureBytes = std::size_t{64} << 20;

// The decoded bytes still allowed to a set of pictures read one after the other. Each picture is
// charged before its pixels are allocated, and refused if it would overrun.
struct PictureBudget {
    std::size_t bytesLeft = kMaxDecodedPictureBytes;
};

// Any PNG colour type; a picture without an alpha channel becomes fully opaque. Only a regular
// file is read (a pipe or device in its place is refused without blocking). With a budget, the
// picture's decoded size is charged to it.
bool ReadPng(const std::filesystem::path& file, RgbaImage& out, std::string& error,
             PictureBudget* budget = nullptr);
bool DecodePng(const void* data, std::size_t size, RgbaImage& out, std::string& error,
               PictureBudget* budget = nullptr);

// Colour from one picture, alpha from the 8-bit value of a second picture of the same size; the
// colour picture's own alpha is ignored.
bool ReadPngWithAlpha(const std::filesystem::path& colorFile,
                      const std::filesystem::path& alphaFile, RgbaImage& out, std::string& error,
                      PictureBudget* budget = nullptr);
bool MergeAlpha(RgbaImage& color, const RgbaImage& alpha, std::string& error);
