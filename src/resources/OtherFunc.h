#pragma once
// Small helpers shared by the game, the drawn controls and the shell: a power function, strict
// point-in-rectangle tests, rounded frames and bars on a surface, and scan codes to letters.
#include <cstdint>

#include "draw/Types.h"

namespace bw {

class Surface;

// base to the power exponent by repeated squaring; a negative exponent gives 1 / base^|exponent|,
// exponent 0 gives 1 for every base (also 0).
long double RaiseToPower(int32_t exponent, long double base);

// Strict tests: a point on any edge is outside.
bool PointInBox(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y);
bool PointInRect(const TRect& rect, int16_t x, int16_t y);

// 1-pixel outline of (x, y)-(x + width, y + height), right and bottom exclusive, with 5 by 5
// rounded corners; the inside is left as it was. Nothing is drawn while the surface is lost.
void FrameRoundRect(int32_t x, int32_t y, int32_t width, int32_t height, COLORREF colour, Surface& surface);
// The same rectangle filled and outlined in the colour, with square corners.
void FillRoundRect(int32_t x, int32_t y, int32_t width, int32_t height, COLORREF colour, Surface& surface);

// Keyboard scan code to the capital letter of its key; backspace (14) gives '~', every other key
// '0' (no character).
char ScanCodeToChar(uint8_t scanCode);

}  // namespace bw
