#pragma once
// An even-odd test of one point written apart from Region, for the region and land tests to
// compare against.
#include <cstdint>
#include <utility>
#include <vector>

#include "draw/Types.h"

namespace bw::testing {

// Whether sample point (x, y), the pixel's top-left corner, is inside: count the edges crossing
// row y (half-open in y) at or left of x.
inline bool ReferenceInside(const std::vector<Point>& pts, int64_t x, int64_t y) {
    bool in = false;
    for (size_t i = 0; i < pts.size(); ++i) {
        Point a = pts[i], b = pts[(i + 1) % pts.size()];
        if (a.Y == b.Y) continue;
        if (a.Y > b.Y) std::swap(a, b);
        if (y < a.Y || y >= b.Y) continue;
        // crossing xc = a.X + (y - a.Y) * (b.X - a.X) / (b.Y - a.Y); xc <= x
        if ((int64_t(b.Y) - a.Y) * (x - a.X) >= (y - a.Y) * (int64_t(b.X) - a.X)) in = !in;
    }
    return in;
}

}  // namespace bw::testing
