#include "draw/Shapes.h"

#include "draw/DeviceContext.h"
#include "draw/Surface.h"

namespace bw {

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
    dc->RoundRect(x, y, int32_t(int64_t(x) + width), int32_t(int64_t(y) + height), corner, corner);
}

}  // namespace

void FrameRoundRect(int32_t x, int32_t y, int32_t width, int32_t height, Rgb colour, Surface& surface) {
    DrawRoundRect(x, y, width, height, colour, surface, false, 5);
}

void FillRoundRect(int32_t x, int32_t y, int32_t width, int32_t height, Rgb colour, Surface& surface) {
    DrawRoundRect(x, y, width, height, colour, surface, true, 1);
}

}  // namespace bw
