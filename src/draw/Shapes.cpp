/*
 * Strict point-in-box tests and rounded rectangles drawn through the surface's device context.
 * FrameRoundRect and FillRoundRect both go through DrawRoundRect and differ only in brush and
 * corner size. RoundFrame::Draw draws the frame once on a scratch surface for each new size and
 * colour and keeps the offsets of the pixels that changed. After that it only writes that colour
 * at those offsets, clipped to the target surface.
 */
#include "draw/Shapes.h"

#include <algorithm>

#include "draw/DeviceContext.h"
#include "draw/Surface.h"

namespace bw {

// Edges count as outside: for left 0 and right 10, only x from 1 to 9 passes.
bool PointInBox(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y) {
    return left < x && x < right && top < y && y < bottom;
}

bool PointInRect(const Rect& rect, int16_t x, int16_t y) {
    return PointInBox(rect.Left, rect.Top, rect.Right, rect.Bottom, x, y);
}

namespace {

void DrawRoundRect(int32_t x, int32_t y, int32_t width, int32_t height, Rgb colour, Surface& surface, bool filled,
                   int32_t corner) {
    auto dc = DeviceContext::Get(surface);
    if (!dc) return;
    if (filled)
        dc->SelectSolidBrush(colour);
    else
        dc->SelectHollowBrush();
    dc->SelectSolidPen(colour, 1);
    // The right and bottom edges are summed in 64 bits before narrowing, so a large x plus width
    // is not added in int32 arithmetic.
    dc->RoundRect(x, y, int32_t(int64_t(x) + width), int32_t(int64_t(y) + height), corner, corner);
}

}  // namespace

void FrameRoundRect(int32_t x, int32_t y, int32_t width, int32_t height, Rgb colour, Surface& surface) {
    DrawRoundRect(x, y, width, height, colour, surface, false, 5);
}

void RoundFrame::Draw(int32_t x, int32_t y, int32_t width, int32_t height, Rgb colour, Surface& surface) {
    if (surface.IsLost()) return;
    // Far out of range the shape code refuses or clips on its own terms: leave those to it.
    constexpr int32_t kLimit = 1 << 24;
    // Empty, very large or far-off frames go straight to FrameRoundRect and leave the cached
    // outline untouched.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || x < -kLimit || x > kLimit || y < -kLimit ||
        y > kLimit) {
        FrameRoundRect(x, y, width, height, colour, surface);
        return;
    }
    const uint32_t pixel = colour.Pixel();
    if (width != width_ || height != height_ || pixel != pixel_) {
        width_ = width;
        height_ = height;
        pixel_ = pixel;
        outline_.clear();
        // Drawn once on a scratch surface of another colour: what changed is the outline.
        Surface scratch(width, height);
        // Flipping all 24 low bits makes the background differ from the frame colour, so every
        // pixel the frame writes compares unequal to it.
        const uint32_t other = pixel ^ 0x00FFFFFFu;
        scratch.BltColorFill(nullptr, other);
        FrameRoundRect(0, 0, width, height, colour, scratch);
        for (int32_t py = 0; py < height; ++py)
            for (int32_t px = 0; px < width; ++px)
                if (scratch.At(px, py) != other) outline_.push_back({px, py});
    }
    // Clips to the surface; with x within 2^24 and width at most 4096, x + width cannot overflow.
    // For example, x = -3 and width 10 gives columns 0 to 6.
    const Rect area{std::max(x, 0), std::max(y, 0), std::min(x + width, surface.Width()),
                    std::min(y + height, surface.Height())};
    if (area.Empty()) return;
    // The returned pointer is indexed from the surface's own origin, as the row-times-width index
    // below shows.
    uint32_t* const pixels = surface.PixelsToWrite(area);
    for (const Point& p : outline_) {
        const int32_t px = x + p.X, py = y + p.Y;
        // Outline pixels that fall off the surface are skipped one by one rather than by shrinking
        // the outline.
        if (px >= area.Left && px < area.Right && py >= area.Top && py < area.Bottom)
            pixels[size_t(py) * size_t(surface.Width()) + size_t(px)] = pixel;
    }
}

void FillRoundRect(int32_t x, int32_t y, int32_t width, int32_t height, Rgb colour, Surface& surface) {
    DrawRoundRect(x, y, width, height, colour, surface, true, 1);
}

}  // namespace bw
