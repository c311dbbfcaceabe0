#include "ball_art.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "smooth_step.h"

namespace assetgen {

namespace {

constexpr int kBallSize = 64;
// Two clear pixels all round keep bilinear sampling at the quad's edge fully transparent.
constexpr double kBallRadius = 30.0;

// Brightness of the halo's colour picture at a distance from the centre, in ball radii.
// Brightest in a ring outside the icon: the halo is added on top of the bonus icon, and a
// bright centre would wash the icon out.
double HaloGlow(double r) {
    const double ring = std::exp(-std::pow((r - 0.78) / 0.2, 2.0));
    const double core = 0.22 * std::exp(-std::pow(r / 0.35, 2.0));
    return std::clamp(0.1 + 0.85 * ring + core, 0.0, 1.0);
}

struct Rgb {
    double r;
    double g;
    double b;
};

// The game's palette, a touch brighter: an icon sits on light desktops as well as dark ones.
constexpr std::array<Rgb, 5> kIconBalls = {{
    {0.95, 0.6, 0.05},  // orange head
    {0.1, 0.8, 0.15},   // green
    {0.6, 0.6, 1.0},    // lavender
    {0.8, 0.08, 0.08},  // red tail
    {0.8, 0.8, 0.1},    // a yellow pickup waiting ahead
}};

}  // namespace

double BallAlpha(double nx, double ny) {
    const double r2 = nx * nx + ny * ny;
    if (r2 >= 1.0) {
        return 0.0;
    }
    const double r = std::sqrt(r2);
    // A sphere lit from the upper left: the flat tint then reads as a rounded bead.
    const double nz = std::sqrt(1.0 - r2);
    constexpr double lx = -0.42, ly = -0.52, lz = 0.744;
    const double lambert = std::max(0.0, nx * lx + ny * ly + nz * lz);
    const double body = 0.45 + 0.55 * lambert;
    const double rim = 1.0 - SmoothStep(0.8, 1.0, r);
    return std::clamp(body * rim, 0.0, 1.0);
}

Picture MakeBallPicture() {
    constexpr int kSamples = 8;
    Picture picture(kBallSize, kBallSize);
    const double centre = kBallSize / 2.0;
    for (int y = 0; y < kBallSize; ++y) {
        for (int x = 0; x < kBallSize; ++x) {
            double alpha = 0.0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double px = x + (sx + 0.5) / kSamples;
                    const double py = y + (sy + 0.5) / kSamples;
                    alpha += BallAlpha((px - centre) / kBallRadius, (py - centre) / kBallRadius);
                }
            }
            const double r = std::hypot(x + 0.5 - centre, y + 0.5 - centre) / kBallRadius;
            const double glow = HaloGlow(r);
            Rgba& p = picture.At(x, y);
            p.r = static_cast<float>(0.92 * glow);
            p.g = static_cast<float>(0.97 * glow);
            p.b = static_cast<float>(1.0 * glow);
            p.a = static_cast<float>(alpha / (kSamples * kSamples));
        }
    }
    return picture;
}

Picture MakeAppIcon(int size) {
    constexpr int kSamples = 4;
    struct Ball {
        double x, y, radius;
    };
    // In units of the icon's width: four beads curving up to the right, a pickup ahead.
    constexpr std::array<Ball, 5> kBalls = {{
        {0.64, 0.36, 0.145},
        {0.45, 0.45, 0.145},
        {0.34, 0.62, 0.145},
        {0.37, 0.82, 0.13},
        {0.80, 0.72, 0.09},
    }};
    Picture picture(size, size);
    const double s = size;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double r = 0.0, g = 0.0, b = 0.0, a = 0.0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double u = (x + (sx + 0.5) / kSamples) / s;
                    const double v = (y + (sy + 0.5) / kSamples) / s;
                    // Rounded square tile.
                    constexpr double kHalf = 0.47, kCorner = 0.19;
                    const double qx = std::abs(u - 0.5) - (kHalf - kCorner);
                    const double qy = std::abs(v - 0.5) - (kHalf - kCorner);
                    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) +
                                           std::min(std::max(qx, qy), 0.0) - kCorner;
                    if (outside >= 0.0) {
                        continue;
                    }
                    // The deep water of the field, lighter towards the top.
                    double cr = 0.03 + 0.09 * (1.0 - v);
                    double cg = 0.07 + 0.19 * (1.0 - v);
                    double cb = 0.14 + 0.22 * (1.0 - v);
                    // Balls add their light, as the game draws them.
                    for (std::size_t i = 0; i < kBalls.size(); ++i) {
                        const double k = BallAlpha((u - kBalls[i].x) / kBalls[i].radius,
                                                   (v - kBalls[i].y) / kBalls[i].radius);
                        cr += kIconBalls[i].r * k;
                        cg += kIconBalls[i].g * k;
                        cb += kIconBalls[i].b * k;
                    }
                    r += std::min(cr, 1.0);
                    g += std::min(cg, 1.0);
                    b += std::min(cb, 1.0);
                    a += 1.0;
                }
            }
            Rgba& p = picture.At(x, y);
            if (a > 0.0) {
                p.r = static_cast<float>(r / a);
                p.g = static_cast<float>(g / a);
                p.b = static_cast<float>(b / a);
            }
            p.a = static_cast<float>(a / (kSamples * kSamples));
        }
    }
    return picture;
}

}  // namespace assetgen
