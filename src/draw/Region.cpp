#include "draw/Region.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace bw {

namespace {

// Coordinates are limited as the old GDI limits them, so that no product below overflows and a
// stray value cannot ask for billions of rows.
constexpr int64_t kCoordLimit = int64_t(1) << 27;

// Floor and ceiling of a / b for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

}  // namespace

void Region::Append(int32_t top, int32_t bottom, std::vector<int32_t>&& spans) {
    if (top >= bottom || spans.empty()) return;
    if (!bands_.empty() && bands_.back().bottom == top && bands_.back().spans == spans) {
        bands_.back().bottom = bottom;
        return;
    }
    bands_.push_back(Band{top, bottom, std::move(spans)});
}

Region Region::FromRect(const Rect& rect) {
    Region r;
    if (!rect.Empty()) r.Append(rect.Top, rect.Bottom, {rect.Left, rect.Right});
    return r;
}

Region Region::FromPolygon(const Point* points, int32_t count) {
    Region r;
    if (!points || count < 3) return r;
    int64_t minY = std::numeric_limits<int64_t>::max(), maxY = std::numeric_limits<int64_t>::min();
    for (int32_t i = 0; i < count; ++i) {
        if (std::abs(int64_t(points[i].X)) > kCoordLimit || std::abs(int64_t(points[i].Y)) > kCoordLimit) return r;
        minY = std::min<int64_t>(minY, points[i].Y);
        maxY = std::max<int64_t>(maxY, points[i].Y);
    }
    struct Edge {
        int64_t xTop, yTop, dx, dy;  // upper end point and the way to the lower one, dy > 0
    };
    std::vector<Edge> edges;
    edges.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        Point a = points[i], b = points[(i + 1) % count];
        if (a.Y == b.Y) continue;  // horizontal edges never cross a sampling row
        if (a.Y > b.Y) std::swap(a, b);
        edges.push_back(Edge{a.X, a.Y, int64_t(b.X) - a.X, int64_t(b.Y) - a.Y});
    }
    std::vector<int32_t> crossings, spans;
    for (int64_t y = minY; y < maxY; ++y) {
        crossings.clear();
        for (const Edge& e : edges) {
            // Half-open in y: an edge holds rows yTop <= y < yTop + dy, so a vertex is crossed once.
            if (y < e.yTop || y >= e.yTop + e.dy) continue;
            // Pixels start at the first column at or right of the crossing: a sample point on a
            // left edge is inside, one on a right edge outside.
            crossings.push_back(int32_t(CeilDiv(e.xTop * e.dy + (y - e.yTop) * e.dx, e.dy)));
        }
        std::sort(crossings.begin(), crossings.end());
        spans.clear();
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            const int32_t x0 = crossings[i], x1 = crossings[i + 1];
            if (x0 >= x1) continue;
            if (!spans.empty() && spans.back() >= x0)
                spans.back() = std::max(spans.back(), x1);  // touching spans join
            else
                spans.insert(spans.end(), {x0, x1});
        }
        r.Append(int32_t(y), int32_t(y + 1), std::vector<int32_t>(spans));
    }
    return r;
}

bool Region::Offset(int32_t dx, int32_t dy) {
    if (bands_.empty()) return true;
    const Rect b = Bounds();
    auto fits = [](int64_t v) { return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max(); };
    if (!fits(int64_t(b.Left) + dx) || !fits(int64_t(b.Right) + dx) || !fits(int64_t(b.Top) + dy) ||
        !fits(int64_t(b.Bottom) + dy))
        return false;
    for (Band& band : bands_) {
        band.top += dy;
        band.bottom += dy;
        for (int32_t& x : band.spans) x += dx;
    }
    return true;
}

namespace {

template <typename Keep>
void CombineSpans(const std::vector<int32_t>& a, const std::vector<int32_t>& b, Keep keep,
                  std::vector<int32_t>& out) {
    out.clear();
    size_t i = 0, j = 0;
    bool inA = false, inB = false, in = false;
    while (i < a.size() || j < b.size()) {
        const int32_t x = std::min(i < a.size() ? a[i] : std::numeric_limits<int32_t>::max(),
                                   j < b.size() ? b[j] : std::numeric_limits<int32_t>::max());
        if (i < a.size() && a[i] == x) inA = !inA, ++i;
        if (j < b.size() && b[j] == x) inB = !inB, ++j;
        const bool now = keep(inA, inB);
        if (now != in) {
            out.push_back(x);
            in = now;
        }
    }
}

}  // namespace

Region Region::Combine(const Region& other, Op op) const {
    std::vector<int32_t> ys;
    ys.reserve(2 * (bands_.size() + other.bands_.size()));
    for (const Band& b : bands_) ys.insert(ys.end(), {b.top, b.bottom});
    for (const Band& b : other.bands_) ys.insert(ys.end(), {b.top, b.bottom});
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    static const std::vector<int32_t> kNone;
    Region r;
    std::vector<int32_t> spans;
    size_t ia = 0, ib = 0;
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        const int32_t y0 = ys[k], y1 = ys[k + 1];
        while (ia < bands_.size() && bands_[ia].bottom <= y0) ++ia;
        while (ib < other.bands_.size() && other.bands_[ib].bottom <= y0) ++ib;
        const auto& sa = ia < bands_.size() && bands_[ia].top <= y0 ? bands_[ia].spans : kNone;
        const auto& sb = ib < other.bands_.size() && other.bands_[ib].top <= y0 ? other.bands_[ib].spans : kNone;
        switch (op) {
            case Op::Union: CombineSpans(sa, sb, [](bool a, bool b) { return a || b; }, spans); break;
            case Op::Difference: CombineSpans(sa, sb, [](bool a, bool b) { return a && !b; }, spans); break;
            case Op::Intersection: CombineSpans(sa, sb, [](bool a, bool b) { return a && b; }, spans); break;
        }
        r.Append(y0, y1, std::vector<int32_t>(spans));
    }
    return r;
}

Region Region::Difference(const Region& other) const { return Combine(other, Op::Difference); }
Region Region::Union(const Region& other) const { return Combine(other, Op::Union); }
Region Region::Intersection(const Region& other) const { return Combine(other, Op::Intersection); }

bool Region::Contains(int32_t x, int32_t y) const {
    // Last band starting at or above y.
    auto it = std::upper_bound(bands_.begin(), bands_.end(), y, [](int32_t v, const Band& b) { return v < b.top; });
    if (it == bands_.begin()) return false;
    --it;
    if (y >= it->bottom) return false;
    // Inside when an odd number of span boundaries lie at or left of x.
    const auto& s = it->spans;
    return (std::upper_bound(s.begin(), s.end(), x) - s.begin()) & 1;
}

bool Region::IntersectsRect(const Rect& rect) const {
    if (rect.Empty()) return false;
    auto it = std::upper_bound(bands_.begin(), bands_.end(), rect.Top,
                               [](int32_t v, const Band& b) { return v < b.bottom; });
    for (; it != bands_.end() && it->top < rect.Bottom; ++it) {
        const auto& s = it->spans;
        const size_t k = std::upper_bound(s.begin(), s.end(), rect.Left) - s.begin();
        if (k & 1) return true;                        // the left column is inside a span
        if (k < s.size() && s[k] < rect.Right) return true;  // a span starts within the rect
    }
    return false;
}

Rect Region::Bounds() const {
    if (bands_.empty()) return {};
    Rect r{std::numeric_limits<int32_t>::max(), bands_.front().top, std::numeric_limits<int32_t>::min(),
            bands_.back().bottom};
    for (const Band& b : bands_) {
        r.Left = std::min(r.Left, b.spans.front());
        r.Right = std::max(r.Right, b.spans.back());
    }
    return r;
}

}  // namespace bw
