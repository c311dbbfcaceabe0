// Decoding of the game's PNG pictures into plain RGBA pixels, with no display involved.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // rows top to bottom, RGBA, straight (not premultiplied)
};

// Any PNG colour type; a picture without an alpha channel becomes fully opaque.
bool ReadPng(const std::filesystem::path& file, RgbaImage& out, std::string& error);
bool DecodePng(const void* data, std::size_t size, RgbaImage& out, std::string& error);

// Colour from one picture, alpha from the 8-bit value of a second picture of the same size; the
// colour picture's own alpha is ignored.
bool ReadPngWithAlpha(const std::filesystem::path& colorFile,
                      const std::filesystem::path& alphaFile, RgbaImage& out, std::string& error);
bool MergeAlpha(RgbaImage& color, const RgbaImage& alpha, std::string& error);
