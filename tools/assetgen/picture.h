// Float RGBA pictures and the 8-bit PNG files written from them.
#pragma once

#include <filesystem>
#include <vector>

namespace assetgen {

// Straight (not premultiplied) colour, each component nominally 0..1.
struct Rgba {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

class Picture {
public:
    Picture(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    Rgba& At(int x, int y) { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    const Rgba& At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

private:
    int width_;
    int height_;
    std::vector<Rgba> pixels_;
};

// Fully transparent pixels still reach the screen through bilinear filtering of the colour
// picture, so give them the colour of their visible neighbours instead of black.
void BleedIntoTransparent(Picture& picture);

// Each writer throws std::runtime_error when the file cannot be written. The file appears
// complete or not at all.
void WriteRgbPng(const std::filesystem::path& path, const Picture& picture);
void WriteRgbaPng(const std::filesystem::path& path, const Picture& picture);
// The colour picture (RGB) and its separate 8-bit greyscale alpha picture.
void WriteColorAndAlphaPngs(const std::filesystem::path& colorPath,
                            const std::filesystem::path& alphaPath, const Picture& picture);

// Writes bytes to a temporary name beside the path and renames it into place.
void WriteFileAtomically(const std::filesystem::path& path, const void* data, std::size_t size);

}  // namespace assetgen
