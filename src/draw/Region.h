#pragma once
// Regions with the old GDI's pixel rules: a rectangle region holds the pixels left <= x < right,
// top <= y < bottom; a polygon region holds what the even-odd fill of the polygon covers. Kept as
// sorted bands of spans so that point and rectangle tests are fast.
#include <cstdint>
#include <vector>

#include "draw/Types.h"

namespace bw {

class Region {
public:
    Region() = default;
    static Region FromRect(const TRect& rect);
    static Region FromPolygon(const TPoint* points, int32_t count);  // even-odd (ALTERNATE)

    void Offset(int32_t dx, int32_t dy);
    // this minus other
    Region Difference(const Region& other) const;
    Region Union(const Region& other) const;
    bool Contains(int32_t x, int32_t y) const;
    // true when any pixel of the rectangle lies in the region
    bool IntersectsRect(const TRect& rect) const;
    bool Empty() const;
    TRect Bounds() const;

    struct Band {
        int32_t top, bottom;           // rows top <= y < bottom
        std::vector<int32_t> spans;    // pairs [x0, x1)
    };
    const std::vector<Band>& Bands() const { return bands_; }

private:
    std::vector<Band> bands_;
};

}  // namespace bw
