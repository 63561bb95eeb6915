#pragma once
// Regions with the old GDI's pixel rules: a rectangle region holds the pixels left <= x < right,
// top <= y < bottom; a polygon region holds what the even-odd fill of the polygon covers. Kept as
// sorted bands of spans so that point and rectangle tests are fast.
//
// Polygon pixel rule: pixel (x, y) belongs to a polygon region when the point (x, y), its top-left
// corner, lies inside the even-odd fill of the outline, where a point exactly on a left or top
// edge counts as inside and one on a right or bottom edge as outside. So the polygon
// (0,0) (10,0) (10,10) (0,10) gives exactly the rectangle region (0, 0)-(10, 10), and polygons that
// share an edge never share a pixel.
#include <cstdint>
#include <vector>

#include "draw/Types.h"

namespace bw {

// A set of pixels, such as the map's open water or the fill of a polygon. A value: copies are
// independent, and the set operations return a new region.
class Region {
public:
    Region() = default;
    static Region FromRect(const Rect& rect);                       // empty when the rect is
    static Region FromPolygon(const Point* points, int32_t count);  // even-odd (ALTERNATE)

    // Moves every pixel; false, and nothing moved, when a coordinate would leave 32 bits.
    bool Offset(int32_t dx, int32_t dy);
    // this minus other
    Region Difference(const Region& other) const;
    Region Union(const Region& other) const;
    Region Intersection(const Region& other) const;
    bool Contains(int32_t x, int32_t y) const;
    // true when any pixel of the rectangle lies in the region; an empty rectangle has none
    bool IntersectsRect(const Rect& rect) const;
    bool Empty() const { return bands_.empty(); }
    // smallest rectangle holding every pixel; all zero for an empty region
    Rect Bounds() const;

    // The form is canonical (bands sorted, disjoint, none empty, neighbours with equal spans
    // merged; spans sorted, disjoint and not touching), so equal pixel sets compare equal.
    struct Band {
        int32_t top, bottom;         // rows top <= y < bottom
        std::vector<int32_t> spans;  // pairs [x0, x1)
        bool operator==(const Band&) const = default;
    };
    const std::vector<Band>& Bands() const { return bands_; }
    bool operator==(const Region&) const = default;

private:
    enum class Op { Union, Difference, Intersection };
    Region Combine(const Region& other, Op op) const;
    // Appends a band, merging it with the last one when that ends at top with the same spans.
    void Append(int32_t top, int32_t bottom, std::vector<int32_t>&& spans);

    std::vector<Band> bands_;
};

}  // namespace bw
