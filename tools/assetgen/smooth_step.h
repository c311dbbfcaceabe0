// The smooth 0-to-1 ramp that the pictures use for soft edges.
#pragma once

#include <algorithm>

namespace assetgen {

// 0 below edge0, 1 above edge1, and a cubic ease between them with zero slope at both ends.
inline double SmoothStep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

}  // namespace assetgen
