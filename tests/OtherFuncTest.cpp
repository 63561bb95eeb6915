/*
 * Checks small helpers: RaiseToPower, the strict PointInBox and PointInRect tests, ScanCodeToChar,
 * and the round-rectangle helpers. Picture turns a surface into text, with '#' for ink, '.' for
 * background and '?' for anything else, so a wrong pixel shows in place.
 */
#include "resources/OtherFunc.h"

#include <gtest/gtest.h>

#include <string>

#include "draw/Surface.h"

namespace bw {
namespace {

TEST(RaiseToPower, RepeatedSquaring) {
    struct Case {
        int32_t exponent;
        long double base, result;
    } cases[] = {
        {1, -1, -1}, {2, -1, 1}, {-2, 2, 0.25L}, {0, 0, 1}, {0, -7.5L, 1},
        {10, 2, 1024}, {3, -3, -27}, {-1, 4, 0.25L}, {5, 0.5L, 0.03125L},
    };
    // The exponent comes first; a negative one gives the reciprocal, e.g. (-2, 2) gives 0.25, and
    // both 0 and -7.5 to the power 0 give 1.
    for (auto c : cases) EXPECT_EQ(RaiseToPower(c.exponent, c.base), c.result) << c.exponent << " " << double(c.base);
    // INT32_MIN is even, so 1 or -1 raised to it is 1; its magnitude, 2^31, does not fit in
    // int32_t.
    EXPECT_EQ(RaiseToPower(INT32_MIN, 1), 1) << "the lowest exponent has a magnitude too";
    EXPECT_EQ(RaiseToPower(INT32_MIN, -1), 1);
}

TEST(PointInBox, EveryEdgeIsOutside) {
    struct Case {
        int32_t x, y;
        bool in;
    } cases[] = {
        {10, 25, false}, {11, 25, true},   // left edge, one inside
        {30, 25, false}, {29, 25, true},   // right edge
        {20, 20, false}, {20, 21, true},   // top edge
        {20, 40, false}, {20, 39, true},   // bottom edge
        {-5, -5, false}, {100, 100, false},
    };
    for (auto c : cases) {
        // For box (10,20)-(30,40), inside means 10 < x < 30 and 20 < y < 40, so every edge is out.
        EXPECT_EQ(PointInBox(10, 20, 30, 40, c.x, c.y), c.in) << c.x << "," << c.y;
        EXPECT_EQ(PointInRect(TRect{10, 20, 30, 40}, int16_t(c.x), int16_t(c.y)), c.in) << c.x << "," << c.y;
    }
    EXPECT_TRUE(PointInRect(TRect{-50, -60, -10, -20}, -30, -40));
}

TEST(ScanCodeToChar, LettersBackspaceAndEverythingElse) {
    std::string letters;
    for (int code = 0; code < 256; ++code) {
        const char c = ScanCodeToChar(uint8_t(code));
        // '0' is returned for every code that is neither a letter nor 14, so the loop keeps only
        // those.
        if (c != '0') letters += c;
    }
    // Letters come in scan-code order after '~' for code 14: Q to P from 16 to 25, A to L from 30
    // to 38, Z to M from 44 to 50.
    EXPECT_EQ(letters, "~QWERTYUIOPASDFGHJKLZXCVBNM");
    struct Case {
        uint8_t code;
        char ch;
    } cases[] = {{16, 'Q'}, {25, 'P'}, {30, 'A'}, {38, 'L'}, {44, 'Z'}, {50, 'M'}, {14, '~'},
                 {2, '0'}, {11, '0'}, {57, '0'}, {28, '0'}, {26, '0'}, {39, '0'}, {51, '0'}, {255, '0'}};
    for (auto c : cases) EXPECT_EQ(ScanCodeToChar(c.code), c.ch) << int(c.code);
}

constexpr uint32_t kBack = 0x00ABCDEF;

std::string Picture(const Surface& s, uint32_t ink) {
    std::string out;
    for (int y = 0; y < s.Height(); ++y) {
        for (int x = 0; x < s.Width(); ++x) out += s.At(x, y) == ink ? '#' : s.At(x, y) == kBack ? '.' : '?';
        out += '\n';
    }
    return out;
}

TEST(RoundRectHelpers, FrameHasCutCornersAndLeavesTheInside) {
    Surface s(10, 7);
    s.BltColorFill(nullptr, kBack);
    // The arguments are x, y, width, height and a COLORREF: 8 by 5 from (1,1) covers columns 1 to
    // 8 and rows 1 to 5, with each corner pixel left out.
    FrameRoundRect(1, 1, 8, 5, 0x993300, s);
    EXPECT_EQ(Picture(s, ColorRefToPixel(0x993300)),
              "..........\n"
              "..######..\n"
              ".#......#.\n"
              ".#......#.\n"
              ".#......#.\n"
              "..######..\n"
              "..........\n");
}

TEST(RoundRectHelpers, FillIsAPlainRectangleInTheColour) {
    Surface s(6, 5);
    s.BltColorFill(nullptr, kBack);
    FillRoundRect(1, 1, 4, 3, 0x0000FF, s);
    EXPECT_EQ(s.At(1, 1), 0x00FF0000u) << "COLORREF red is stored as 0xFF0000";
    EXPECT_EQ(Picture(s, 0x00FF0000),
              "......\n"
              ".####.\n"
              ".####.\n"
              ".####.\n"
              "......\n");
    FillRoundRect(0, 0, 0, 3, 0x0000FF, s);  // a health bar of width 0 draws nothing
    EXPECT_EQ(s.At(0, 0), kBack);
}

TEST(RoundRectHelpers, LostSurfaceIsSkipped) {
    Surface s(6, 5);
    s.BltColorFill(nullptr, kBack);
    // A lost surface keeps its old pixels, and both helpers draw nothing on it.
    s.MarkLost();
    FrameRoundRect(0, 0, 6, 5, 0x0000FF, s);
    FillRoundRect(0, 0, 6, 5, 0x0000FF, s);
    EXPECT_EQ(Picture(s, 0x00FF0000), "......\n......\n......\n......\n......\n");
}

}  // namespace
}  // namespace bw
