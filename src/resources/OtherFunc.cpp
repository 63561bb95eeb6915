/*
 * Two small helpers: an integer power of a long double, and a scan code turned into a capital
 * letter.
 */
#include "resources/OtherFunc.h"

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

char ScanCodeToChar(uint8_t scanCode) {
    static constexpr char kRow1[] = "QWERTYUIOP";  // 16..25
    static constexpr char kRow2[] = "ASDFGHJKL";   // 30..38
    static constexpr char kRow3[] = "ZXCVBNM";     // 44..50
    // Each row's index is the scan code minus the row's first code. For example, 18 gives
    // kRow1[2], 'E'.
    if (scanCode >= 16 && scanCode <= 25) return kRow1[scanCode - 16];
    if (scanCode >= 30 && scanCode <= 38) return kRow2[scanCode - 30];
    if (scanCode >= 44 && scanCode <= 50) return kRow3[scanCode - 44];
    if (scanCode == 14) return '~';
    return '0';
}

}  // namespace bw
