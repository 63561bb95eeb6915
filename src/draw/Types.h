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

// A colour, written red, green, blue in that order: Rgb{255, 162, 22} or Rgb::Hex(0xFFA216).
// No bare integer turns into one, so a colour and a stored pixel cannot be mixed up.
struct Rgb {
    uint8_t R = 0, G = 0, B = 0;

    constexpr Rgb() = default;
    constexpr Rgb(uint8_t r, uint8_t g, uint8_t b) : R(r), G(g), B(b) {}
    // 0xRRGGBB; a top byte is ignored.
    static constexpr Rgb Hex(uint32_t rrggbb) {
        return Rgb(uint8_t(rrggbb >> 16), uint8_t(rrggbb >> 8), uint8_t(rrggbb));
    }
    // Surfaces store pixels as 0x00RRGGBB.
    static constexpr Rgb FromPixel(uint32_t pixel) { return Hex(pixel); }
    constexpr uint32_t Pixel() const { return (uint32_t(R) << 16) | (uint32_t(G) << 8) | B; }

    bool operator==(const Rgb&) const = default;
};

constexpr Rgb kMagenta{255, 0, 255};                  // the transparent colour
constexpr uint32_t kMagentaPixel = kMagenta.Pixel();  // and as a stored pixel

// Nearest integer, halves to the even one (the FPU's default rounding).
inline int64_t RoundHalfEven(long double v) { return std::llrint(v); }
inline int64_t RoundHalfEven(double v) { return std::llrint(v); }

}  // namespace bw
