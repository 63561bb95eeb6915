#pragma once
// Basic geometry and colour types shared by every drawing routine.
#include <cmath>
#include <cstdint>

namespace bw {

// Right and bottom are exclusive.
struct Rect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool Empty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const Rect&) const = default;
};

// A pixel position, x to the right and y down from the top-left corner.
struct Point {
    int32_t X = 0, Y = 0;
    bool operator==(const Point&) const = default;
};

// Windows colour value: red in the lowest byte, then green, then blue.
using COLORREF = uint32_t;
constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) { return r | (g << 8) | (uint32_t(b) << 16); }
constexpr uint8_t GetRValue(COLORREF c) { return c & 0xFF; }
constexpr uint8_t GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr uint8_t GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

// Surfaces store pixels as 0x00RRGGBB.
constexpr uint32_t ColorRefToPixel(COLORREF c) {
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}
constexpr COLORREF PixelToColorRef(uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

constexpr COLORREF kMagenta = 0xFF00FF;       // transparent colour as COLORREF
constexpr uint32_t kMagentaPixel = 0x00FF00FF;  // and as a stored pixel

// Nearest integer, halves to the even one (the FPU's default rounding).
inline int64_t RoundHalfEven(long double v) { return std::llrint(v); }
inline int64_t RoundHalfEven(double v) { return std::llrint(v); }

}  // namespace bw
