// The colour value shared by the world and the drawing kit: four floats in 0..1, not premultiplied.
#pragma once

struct RgbaColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr RgbaColor() = default;
    constexpr RgbaColor(float red, float green, float blue, float alpha)
        : r(red), g(green), b(blue), a(alpha) {}

    // The same colour with its alpha replaced.
    constexpr RgbaColor WithAlpha(float alpha) const { return {r, g, b, alpha}; }

    constexpr bool operator==(const RgbaColor&) const = default;
};

inline constexpr RgbaColor kBlack{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr RgbaColor kWhite{1.0f, 1.0f, 1.0f, 1.0f};
