/*
 * Paints the 800 x 600 backdrop one pixel at a time: a vertical water gradient, light from a point
 * above the screen with noise-driven shafts, slow mottling, faint bubbles, two sand ridges with
 * lit crests, a corner vignette and a dither. Every random source has a fixed seed, so each run
 * yields the same picture. One Prng feeds first the bubble scatter and then the per-pixel dither
 * in row-major order, so changing the bubble count or the loop order changes every dithered pixel;
 * the noise is hashed from coordinates and does not depend on call order.
 */
#include "background.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "prng.h"
#include "smooth_step.h"

namespace assetgen {

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

double Mix(double a, double b, double t) {
    return a + (b - a) * t;
}

// Smooth value noise on an integer lattice, hashed from the seed.
class ValueNoise {
public:
    explicit ValueNoise(std::uint64_t seed) : seed_(seed) {}

    // Bilinear blend of the four surrounding lattice values, with SmoothStep easing the fractions
    // so the slope is zero at lattice lines.
    double At(double x, double y) const {
        const double fx = std::floor(x);
        const double fy = std::floor(y);
        const auto ix = static_cast<std::int64_t>(fx);
        const auto iy = static_cast<std::int64_t>(fy);
        const double tx = SmoothStep(0.0, 1.0, x - fx);
        const double ty = SmoothStep(0.0, 1.0, y - fy);
        return Mix(Mix(Lattice(ix, iy), Lattice(ix + 1, iy), tx),
                   Mix(Lattice(ix, iy + 1), Lattice(ix + 1, iy + 1), tx), ty);
    }

    // Several octaves, 0..1 around 0.5.
    double Fbm(double x, double y, int octaves) const {
        // Each octave raises the frequency by 2.03, with an offset so octaves do not line up, and
        // halves the weight; dividing by the summed weights keeps the result in the range of At.
        // With 3 octaves the weights sum to 0.5 + 0.25 + 0.125 = 0.875.
        double sum = 0.0, amplitude = 0.5, norm = 0.0;
        for (int i = 0; i < octaves; ++i) {
            sum += amplitude * At(x, y);
            norm += amplitude;
            x = x * 2.03 + 17.1;
            y = y * 2.03 + 5.3;
            amplitude *= 0.5;
        }
        return sum / norm;
    }

private:
    double Lattice(std::int64_t x, std::int64_t y) const {
        // The lattice point and seed are mixed into one Prng seed, so each integer point always
        // gets the same value.
        Prng hash(seed_ ^ (static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull) ^
                  (static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full));
        return hash.Uniform();
    }

    std::uint64_t seed_;
};

struct Rgb {
    double r;
    double g;
    double b;
};

Rgb Lerp(Rgb a, Rgb b, double t) {
    return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t)};
}

struct Bubble {
    double x;
    double y;
    double radius;
    double strength;
};

// Out-of-focus motes drifting in the water: depth without anything that looks like a pickup,
// so they stay faint, pale and mostly high up.
std::vector<Bubble> ScatterBubbles(Prng& random) {
    std::vector<Bubble> bubbles;
    for (int i = 0; i < 38; ++i) {
        const double size = random.Uniform();
        // Raising the uniform to 1.5 pulls bubbles towards the top: a draw of 0.5 puts one at y ≈
        // 212. Squaring the size makes small ones common; radii run from 4 to 38.
        bubbles.push_back({random.Range(0.0, kWidth), kHeight * std::pow(random.Uniform(), 1.5),
                           4.0 + 34.0 * size * size, random.Range(0.018, 0.05)});
    }
    return bubbles;
}

// Height of a dune ridge along the bottom at column x.
double Ridge(const ValueNoise& noise, double x, double base, double swell, double phase) {
    // Two sines of different periods give the swell; the noise term adds up to ±6 pixels of
    // irregularity.
    return base + swell * std::sin(x / 150.0 + phase) +
           0.45 * swell * std::sin(x / 61.0 + 2.0 * phase) +
           12.0 * (noise.Fbm(x / 90.0, phase * 10.0, 3) - 0.5);
}

}  // namespace

Picture MakeBackground() {
    Prng random(0x5EAB0770);
    const ValueNoise noise(0xB6D5);
    const std::vector<Bubble> bubbles = ScatterBubbles(random);

    const Rgb surface{0.19, 0.38, 0.46};
    const Rgb deep{0.045, 0.1, 0.18};
    const Rgb farDune{0.08, 0.17, 0.22};
    const Rgb nearDune{0.04, 0.08, 0.11};
    const Rgb light{0.5, 0.8, 0.78};
    // Above the top edge, so the glow ring, brightest at distance 260, touches the top of the
    // screen at x = 300.
    const double sunX = 300.0, sunY = -260.0;

    Picture picture(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double u = (x + 0.5) / kWidth;
            const double v = (y + 0.5) / kHeight;
            Rgb c = Lerp(surface, deep, std::pow(v, 0.8));

            // Light from the surface, up and to the left, with faint shafts fanning out.
            const double dx = x - sunX;
            const double dy = y - sunY;
            const double distance = std::hypot(dx, dy);
            const double glow = std::exp(-std::pow((distance - 260.0) / 330.0, 2.0));
            // Angle from the vertical through the light source, so the shafts fan out from it.
            const double angle = std::atan2(dx, dy);
            const double shafts =
                std::pow(noise.Fbm(angle * 7.0 + 3.0, distance / 900.0, 3), 3.0) * 2.4;
            // The shafts fade downward, to 1/e of their strength by y = 330.
            const double shaftFade = std::exp(-y / 330.0) * SmoothStep(-0.2, 0.3, 1.0 - v);
            const double lit = 0.24 * glow + 0.18 * shafts * shaftFade;
            c.r += light.r * lit;
            c.g += light.g * lit;
            c.b += light.b * lit;

            // Soft, slow mottling so broad areas are not flat.
            const double mottle = noise.Fbm(u * 6.0, v * 4.5, 4) - 0.5;
            c.r *= 1.0 + 0.16 * mottle;
            c.g *= 1.0 + 0.16 * mottle;
            c.b *= 1.0 + 0.16 * mottle;

            for (const Bubble& b : bubbles) {
                const double d = std::hypot(x + 0.5 - b.x, y + 0.5 - b.y);
                if (d > b.radius) {
                    continue;
                }
                // The soft edge is 22 % of the radius but never under 1.2 pixels.
                const double edge = std::max(1.2, b.radius * 0.22);
                const double body = 1.0 - SmoothStep(b.radius - edge, b.radius, d);
                const double rim = std::exp(-std::pow((d - b.radius + edge) / edge, 2.0));
                const double k = b.strength * (body * 0.8 + rim * 0.3);
                c.r += 0.6 * k;
                c.g += 0.9 * k;
                c.b += 0.95 * k;
            }

            // Two ridges of sand along the bottom, the far one paler: a floor and some depth.
            const double far = Ridge(noise, x, 512.0, 14.0, 0.7);
            const double near = Ridge(noise, x, 556.0, 11.0, 2.9);
            // 0 above a ridge line and 1 below it, over a 3-pixel blend; larger y is deeper into
            // the sand.
            const double inFar = SmoothStep(far - 1.5, far + 1.5, y);
            const double inNear = SmoothStep(near - 1.5, near + 1.5, y);
            const double sand = 0.85 + 0.3 * noise.Fbm(x / 14.0, y / 5.0, 3);
            // The far dune darkens towards the water colour by up to half over the 70 pixels below
            // its crest.
            const Rgb farColour = Lerp(farDune, deep, SmoothStep(far, far + 70.0, y) * 0.5);
            c = Lerp(c, Rgb{farColour.r * sand, farColour.g * sand, farColour.b * sand}, inFar);
            // The near dune is up to 1.7 times brighter just below its crest, falling back to
            // plain within 28 pixels.
            const double nearShade = 1.0 + 0.7 * (1.0 - SmoothStep(near, near + 28.0, y));
            c = Lerp(c,
                     Rgb{nearDune.r * sand * nearShade, nearDune.g * sand * nearShade,
                         nearDune.b * sand * nearShade},
                     inNear);
            // Crests catch the light from above.
            const double crest = std::exp(-std::pow((y - far - 3.0) / 4.0, 2.0)) * (1.0 - inNear) +
                                 std::exp(-std::pow((y - near - 3.0) / 4.0, 2.0));
            c.r += 0.02 * crest;
            c.g += 0.04 * crest;
            c.b += 0.05 * crest;

            // Vignette toward the corners keeps the eye on the middle of the field.
            const double cx = u - 0.5;
            const double cy = v - 0.45;
            // Centred a little above the middle. The darkening caps at 38 %: at a corner (0.25 +
            // 0.3025) times 2.2 exceeds 1, so vignette is 0.62.
            const double vignette =
                1.0 - 0.38 * std::pow(std::min(1.0, (cx * cx + cy * cy) * 2.2), 1.3);

            // Triangular dither of one 8-bit step: at 45 % on screen a plain gradient would band.
            const double dither = (random.Uniform() + random.Uniform() - 1.0) / 255.0;
            Rgba& p = picture.At(x, y);
            p.r = static_cast<float>(c.r * vignette + dither);
            p.g = static_cast<float>(c.g * vignette + dither);
            p.b = static_cast<float>(c.b * vignette + dither);
            p.a = 1.0f;
        }
    }
    return picture;
}

}  // namespace assetgen
