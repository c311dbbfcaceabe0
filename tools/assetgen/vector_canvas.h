// Antialiased drawing of signed-distance shapes on a supersampled canvas, for sprites and icons.
#pragma once

#include <functional>
#include <vector>

#include "picture.h"

namespace assetgen {

struct Vec2 {
    double x = 0.0;
    double y = 0.0;
};

inline Vec2 operator+(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline Vec2 operator*(Vec2 a, double s) {
    return {a.x * s, a.y * s};
}
double Dot(Vec2 a, Vec2 b);
double Length(Vec2 a);

// Signed distance in output pixels: negative inside, positive outside.
using Shape = std::function<double(Vec2)>;
// The straight-alpha colour painted at a point.
using Paint = std::function<Rgba(Vec2)>;

Shape Circle(Vec2 centre, double radius);
// A line segment thickened to the given radius, with round ends.
Shape Capsule(Vec2 a, Vec2 b, double radius);
// An open path of segments thickened to the given radius, with round ends and joints.
Shape Polyline(std::vector<Vec2> points, double radius);
// A simple polygon, either winding.
Shape Polygon(std::vector<Vec2> points);
Shape Union(Shape a, Shape b);
Shape Intersect(Shape a, Shape b);
Shape Subtract(Shape from, Shape cut);
// The shape swollen (or, with a negative amount, shrunk) by a distance: outlines and rims.
Shape Grow(Shape shape, double amount);
// A ring along the shape's edge, `width` wide and centred on it.
Shape Stroke(Shape shape, double width);

Paint Solid(Rgba colour);
// Colour from a at `from` to b at `to`, constant beyond both ends.
Paint LinearGradient(Vec2 from, Rgba a, Vec2 to, Rgba b);

class VectorCanvas {
public:
    // `samples` subsamples per pixel along each axis; the picture is their box-filtered mean.
    VectorCanvas(int width, int height, int samples);

    // Paints over what is there (source-over) wherever the shape covers a subsample.
    void Fill(const Shape& shape, const Paint& paint);

    Picture Resolve() const;

private:
    struct Premultiplied {
        float r = 0.0f;
        float g = 0.0f;
        float b = 0.0f;
        float a = 0.0f;
    };

    int width_;
    int height_;
    int samples_;
    std::vector<Premultiplied> grid_;
};

}  // namespace assetgen
