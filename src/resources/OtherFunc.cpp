#include "resources/OtherFunc.h"

#include "draw/DeviceContext.h"
#include "draw/Surface.h"

namespace bw {

long double RaiseToPower(int32_t exponent, long double base) {
    long double result = 1.0L;
    // Widened so that the lowest exponent has a magnitude too.
    uint64_t a = exponent < 0 ? uint64_t(-int64_t(exponent)) : uint64_t(exponent);
    while (a != 0) {
        if (a & 1) result *= base;
        a >>= 1;
        base *= base;
    }
    return exponent < 0 ? 1.0L / result : result;
}

bool PointInBox(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y) {
    return left < x && x < right && top < y && y < bottom;
}

bool PointInRect(const TRect& rect, int16_t x, int16_t y) {
    return PointInBox(rect.Left, rect.Top, rect.Right, rect.Bottom, x, y);
}

namespace {

void DrawRoundRect(int32_t x, int32_t y, int32_t width, int32_t height, COLORREF colour, Surface& surface, bool filled,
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

void FrameRoundRect(int32_t x, int32_t y, int32_t width, int32_t height, COLORREF colour, Surface& surface) {
    DrawRoundRect(x, y, width, height, colour, surface, false, 5);
}

void FillRoundRect(int32_t x, int32_t y, int32_t width, int32_t height, COLORREF colour, Surface& surface) {
    DrawRoundRect(x, y, width, height, colour, surface, true, 1);
}

char ScanCodeToChar(uint8_t scanCode) {
    static constexpr char kRow1[] = "QWERTYUIOP";  // 16..25
    static constexpr char kRow2[] = "ASDFGHJKL";   // 30..38
    static constexpr char kRow3[] = "ZXCVBNM";     // 44..50
    if (scanCode >= 16 && scanCode <= 25) return kRow1[scanCode - 16];
    if (scanCode >= 30 && scanCode <= 38) return kRow2[scanCode - 30];
    if (scanCode >= 44 && scanCode <= 50) return kRow3[scanCode - 44];
    if (scanCode == 14) return '~';
    return '0';
}

}  // namespace bw
