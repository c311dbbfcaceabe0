/*
 * Draws the three 64 x 64 bonus icons as vector shapes on a canvas sampled 8 x 8 times per pixel.
 * Each icon is painted in layers, later fills covering earlier ones: first the whole outline, as
 * the shape grown by kOutline and filled with ink, then the shaded parts on top, then small
 * details, before Resolve turns the canvas into a picture. MakeBonusIcon picks the drawing for a
 * bonus type and passes the result through BleedIntoTransparent.
 */
#include "bonus_icons.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "vector_canvas.h"

namespace assetgen {

namespace {

constexpr int kSize = 64;
constexpr int kSamples = 8;
// At 26 to 32 pixels on screen this is about 1.5 pixels: enough to hold the shape against
// the additive halo that the game lays over the icon.
constexpr double kOutline = 3.0;
constexpr Rgba kInk{0.05f, 0.05f, 0.12f, 1.0f};

Picture DrawBolt() {
    VectorCanvas canvas(kSize, kSize, kSamples);
    // Seven corners of a zigzag bolt, wide along the top at y = 5.5 and coming to a point at (19,
    // 58.5).
    const Shape bolt = Polygon(
        {{24.5, 5.5}, {47.5, 5.5}, {38.5, 22.5}, {52, 22.5}, {19, 58.5}, {25.5, 35}, {12, 35}});
    canvas.Fill(Grow(bolt, kOutline), Solid(kInk));
    canvas.Fill(bolt, LinearGradient({32, 6}, {1.0f, 0.62f, 0.08f, 1.0f}, {32, 58},
                                     {0.95f, 0.42f, 0.02f, 1.0f}));
    // A lighter core gives the bolt a bevel, so it looks struck rather than printed.
    canvas.Fill(Grow(bolt, -3.2), LinearGradient({28, 8}, {1.0f, 1.0f, 0.78f, 1.0f}, {30, 56},
                                                 {1.0f, 0.8f, 0.2f, 1.0f}));
    return canvas.Resolve();
}

Picture DrawSnail() {
    VectorCanvas canvas(kSize, kSize, kSamples);
    const Vec2 shellCentre{25.0, 30.0};
    const double shellRadius = 18.0;
    const Shape foot =
        Union(Capsule({14, 50}, {46, 50}, 6.5), Capsule({45, 50}, {49.5, 38.5}, 6.5));
    const Shape feelers =
        Union(Union(Capsule({50, 37}, {54, 24}, 2.2), Circle({54.5, 22}, 3.4)),
              Union(Capsule({47, 36}, {43.5, 22.5}, 2.2), Circle({43, 20.5}, 3.4)));
    const Shape shell = Circle(shellCentre, shellRadius);
    const Shape body = Union(foot, feelers);

    canvas.Fill(Grow(Union(body, shell), kOutline), Solid(kInk));
    canvas.Fill(body, LinearGradient({30, 36}, {0.72f, 1.0f, 0.82f, 1.0f}, {30, 57},
                                     {0.35f, 0.78f, 0.6f, 1.0f}));
    // The shell's own outline is painted over the body, so its ink edge separates shell from body
    // where they overlap.
    canvas.Fill(Grow(shell, kOutline), Solid(kInk));
    canvas.Fill(shell, LinearGradient({14, 16}, {1.0f, 0.9f, 0.62f, 1.0f}, {36, 46},
                                      {0.86f, 0.5f, 0.22f, 1.0f}));
    // The shell's spiral: an Archimedean curve from the rim inward.
    constexpr int kSteps = 56;
    constexpr double kTurns = 2.0;
    std::vector<Vec2> curve;
    for (int i = 0; i <= kSteps; ++i) {
        const double t = static_cast<double>(i) / kSteps;
        const double angle = -std::numbers::pi / 2.0 + t * kTurns * 2.0 * std::numbers::pi;
        const double radius = (shellRadius - 3.0) * (1.0 - t) + 1.5 * t;
        curve.push_back(
            {shellCentre.x + radius * std::cos(angle), shellCentre.y + radius * std::sin(angle)});
    }
    const Shape spiral = Union(Polyline(std::move(curve), 2.0), Circle(shellCentre, 2.6));
    canvas.Fill(spiral, Solid({0.36f, 0.17f, 0.07f, 1.0f}));
    canvas.Fill(Circle({50.5, 42.0}, 1.9), Solid(kInk));  // eye
    return canvas.Resolve();
}

Picture DrawScissors() {
    VectorCanvas canvas(kSize, kSize, kSamples);
    const Vec2 pivot{32, 32};
    struct Half {
        Vec2 tip;
        Vec2 ring;
    };
    // The halves cross: each tip is at the top on one side and its ring at the bottom on the
    // other.
    const Half halves[2] = {{{12, 7}, {44.5, 46.5}}, {{52, 7}, {19.5, 46.5}}};
    const double ringRadius = 8.2;
    const double ringWidth = 5.6;

    Shape blades;
    Shape handles;
    for (const Half& h : halves) {
        // Unit vector from the tip to the pivot, then its perpendicular.
        const Vec2 along = (pivot - h.tip) * (1.0 / Length(pivot - h.tip));
        const Vec2 across{-along.y, along.x};
        // The blade runs from the tip to the pivot, 6 units wide to one side and 3.6 to the other,
        // and ends 6 units past the pivot.
        const Shape blade =
            Polygon({h.tip, pivot + across * 6.0, pivot + along * 6.0, pivot - across * 3.6});
        const Vec2 toRing = h.ring - pivot;
        // The ring's centre pulled back towards the pivot by one ring radius, so the shank stops
        // at the ring's edge.
        const Vec2 shankEnd = h.ring - toRing * (ringRadius / Length(toRing));
        const Shape handle =
            Union(Capsule(pivot, shankEnd, 3.4), Stroke(Circle(h.ring, ringRadius), ringWidth));
        // The first pass assigns; later passes union into the shape built so far.
        blades = blades ? Union(std::move(blades), blade) : blade;
        handles = handles ? Union(std::move(handles), handle) : handle;
    }
    canvas.Fill(Grow(Union(blades, handles), kOutline), Solid(kInk));
    canvas.Fill(handles, LinearGradient({32, 36}, {1.0f, 0.55f, 0.25f, 1.0f}, {32, 58},
                                        {0.8f, 0.2f, 0.08f, 1.0f}));
    canvas.Fill(blades, LinearGradient({20, 8}, {1.0f, 1.0f, 1.0f, 1.0f}, {40, 34},
                                       {0.62f, 0.68f, 0.8f, 1.0f}));
    canvas.Fill(Circle(pivot, 2.6), Solid(kInk));  // the rivet
    return canvas.Resolve();
}

}  // namespace

Picture MakeBonusIcon(BonusIcon icon) {
    // kShorten breaks out to the scissors, and so does any value the switch does not name.
    Picture picture = [icon] {
        switch (icon) {
            case BonusIcon::kFaster:
                return DrawBolt();
            case BonusIcon::kSlower:
                return DrawSnail();
            case BonusIcon::kShorten:
                break;
        }
        return DrawScissors();
    }();
    BleedIntoTransparent(picture);
    return picture;
}

}  // namespace assetgen
