/*
 * Builds shapes as functions that return a signed distance for a point, then paints them onto a
 * grid of subsamples. Constructors capture their parameters in lambdas, and the combinators wrap
 * other shapes, so a drawing becomes a tree of nested calls evaluated at each subsample. Fill
 * tests each subsample's sign and blends the paint in premultiplied form. Resolve then averages
 * each pixel's block and converts it back to straight alpha.
 */
#include "vector_canvas.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace assetgen {

double Dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
double Length(Vec2 a) {
    return std::sqrt(Dot(a, a));
}

Shape Circle(Vec2 centre, double radius) {
    return [=](Vec2 p) { return Length(p - centre) - radius; };
}

Shape Capsule(Vec2 a, Vec2 b, double radius) {
    return [=](Vec2 p) {
        const Vec2 pa = p - a;
        const Vec2 ba = b - a;
        // h is the projection of p onto the segment, clamped to 0..1 so that points past either
        // end measure to the nearest end cap.
        const double h = std::clamp(Dot(pa, ba) / Dot(ba, ba), 0.0, 1.0);
        return Length(pa - ba * h) - radius;
    };
}

Shape Polyline(std::vector<Vec2> points, double radius) {
    return [v = std::move(points), radius](Vec2 p) {
        // Starting from the distance to the first point makes a single point a circle of the given
        // radius.
        double best = Dot(p - v[0], p - v[0]);
        for (std::size_t i = 0; i + 1 < v.size(); ++i) {
            const Vec2 e = v[i + 1] - v[i];
            const Vec2 w = p - v[i];
            const double h = std::clamp(Dot(w, e) / Dot(e, e), 0.0, 1.0);
            const Vec2 d = w - e * h;
            best = std::min(best, Dot(d, d));
        }
        return std::sqrt(best) - radius;
    };
}

Shape Polygon(std::vector<Vec2> points) {
    // Distance to the nearest edge, signed by a crossing-number inside test.
    return [v = std::move(points)](Vec2 p) {
        double best = Dot(p - v[0], p - v[0]);
        bool inside = false;
        const std::size_t n = v.size();
        // j trails i, so the pairs cover every edge, including the closing edge from the last
        // point back to the first.
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            const Vec2 e = v[j] - v[i];
            const Vec2 w = p - v[i];
            const double h = std::clamp(Dot(w, e) / Dot(e, e), 0.0, 1.0);
            const Vec2 d = w - e * h;
            best = std::min(best, Dot(d, d));
            // Counts the edges crossed by a ray from p toward +x; an odd count means inside,
            // whichever way the polygon winds.
            if ((v[i].y > p.y) != (v[j].y > p.y) &&
                p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x) {
                inside = !inside;
            }
        }
        const double distance = std::sqrt(best);
        return inside ? -distance : distance;
    };
}

Shape Union(Shape a, Shape b) {
    return [a = std::move(a), b = std::move(b)](Vec2 p) { return std::min(a(p), b(p)); };
}

Shape Intersect(Shape a, Shape b) {
    return [a = std::move(a), b = std::move(b)](Vec2 p) { return std::max(a(p), b(p)); };
}

Shape Subtract(Shape from, Shape cut) {
    // Negative only where from is inside and cut is outside.
    return [a = std::move(from), b = std::move(cut)](Vec2 p) { return std::max(a(p), -b(p)); };
}

Shape Grow(Shape shape, double amount) {
    return [s = std::move(shape), amount](Vec2 p) { return s(p) - amount; };
}

Shape Stroke(Shape shape, double width) {
    // Negative within half the width on either side of the edge, so only a band along the boundary
    // fills.
    return [s = std::move(shape), half = width / 2.0](Vec2 p) { return std::abs(s(p)) - half; };
}

Paint Solid(Rgba colour) {
    return [colour](Vec2) { return colour; };
}

Paint LinearGradient(Vec2 from, Rgba a, Vec2 to, Rgba b) {
    const Vec2 axis = to - from;
    const double length2 = Dot(axis, axis);
    return [=](Vec2 p) {
        // t is the projection of p onto the axis as a fraction of its length. Halfway along gives
        // 0.5, which mixes every channel, alpha included, equally.
        const float t = static_cast<float>(std::clamp(Dot(p - from, axis) / length2, 0.0, 1.0));
        return Rgba{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                    a.a + (b.a - a.a) * t};
    };
}

VectorCanvas::VectorCanvas(int width, int height, int samples)
    : width_(width),
      height_(height),
      samples_(samples),
      grid_(static_cast<std::size_t>(width) * height * samples * samples) {}

void VectorCanvas::Fill(const Shape& shape, const Paint& paint) {
    const int gw = width_ * samples_;
    const int gh = height_ * samples_;
    const double step = 1.0 / samples_;
    for (int gy = 0; gy < gh; ++gy) {
        for (int gx = 0; gx < gw; ++gx) {
            // Subsample centres in pixel units: with 4 samples, pixel 0 is tested at 0.125, 0.375,
            // 0.625 and 0.875. Only the sign is read, and a distance of exactly 0 counts as
            // outside.
            const Vec2 p{(gx + 0.5) * step, (gy + 0.5) * step};
            if (shape(p) >= 0.0) {
                continue;
            }
            const Rgba c = paint(p);
            Premultiplied& d = grid_[static_cast<std::size_t>(gy) * gw + gx];
            const float keep = 1.0f - c.a;
            // Source-over in premultiplied form: half-transparent red over opaque blue leaves
            // (0.5, 0, 0.5, 1).
            d.r = c.r * c.a + d.r * keep;
            d.g = c.g * c.a + d.g * keep;
            d.b = c.b * c.a + d.b * keep;
            d.a = c.a + d.a * keep;
        }
    }
}

Picture VectorCanvas::Resolve() const {
    Picture picture(width_, height_);
    const int gw = width_ * samples_;
    const float weight = 1.0f / static_cast<float>(samples_ * samples_);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            Premultiplied sum;
            for (int sy = 0; sy < samples_; ++sy) {
                for (int sx = 0; sx < samples_; ++sx) {
                    const Premultiplied& s =
                        grid_[static_cast<std::size_t>(y * samples_ + sy) * gw + x * samples_ + sx];
                    sum.r += s.r;
                    sum.g += s.g;
                    sum.b += s.b;
                    sum.a += s.a;
                }
            }
            Rgba& out = picture.At(x, y);
            out.a = sum.a * weight;
            // Dividing by the summed alpha undoes the premultiplication, and the weights cancel.
            // For example, 4 opaque white subsamples out of 16 give alpha 0.25 and colour 1. With
            // no coverage, the colour stays zero.
            if (sum.a > 0.0f) {
                out.r = sum.r / sum.a;
                out.g = sum.g / sum.a;
                out.b = sum.b / sum.a;
            }
        }
    }
    return picture;
}

}  // namespace assetgen
