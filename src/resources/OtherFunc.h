#pragma once
// Small helpers shared by the game and the shell: a power function and scan codes to letters;
// the shapes they also use come from the drawing.
#include <cstdint>

#include "draw/Shapes.h"

namespace bw {

// base to the power exponent by repeated squaring; a negative exponent gives 1 / base^|exponent|,
// exponent 0 gives 1 for every base (also 0).
long double RaiseToPower(int32_t exponent, long double base);

// Keyboard scan code to the capital letter of its key; backspace (14) gives '~', every other key
// '0' (no character).
char ScanCodeToChar(uint8_t scanCode);

}  // namespace bw
