#include "draw/DeviceContext.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "draw/Bitmap.h"
#include "draw/Region.h"
#include "draw/Surface.h"

namespace bw {

namespace {

// Pen dots of width w cover offsets lo..lo+w-1 around the pixel, the extra one up and left for
// even widths, rounded off like a disc of diameter w.
int32_t PenLow(int32_t w) { return -(w / 2); }

// Line end points beyond this draw nothing, as the old GDI refuses such coordinates; it keeps
// a stray value from stepping billions of pixels.
constexpr int64_t kCoordLimit = int64_t(1) << 27;

// How many pixels the rounded corner cuts off row y at each side of an inclusive box with rows
// t..b whose corner ellipse measures ew by eh pixels (already limited to the box).
int64_t CornerCut(int64_t t, int64_t b, int64_t ew, int64_t eh, int64_t y) {
    const int64_t a2 = ew - 1, b2 = eh - 1;  // twice the radii
    if (a2 <= 0 || b2 <= 0) return 0;
    // Twice the row's distance from the nearer corner centre line; rows between them are whole.
    int64_t dy2;
    if (2 * y < 2 * t + b2)
        dy2 = 2 * t + b2 - 2 * y;
    else if (2 * y > 2 * b - b2)
        dy2 = 2 * y - (2 * b - b2);
    else
        return 0;
    // Pixel at twice-offset dx2 from the centre is inside when dx2²/A + dy2²/B < 1, with
    // A = a2² + 2·a2 and B = b2² + 2·b2 (dx²/(a²+a) + dy²/(b²+b) < 1 in whole numbers).
    // Exact for every shape that can matter; boxes of a billion pixels are measured in floating point.
    const bool exact = a2 < (int64_t(1) << 30) && b2 < (int64_t(1) << 30);
    __extension__ typedef __int128 Wide;  // a GNU extension, marked as one for -Wpedantic
    const Wide A = Wide(a2) * a2 + 2 * Wide(a2), B = Wide(b2) * b2 + 2 * Wide(b2);
    const Wide rhs = exact ? A * B - Wide(dy2) * dy2 * A : 0;
    const long double fy = 1.0L - static_cast<long double>(dy2) * dy2 / (static_cast<long double>(b2) * b2 + 2.0L * b2);
    auto inside = [&](int64_t k) {  // pixel l + k, left of the centre
        const int64_t dx2 = a2 - 2 * k;
        if (dx2 <= 0) return true;
        if (exact) return Wide(dx2) * dx2 * B < rhs;
        return static_cast<long double>(dx2) * dx2 / (static_cast<long double>(a2) * a2 + 2.0L * a2) < fy;
    };
    // Smallest k that is inside; the test is monotone in k.
    int64_t lo = 0, hi = (a2 + 1) / 2;  // hi is at or right of the centre: always inside
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (inside(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

}  // namespace

std::optional<DeviceContext> DeviceContext::Get(Surface& surface, FontEngine* fonts) {
    if (surface.IsLost()) return std::nullopt;
    return DeviceContext(surface, fonts);
}

DeviceContext::DeviceContext(Surface& surface, FontEngine* fonts) : surface_(surface), fonts_(fonts) {}

bool DeviceContext::Valid() const { return !surface_.IsLost(); }

void DeviceContext::SelectSolidPen(Rgb colour, int32_t width) {
    penColour_ = colour;
    penWidth_ = std::clamp(width, 1, kMaxPenWidth);
    nullPen_ = false;
}

void DeviceContext::SelectNullPen() { nullPen_ = true; }

void DeviceContext::SelectSolidBrush(Rgb colour) {
    brushColour_ = colour;
    hollowBrush_ = false;
}

void DeviceContext::SelectHollowBrush() { hollowBrush_ = true; }

void DeviceContext::Plot(int32_t x, int32_t y, uint32_t pixel) {
    if (x >= 0 && y >= 0 && x < surface_.Width() && y < surface_.Height())
        surface_.PixelsToWrite({x, y, x + 1, y + 1})[size_t(y) * size_t(surface_.Width()) + size_t(x)] = pixel;
}

void DeviceContext::Span(int32_t y, int32_t x0, int32_t x1, uint32_t pixel) {
    if (y < 0 || y >= surface_.Height()) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, surface_.Width() - 1);
    if (x0 > x1) return;
    uint32_t* const pixels = surface_.PixelsToWrite({x0, y, x1 + 1, y + 1});
    std::fill_n(pixels + size_t(y) * size_t(surface_.Width()) + size_t(x0), x1 - x0 + 1, pixel);
}

void DeviceContext::PenDot(int32_t x, int32_t y) {
    const uint32_t pixel = penColour_.Pixel();
    const int32_t w = penWidth_;
    if (w <= 1) {
        Plot(x, y, pixel);
        return;
    }
    // Disc of diameter w around the dot's centre, in doubled coordinates to stay whole.
    const int64_t lo = PenLow(w), hi = lo + w - 1, c2 = lo + hi;
    const int64_t r2 = int64_t(w) * w;  // (2 · w/2)²
    for (int64_t oy = lo; oy <= hi; ++oy) {
        const int64_t dy = 2 * oy - c2;
        int64_t ox = lo;
        while (ox <= hi && (2 * ox - c2) * (2 * ox - c2) + dy * dy > r2) ++ox;
        if (ox > hi) continue;
        const int64_t ox1 = c2 - ox;  // mirror about the centre
        Span(int32_t(y + oy), int32_t(std::clamp<int64_t>(x + ox, INT32_MIN, INT32_MAX)),
             int32_t(std::clamp<int64_t>(x + ox1, INT32_MIN, INT32_MAX)), pixel);
    }
}

void DeviceContext::RoundShape(int64_t l, int64_t t, int64_t r, int64_t b, int32_t ellipseW, int32_t ellipseH) {
    if (!Valid() || r < l || b < t) return;
    const bool pen = !nullPen_;
    if (!pen && hollowBrush_) return;
    const int64_t ew = std::clamp<int64_t>(std::abs(int64_t(ellipseW)), 1, r - l + 1);
    const int64_t eh = std::clamp<int64_t>(std::abs(int64_t(ellipseH)), 1, b - t + 1);
    auto left = [&](int64_t y) { return l + CornerCut(t, b, ew, eh, y); };
    auto right = [&](int64_t y) { return r - CornerCut(t, b, ew, eh, y); };
    auto clampX = [&](int64_t x) { return int32_t(std::clamp<int64_t>(x, -(1 << 20), surface_.Width() + (1 << 20))); };

    // Rows reachable by a pen dot on the surface; the rest cannot show.
    const int64_t reach = pen ? penWidth_ : 0;
    const int64_t y0 = std::max<int64_t>(t, -reach), y1 = std::min<int64_t>(b, surface_.Height() + reach);
    const uint32_t brush = brushColour_.Pixel();
    // Brush first, then the outline over it: a wide pen reaches into the neighbouring rows.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0 && hollowBrush_) continue;
        if (pass == 1 && !pen) break;
        for (int64_t y = y0; y <= y1; ++y) {
            const int64_t xl = left(y), xr = right(y);
            if (!pen) {
                Span(int32_t(y), clampX(xl), clampX(xr), brush);
                continue;
            }
            int64_t ol, orr;  // last pixel of the left outline run, first of the right one
            if (y == t || y == b) {
                ol = xr;
                orr = xr + 1;
            } else {
                ol = std::max(xl, std::max(left(y - 1), left(y + 1)) - 1);
                orr = std::max(ol + 1, std::min(xr, std::min(right(y - 1), right(y + 1)) + 1));
            }
            if (pass == 0) {
                if (ol + 1 <= orr - 1) Span(int32_t(y), clampX(ol + 1), clampX(orr - 1), brush);
            } else if (penWidth_ <= 1) {
                const uint32_t ink = penColour_.Pixel();
                Span(int32_t(y), clampX(xl), clampX(ol), ink);
                if (orr <= xr) Span(int32_t(y), clampX(orr), clampX(xr), ink);
            } else {
                // Dots only where they can reach the surface.
                auto dots = [&](int64_t a, int64_t z) {
                    a = std::max<int64_t>(a, -reach);
                    z = std::min<int64_t>(z, surface_.Width() + reach);
                    for (int64_t x = a; x <= z; ++x) PenDot(int32_t(x), int32_t(y));
                };
                dots(xl, ol);
                dots(orr, xr);
            }
        }
    }
}

void DeviceContext::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    RoundRect(left, top, right, bottom, 1, 1);
}

void DeviceContext::RoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t ellipseW,
                              int32_t ellipseH) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // The null pen leaves the brush one pixel short at the right and bottom.
    const int64_t shrink = nullPen_ ? 1 : 0;
    RoundShape(left, top, int64_t(right) - 1 - shrink, int64_t(bottom) - 1 - shrink, ellipseW, ellipseH);
}

void DeviceContext::Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    const int64_t shrink = nullPen_ ? 1 : 0;
    // The corner ellipse is limited to the box, so this is the whole ellipse.
    RoundShape(left, top, int64_t(right) - 1 - shrink, int64_t(bottom) - 1 - shrink, INT32_MAX, INT32_MAX);
}

void DeviceContext::Polygon(const Point* points, int32_t count) {
    if (!Valid() || !points || count < 2) return;
    if (!hollowBrush_) {
        const Region fill = Region::FromPolygon(points, count);
        const uint32_t brush = brushColour_.Pixel();
        for (const Region::Band& band : fill.Bands()) {
            const int32_t y0 = std::max(band.top, 0), y1 = std::min(band.bottom, surface_.Height());
            for (int32_t y = y0; y < y1; ++y)
                for (size_t i = 0; i + 1 < band.spans.size(); i += 2) Span(y, band.spans[i], band.spans[i + 1] - 1, brush);
        }
    }
    if (nullPen_) return;
    for (int32_t i = 0; i < count; ++i) Line(points[i], points[(i + 1) % count], penWidth_ > 1);
}

void DeviceContext::MoveTo(int32_t x, int32_t y) { position_ = {x, y}; }

void DeviceContext::LineTo(int32_t x, int32_t y) {
    const Point from = position_;
    position_ = {x, y};
    if (!Valid() || nullPen_) return;
    Line(from, position_, penWidth_ > 1);
}

void DeviceContext::Line(Point from, Point to, bool withLast) {
    // Bresenham over the longer axis.
    int64_t x = from.X, y = from.Y;
    const int64_t dx = std::abs(int64_t(to.X) - from.X), dy = -std::abs(int64_t(to.Y) - from.Y);
    const int64_t stepX = from.X < to.X ? 1 : -1, stepY = from.Y < to.Y ? 1 : -1;
    const int64_t W = surface_.Width(), H = surface_.Height(), reach = penWidth_;
    for (int64_t v : {int64_t(from.X), int64_t(from.Y), int64_t(to.X), int64_t(to.Y)})
        if (v > kCoordLimit || v < -kCoordLimit) return;
    // Wholly beside the surface: nothing to draw.
    if ((std::max(x, int64_t(to.X)) < -reach) || (std::min(x, int64_t(to.X)) >= W + reach) ||
        (std::max(y, int64_t(to.Y)) < -reach) || (std::min(y, int64_t(to.Y)) >= H + reach))
        return;
    int64_t err = dx + dy;
    for (;;) {
        const bool last = x == to.X && y == to.Y;
        if (last && !withLast) break;
        if (x >= -reach && y >= -reach && x < W + reach && y < H + reach) PenDot(int32_t(x), int32_t(y));
        if (last) break;
        const int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += stepX;
        }
        if (e2 <= dx) {
            err += dx;
            y += stepY;
        }
    }
}

std::optional<Rgb> DeviceContext::GetPixel(int32_t x, int32_t y) const {
    if (!Valid() || x < 0 || y < 0 || x >= surface_.Width() || y >= surface_.Height()) return std::nullopt;
    return Rgb::FromPixel(std::as_const(surface_).At(x, y));
}

bool DeviceContext::SetPixel(int32_t x, int32_t y, Rgb colour) {
    if (!Valid() || x < 0 || y < 0 || x >= surface_.Width() || y >= surface_.Height()) return false;
    surface_.PixelsToWrite({x, y, x + 1, y + 1})[size_t(y) * size_t(surface_.Width()) + size_t(x)] = colour.Pixel();
    return true;
}

void DeviceContext::SelectFont(int32_t height, int32_t width, int32_t weight) {
    fontHeight_ = height;
    fontWidth_ = width;
    fontWeight_ = weight;
}

bool DeviceContext::StretchBlt(int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Bitmap& src, int32_t sx,
                               int32_t sy, int32_t sw, int32_t sh) {
    if (!Valid() || dw == 0 || dh == 0 || sw == 0 || sh == 0) return false;
    if (src.Width <= 0 || src.Height <= 0 || src.Pixels.size() != size_t(src.Width) * size_t(src.Height))
        return false;
    // Normalise to positive sizes; mirror where exactly one of the pair was negative.
    int64_t dX = dx, dY = dy, dW = dw, dH = dh, sX = sx, sY = sy, sW = sw, sH = sh;
    bool flipX = false, flipY = false;
    if (dW < 0) dX += dW, dW = -dW, flipX = !flipX;
    if (sW < 0) sX += sW, sW = -sW, flipX = !flipX;
    if (dH < 0) dY += dH, dH = -dH, flipY = !flipY;
    if (sH < 0) sY += sH, sH = -sH, flipY = !flipY;
    const int64_t j0 = std::max<int64_t>(0, -dY), j1 = std::min<int64_t>(dH, surface_.Height() - dY);
    const int64_t i0 = std::max<int64_t>(0, -dX), i1 = std::min<int64_t>(dW, surface_.Width() - dX);
    for (int64_t j = j0; j < j1; ++j) {
        int64_t row = (2 * j + 1) * sH / (2 * dH);
        row = sY + (flipY ? sH - 1 - row : row);
        if (row < 0 || row >= src.Height) continue;
        const Rect written{int32_t(dX + i0), int32_t(dY + j), int32_t(dX + i1), int32_t(dY + j + 1)};
        uint32_t* out = surface_.PixelsToWrite(written) + size_t(dY + j) * size_t(surface_.Width());
        const uint32_t* in = src.Pixels.data() + size_t(row) * size_t(src.Width);
        for (int64_t i = i0; i < i1; ++i) {
            int64_t col = (2 * i + 1) * sW / (2 * dW);
            col = sX + (flipX ? sW - 1 - col : col);
            if (col < 0 || col >= src.Width) continue;
            out[dX + i] = in[col];
        }
    }
    return true;
}

}  // namespace bw
