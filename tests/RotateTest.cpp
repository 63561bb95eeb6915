/*
 * Checks the turning, part-of-a-sheet, cached, mirroring and clipped-blit drawing routines against
 * each other and against ReferenceRotate, a slow per-pixel form of the turn. Most tests draw onto
 * a Screen, an 800 x 600 surface filled with kBackground. They read back Written, the changed
 * pixels in row order, so any expected list must be built or sorted top row first. Source pictures
 * come from Named, whose pixel values encode their own column and row, so a landed value shows
 * which source pixel went where. RotationCache tests set each cached drawing against the uncached
 * routine on a fresh Screen and check hits, kept pictures and kept bytes.
 */
#include "draw/Rotate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "draw/Surface.h"

namespace bw {
namespace {

// No Named value can equal it, since those start at 0x00100000, above 0x00010203. So any other
// value in a Screen pixel was written by a routine.
constexpr uint32_t kBackground = 0x00010203;

// The size matches the field that ReferenceRotate's bounds and the ClippedBlit cases encode:
// columns up to 799 and rows up to 599, second writes included.
struct Screen : Surface {
    Screen() : Surface(800, 600) { BltColorFill(nullptr, kBackground); }
    // Every pixel that is no longer the background, as (x, y, value).
    std::vector<std::tuple<int, int, uint32_t>> Written() const {
        // Scans y outer and x inner, so the list is ordered by row and then column; tests
        // comparing it with hand-built lists sort those the same way.
        std::vector<std::tuple<int, int, uint32_t>> out;
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                if (At(x, y) != kBackground) out.emplace_back(x, y, At(x, y));
        return out;
    }
};

// Source pixel (c, r) holds a value that names it.
Surface Named(int w, int h) {
    Surface s(w, h);
    // Row goes in bits 8 and up and column in the low byte, so values stay distinct while columns
    // are below 256: (3, 2) holds 0x00100203. None is zero, which the mirror and lost-surface
    // checks rely on.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) s.At(c, r) = 0x00100000u + uint32_t(r << 8) + uint32_t(c);
    return s;
}

// The rotation written out the plain way, pixel by pixel, every sum formed from scratch.
void ReferenceRotate(const Surface& src, Surface& dst, Point centre, long double a, int w, int h, int X, int Y) {
    while (a >= kTwoPiL) a -= kTwoPiL;
    // The angle was reduced only if at or above 2π; a negative angle keeps its value and takes the
    // first quadrant branch below.
    const long double s = sinl(a), k = cosl(a);
    // ex, ey is where each pixel's second copy goes: one row down below π/2, one column right from
    // π/2 to π, one row down between π and 3π/2, and one column right from 3π/2 on; 4.0 lies
    // between π and 3π/2, so it gets a row.
    int ex = 1, ey = 0;
    if (a < kHalfPiL) ex = 0, ey = 1;
    else if (a <= kPiL) ex = 1, ey = 0;
    else if (a < kThreeHalfPiL) ex = 0, ey = 1;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const uint32_t p = src.At(c, r);
            // Only exact 0x00FF00FF is skipped; a pixel differing just in the top byte is drawn.
            if (p == 0x00FF00FF) continue;
            const long double dx = c - centre.X, dy = r - centre.Y;
            // Each pixel is turned about the centre from its own offset, with sums formed in long
            // double and rounded by llrintl; the tested routine must reproduce these roundings bit
            // for bit.
            const long long rx = llrintl(dx * k - dy * s), ry = llrintl(dx * s + dy * k);
            // Subtracting from X and Y also reflects the turned offset through the target point,
            // so angle 0 already gives a half turn: pixel (3, 0) with centre (0, 0) drawn at (100,
            // 200) lands at (97, 200).
            const long long x = X - (rx + centre.X), y = Y - (ry + centre.Y);
            // The bounds test only the first write, x 0 to 798 and y 72 to 598, so the second
            // write can reach column 799 or row 599 and no further.
            if (x <= 798 && y >= 72 && y <= 598 && x >= 0) {
                dst.At(int(x), int(y)) = p;
                dst.At(int(x + ex), int(y + ey)) = p;
            }
        }
}

// Each of the four pixels is written at its landing point and again one row below, giving 8
// changed pixels.
TEST(DrawRotated, AngleZeroTurnsThePictureHalfATurn) {
    Surface src = Named(4, 1);
    Screen dst;
    DrawRotated(src, dst, {0, 0}, 0.0L, 4, 1, 100, 200);
    EXPECT_EQ(dst.At(100, 200), src.At(0, 0));
    EXPECT_EQ(dst.At(100, 201), src.At(0, 0));
    EXPECT_EQ(dst.At(97, 200), src.At(3, 0));
    EXPECT_EQ(dst.At(97, 201), src.At(3, 0));
    EXPECT_EQ(dst.Written().size(), 8u);
}

// Source rows are drawn in order, so where writes collide the later row wins; the expected values
// hold only for that order.
TEST(DrawRotated, LaterPixelsOverwriteEarlierOnes) {
    Surface src = Named(4, 2);
    Screen dst;
    DrawRotated(src, dst, {0, 0}, 0.0L, 4, 2, 100, 200);
    // Row 1 lands one row higher; its second write covers row 0's first.
    EXPECT_EQ(dst.At(100, 199), src.At(0, 1));
    EXPECT_EQ(dst.At(100, 200), src.At(0, 1));
    EXPECT_EQ(dst.At(100, 201), src.At(0, 0));
}

// Each angle takes the branch of its reduced value: -0.5 and -4.0 stay negative and take the
// first, 7.0 reduces to about 0.72, exactly 3π/2 falls to the last, and 6π + 1 reduces to 1.
TEST(DrawRotated, SecondWriteOffsetFollowsTheReducedAngle) {
    struct Case {
        long double angle;
        int ex, ey;
    } cases[] = {
        {0.0L, 0, 1},           {-0.5L, 0, 1},  {1.0L, 0, 1},           {kHalfPiL, 1, 0},
        {2.0L, 1, 0},           {kPiL, 1, 0},   {4.0L, 0, 1},           {kThreeHalfPiL, 1, 0},
        {5.0L, 1, 0},           {7.0L, 0, 1},   {kTwoPiL, 0, 1},        {kTwoPiL * 3 + 1.0L, 0, 1},
        {-4.0L, 0, 1},
    };
    Surface dot(1, 1);
    dot.At(0, 0) = 0x00ABCDEF;
    for (const Case& c : cases) {
        Screen dst;
        // With the centre on the only pixel the turn moves nothing, so exactly two pixels change
        // at any angle.
        DrawRotated(dot, dst, {0, 0}, c.angle, 1, 1, 400, 300);
        EXPECT_EQ(dst.At(400, 300), 0x00ABCDEFu) << double(c.angle);
        EXPECT_EQ(dst.At(400 + c.ex, 300 + c.ey), 0x00ABCDEFu) << double(c.angle);
        EXPECT_EQ(dst.Written().size(), 2u) << double(c.angle);
    }
}

// One subtraction of 2π by hand must give the same pixels as the routine's own reduction of 7.0.
TEST(DrawRotated, LargeAngleDrawsAsItsReducedAngle) {
    Surface src = Named(9, 5);
    Screen a, b;
    DrawRotated(src, a, {4, 2}, 7.0L, 9, 5, 300, 300);
    DrawRotated(src, b, {4, 2}, 7.0L - kTwoPiL, 9, 5, 300, 300);
    EXPECT_EQ(a.Written(), b.Written());
}

// The cases sit either side of the field's limits: x 799, y 71 and y 599 draw nothing, while (798,
// 598) draws and its copy reaches row 599, or column 799 at π/2.
TEST(DrawRotated, WritesOnlyInsideThePlayField) {
    struct Case {
        int x, y;
        long double angle;
        std::vector<std::pair<int, int>> written;
    } cases[] = {
        {799, 300, 0.0L, {}},
        {400, 71, 0.0L, {}},
        {400, 599, 0.0L, {}},
        {400, 72, 0.0L, {{400, 72}, {400, 73}}},
        {0, 300, 0.0L, {{0, 300}, {0, 301}}},
        {798, 598, 0.0L, {{798, 598}, {798, 599}}},
        {798, 598, kHalfPiL, {{798, 598}, {799, 598}}},
    };
    Surface dot(1, 1);
    dot.At(0, 0) = 0x00445566;
    for (const Case& c : cases) {
        Screen dst;
        DrawRotated(dot, dst, {0, 0}, c.angle, 1, 1, uint16_t(c.x), uint16_t(c.y));
        std::vector<std::tuple<int, int, uint32_t>> expected;
        for (auto [x, y] : c.written) expected.emplace_back(x, y, 0x00445566u);
        // Sorted by row and then column to match the order Written returns.
        std::sort(expected.begin(), expected.end(), [](auto& l, auto& r) {
            return std::tie(std::get<1>(l), std::get<0>(l)) < std::tie(std::get<1>(r), std::get<0>(r));
        });
        EXPECT_EQ(dst.Written(), expected) << c.x << "," << c.y;
    }
    // Source column 3 would land at x = -1.
    Surface row = Named(4, 1);
    Screen dst;
    // Columns 0 to 2 land at x 2, 1 and 0, each written twice, so 6 pixels change.
    DrawRotated(row, dst, {0, 0}, 0.0L, 4, 1, 2, 300);
    EXPECT_EQ(dst.At(0, 300), row.At(2, 0));
    EXPECT_EQ(dst.Written().size(), 6u);
}

// 0x00FF00FF is skipped, so (300, 300) and its copy stay background, while 0xFFFF00FF lands one
// column left, at (299, 300).
TEST(DrawRotated, SkipsOnlyExactTransparentPixels) {
    Surface src(2, 1);
    src.At(0, 0) = 0x00FF00FF;
    src.At(1, 0) = 0xFFFF00FF;
    Screen dst;
    DrawRotated(src, dst, {0, 0}, 0.0L, 2, 1, 300, 300);
    EXPECT_EQ(dst.At(300, 300), kBackground);
    EXPECT_EQ(dst.At(300, 301), kBackground);
    EXPECT_EQ(dst.At(299, 300), 0xFFFF00FFu);
}

TEST(DrawRotated, MatchesThePlainPerPixelFormulaBitForBit) {
    Surface src = Named(26, 47);
    // Every seventh source pixel is set to kMagentaPixel, so the two routines are also compared on
    // those.
    for (int i = 0; i < 26 * 47; i += 7) src.Pixels()[i] = kMagentaPixel;
    std::mt19937 rng(7);
    // These cover the quadrant limits where the copy's offset changes, a full turn, a negative
    // angle, and angles needing one or many reductions.
    std::vector<long double> angles{0.0L, kHalfPiL, kPiL, kThreeHalfPiL, kTwoPiL, -0.5L, 7.0L, 0.25L * kPiL, 100.0L};
    // Where a sine or cosine is within rounding of 1/2, sums land next to a half and only the
    // extended precision decides which way they round.
    for (int i = 1; i < 12; ++i) angles.push_back(kPiL * i / 6);
    // rng() % 100000 / 10000 - 1 spreads the fixed-seed angles from -1 to just under 9, the same
    // ones on every run.
    for (int i = 0; i < 40; ++i) angles.push_back(static_cast<long double>(rng() % 100000) / 10000.0L - 1.0L);
    // The places put the centre inside the picture, at its corner, left of it and past its right
    // edge, and the target near each border so clipping is reached.
    struct Place {
        Point centre;
        int x, y;
    } places[] = {{{13, 23}, 400, 300}, {{0, 0}, 10, 80}, {{13, 23}, 790, 590}, {{-20, 40}, 100, 100}, {{30, 0}, 5, 75}};
    Screen fast, plain, cached;
    RotationCache cache;
    for (long double a : angles)
        for (const Place& p : places) {
            fast.BltColorFill(nullptr, kBackground);
            plain.BltColorFill(nullptr, kBackground);
            DrawRotated(src, fast, p.centre, a, 26, 47, uint16_t(p.x), uint16_t(p.y));
            ReferenceRotate(src, plain, p.centre, a, 26, 47, p.x, p.y);
            // memcmp over all 800 * 600 * 4 bytes demands identical pixels, not just the same set
            // of changed ones.
            ASSERT_EQ(std::memcmp(fast.Pixels(), plain.Pixels(), 800 * 600 * 4), 0)
                << "angle " << double(a) << " at " << p.x << "," << p.y;
            // The first two drawings turn the picture, the third reuses it.
            for (int pass = 0; pass < 3; ++pass) {
                // Clearing before each pass means every pass, the reused one included, must match
                // alone.
                cached.BltColorFill(nullptr, kBackground);
                cache.DrawRotated(src, cached, p.centre, a, 26, 47, uint16_t(p.x), uint16_t(p.y));
                ASSERT_EQ(std::memcmp(cached.Pixels(), plain.Pixels(), 800 * 600 * 4), 0)
                    << "cached, pass " << pass << ", angle " << double(a) << " at " << p.x << "," << p.y;
            }
        }
    // Each angle is drawn fifteen times over places and passes, so a cache that never reused would
    // leave this at zero.
    EXPECT_GT(cache.Hits(), 0u);
}

// A picture is kept from its second drawing on, and reused only for the same source pixels,
// frame, centre, size and exact angle.
TEST(RotationCache, ReusesOnlyWhatMatchesExactly) {
    Surface sheet = Named(30, 8);  // three frames of 10 x 8
    // Holds three pictures, as Size shows below once a fourth has been kept.
    RotationCache cache(3);
    auto same = [&](auto&& draw, auto&& plainDraw, const char* what) {
        Screen viaCache, plain;
        draw(viaCache);  // drawing twice changes nothing, but keeps the picture
        draw(viaCache);
        plainDraw(plain);
        EXPECT_FALSE(plain.Written().empty()) << what;
        EXPECT_EQ(viaCache.Written(), plain.Written()) << what;
    };
    const long double a = 0.8L;
    // The very next long double above 0.8, so the angle must be matched exactly, not within a
    // tolerance.
    const long double next = std::nextafter(a, 1.0L);
    same([&](Surface& d) { cache.DrawRotatedPart(sheet, d, {5, 4}, a, 0, 0, 10, 8, 300, 300); },
         [&](Surface& d) { DrawRotatedPart(sheet, d, {5, 4}, a, 0, 0, 10, 8, 300, 300); }, "first");
    same([&](Surface& d) { cache.DrawRotatedPart(sheet, d, {5, 4}, a, 0, 0, 10, 8, 120, 500); },
         [&](Surface& d) { DrawRotatedPart(sheet, d, {5, 4}, a, 0, 0, 10, 8, 120, 500); }, "moved");
    // Only the two drawings at the moved place hit: the first pair turned and kept the picture,
    // and where it is drawn is not part of what must match.
    EXPECT_EQ(cache.Hits(), 2u);
    same([&](Surface& d) { cache.DrawRotatedPart(sheet, d, {5, 4}, a, 10, 0, 10, 8, 300, 300); },
         [&](Surface& d) { DrawRotatedPart(sheet, d, {5, 4}, a, 10, 0, 10, 8, 300, 300); }, "next frame");
    same([&](Surface& d) { cache.DrawRotatedPart(sheet, d, {4, 4}, a, 0, 0, 10, 8, 300, 300); },
         [&](Surface& d) { DrawRotatedPart(sheet, d, {4, 4}, a, 0, 0, 10, 8, 300, 300); }, "other centre");
    same([&](Surface& d) { cache.DrawRotatedPart(sheet, d, {5, 4}, next, 0, 0, 10, 8, 300, 300); },
         [&](Surface& d) { DrawRotatedPart(sheet, d, {5, 4}, next, 0, 0, 10, 8, 300, 300); }, "next angle");
    // The other frame, centre and angle each missed, so the count stays at 2.
    EXPECT_EQ(cache.Hits(), 2u);
    EXPECT_EQ(cache.Size(), 3u);  // the capacity: the oldest has gone

    // Pixels changed under a remembered picture are seen.
    Screen scratch;
    // This drawing uses the picture kept for next, so the change that follows lies under a
    // remembered picture.
    cache.DrawRotatedPart(sheet, scratch, {5, 4}, next, 0, 0, 10, 8, 300, 300);
    // (3, 3) lies in frame 0, columns 0 to 9, which the next drawing reads.
    sheet.At(3, 3) = 0x00ABCDEF;
    same([&](Surface& d) { cache.DrawRotatedPart(sheet, d, {5, 4}, next, 0, 0, 10, 8, 300, 300); },
         [&](Surface& d) { DrawRotatedPart(sheet, d, {5, 4}, next, 0, 0, 10, 8, 300, 300); }, "repainted");
}

// Pictures differ a hundredfold in size, so the count alone does not bound the memory: the
// least recently drawn go when the bytes would pass the bound, and one larger than it is never kept.
TEST(RotationCache, KeepsNoMoreBytesThanItsBound) {
    Surface sheet = Named(30, 8);
    RotationCache probe;
    Screen scratch;
    probe.DrawRotatedPart(sheet, scratch, {5, 4}, 0.3L, 0, 0, 10, 8, 300, 300);
    probe.DrawRotatedPart(sheet, scratch, {5, 4}, 0.3L, 0, 0, 10, 8, 300, 300);
    // Drawing twice kept one picture, so this is the cost of one 10 x 8 frame turned by 0.3.
    const size_t one = probe.Bytes();
    ASSERT_GT(one, 0u);

    // 256 pictures would fit by count, so only the bound of three such pictures' bytes limits it.
    RotationCache cache(256, 3 * one);
    for (int i = 0; i < 10; ++i) {
        const long double a = 0.3L + 0.01L * i;
        cache.DrawRotatedPart(sheet, scratch, {5, 4}, a, 0, 0, 10, 8, 300, 300);
        cache.DrawRotatedPart(sheet, scratch, {5, 4}, a, 0, 0, 10, 8, 300, 300);
        EXPECT_LE(cache.Bytes(), 3 * one);
    }
    // The bound allows two or three, as pictures at other angles need not cost exactly one.
    EXPECT_GE(cache.Size(), 2u);
    EXPECT_LE(cache.Size(), 3u);

    // Half a picture's bytes, so nothing can be kept, yet every drawing must still come out right.
    RotationCache tiny(256, one / 2);
    for (int pass = 0; pass < 3; ++pass) {
        Screen viaCache, plain;
        tiny.DrawRotatedPart(sheet, viaCache, {5, 4}, 0.3L, 0, 0, 10, 8, 300, 300);
        DrawRotatedPart(sheet, plain, {5, 4}, 0.3L, 0, 0, 10, 8, 300, 300);
        EXPECT_EQ(viaCache.Written(), plain.Written()) << "pass " << pass;
    }
    EXPECT_EQ(tiny.Size(), 0u);
    EXPECT_EQ(tiny.Bytes(), 0u);
}

TEST(DrawRotatedPart, DrawsOneFrameOfASheet) {
    Surface sheet = Named(30, 8);  // three frames of 10 x 8
    // frame copies columns 20 to 29, the sheet's third frame, so both drawings must match.
    Surface frame(10, 8);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 10; ++c) frame.At(c, r) = sheet.At(20 + c, r);
    Screen fromSheet, fromFrame;
    DrawRotatedPart(sheet, fromSheet, {5, 4}, 0.8L, 20, 0, 10, 8, 300, 300);
    DrawRotated(frame, fromFrame, {5, 4}, 0.8L, 10, 8, 300, 300);
    EXPECT_FALSE(fromSheet.Written().empty());
    EXPECT_EQ(fromSheet.Written(), fromFrame.Written());

    Screen outside;
    DrawRotatedPart(sheet, outside, {5, 4}, 0.8L, 25, 0, 10, 8, 300, 300);  // runs past the sheet
    // Columns 25 to 34 pass the 30-wide sheet, and the whole part is refused, not clipped.
    EXPECT_TRUE(outside.Written().empty());
}

// Nothing can be drawn without both locks; nothing may be read or written outside the surfaces.
TEST(RotateRoutines, DrawNothingWhenASurfaceCannotBeUsed) {
    Surface src = Named(6, 6);
    Surface mirror(6, 6);
    struct Case {
        const char* name;
        bool sourceLost, destinationLost;
        long double angle;
    } cases[] = {
        {"lost destination", false, true, 0.3L},
        {"lost source", true, false, 0.3L},
        {"not-a-number angle", false, false, std::nanl("")},
        {"infinite angle", false, false, HUGE_VALL},
    };
    // Both turning routines run in every case, and ClippedBlit and MirrorSurface too when a
    // surface is lost; a NaN or infinite angle must draw nothing either.
    for (const Case& c : cases) {
        Surface s = src;
        Screen dst;
        if (c.sourceLost) s.MarkLost();
        if (c.destinationLost) dst.MarkLost();
        DrawRotated(s, dst, {3, 3}, c.angle, 6, 6, 300, 300);
        DrawRotatedPart(s, dst, {3, 3}, c.angle, 0, 0, 6, 6, 300, 300);
        if (c.sourceLost || c.destinationLost) {
            ClippedBlit(s, dst, {0, 0, 6, 6}, 300, 300);
            Surface m = mirror;
            if (c.destinationLost) m.MarkLost();
            MirrorSurface(s, m);
            // Named never holds zero, so a zero at (0, 0) of the fresh mirror target shows nothing
            // was written.
            EXPECT_EQ(m.At(0, 0), 0u) << c.name;
        }
        EXPECT_TRUE(dst.Written().empty()) << c.name;
    }
}

TEST(RotateRoutines, StayInsideSmallOrShortSurfaces) {
    Surface src = Named(8, 8);
    Surface small(100, 100);
    // Second writes at the small destination's right and bottom edges must be dropped.
    DrawRotated(src, small, {0, 0}, 0.0L, 8, 8, 99, 99);
    // Pixel (0, 7) lands at (99, 92) with its copy at (99, 93); pixel (0, 0) at (99, 99) would put
    // its copy on row 100, past the 100-row surface.
    EXPECT_EQ(small.At(99, 92), src.At(0, 7));
    // At π/2 the copy moves one column right, to x 100, past the surface's last column.
    DrawRotated(src, small, {0, 0}, kHalfPiL, 8, 8, 99, 80);
    // A width and height beyond the source read only the source.
    Screen dst;
    DrawRotated(src, dst, {0, 0}, 0.0L, 500, 500, 400, 400);
    EXPECT_EQ(dst.At(393, 393), src.At(7, 7));
    // The 64 first writes fill x and y 393 to 400; the copies one row down add only row 401, 8
    // more.
    EXPECT_EQ(dst.Written().size(), 8u * 8u + 8u);
    // A huge angle ends.
    DrawRotated(src, dst, {0, 0}, 1e30L, 8, 8, 400, 400);
}

TEST(MirrorSurface, ReversesEveryRowAlsoForOddWidths) {
    // Widths 1 and 7 have a middle column that must stay put; 4 has none.
    for (int w : {1, 4, 7}) {
        Surface src = Named(w, 3);
        Surface dst = src;
        MirrorSurface(src, dst);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < w; ++c) ASSERT_EQ(dst.At(c, r), src.At(w - 1 - c, r)) << w << ": " << c << "," << r;
        MirrorSurface(dst, dst);  // onto itself: back to the original
        // Mirroring twice restores every byte, w * 3 pixels of 4 bytes.
        EXPECT_EQ(std::memcmp(dst.Pixels(), src.Pixels(), size_t(w) * 3 * 4), 0);
    }
}

TEST(MirrorSurface, UsesTheLockRectangles) {
    Surface src = Named(10, 4);
    Surface dst(10, 4);
    // Rects give Left, Top, Right and Bottom with right and bottom excluded: source columns 2 to 5
    // of rows 1 and 2, target columns 5 to 8 of rows 0 and 1.
    const Rect srcRect{2, 1, 6, 3}, dstRect{5, 0, 9, 2};
    MirrorSurface(src, dst, &srcRect, &dstRect);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 10; ++c) {
            const bool inside = c >= 5 && c < 9 && r < 2;
            // Target column 5 takes source column 5 and column 8 takes column 2; everything
            // outside the target stays zero.
            EXPECT_EQ(dst.At(c, r), inside ? src.At(2 + (3 - (c - 5)), 1 + r) : 0u) << c << "," << r;
        }
    // A smaller source area mirrors only what both areas hold.
    Surface narrow = Named(3, 2), wide(6, 4);
    // Without rectangles the whole surfaces are used, and only the 3 x 2 both hold is mirrored.
    MirrorSurface(narrow, wide);
    EXPECT_EQ(wide.At(0, 0), narrow.At(2, 0));
    EXPECT_EQ(wide.At(2, 1), narrow.At(0, 1));
    EXPECT_EQ(wide.At(3, 0), 0u);
    EXPECT_EQ(wide.At(0, 2), 0u);
}

TEST(ClippedBlit, ClipsToColumn798AndRow598) {
    Surface sheet = Named(130, 40);
    sheet.SetColorKey(kMagentaPixel);
    struct Case {
        Rect rect;
        int x, y;
        int drawX, drawY;          // where the drawn part lands
        int firstCol, lastCol;     // source columns drawn
        int firstRow, lastRow;     // source rows drawn
    } cases[] = {
        {{0, 0, 50, 40}, 780, 100, 780, 100, 0, 18, 0, 39},
        {{0, 0, 50, 40}, -10, 570, 0, 570, 10, 49, 0, 28},
        {{80, 0, 120, 38}, 780, 540, 780, 540, 80, 98, 0, 37},
        {{0, 0, 50, 40}, 100, 100, 100, 100, 0, 49, 0, 39},
        {{0, 0, 50, 40}, -20, -5, 0, 0, 20, 49, 5, 39},
        {{0, 0, 50, 40}, 799, 100, 0, 0, 1, 0, 1, 0},   // nothing
        {{0, 0, 50, 40}, -50, 100, 0, 0, 1, 0, 1, 0},   // nothing
        {{0, 0, 50, 40}, 100, 599, 0, 0, 1, 0, 1, 0},   // nothing
    };
    // Here the top edge is row 0, not 72: a part drawn at (-20, -5) starts at (0, 0) with source
    // row 5. Right and bottom clip at column 798 and row 598, so a 50-wide part at x 780 keeps
    // columns 0 to 18; a range whose first is past its last expects nothing.
    for (const Case& c : cases) {
        Screen dst;
        ClippedBlit(sheet, dst, c.rect, int16_t(c.x), int16_t(c.y));
        std::vector<std::tuple<int, int, uint32_t>> expected;
        for (int r = c.firstRow; r <= c.lastRow; ++r)
            for (int col = c.firstCol; col <= c.lastCol; ++col)
                expected.emplace_back(c.drawX + col - c.firstCol, c.drawY + r - c.firstRow, sheet.At(col, r));
        EXPECT_EQ(dst.Written(), expected) << c.rect.Left << " at " << c.x << "," << c.y;
    }
}

TEST(ClippedBlit, LeavesColourKeyedPixelsAndRefusesRectanglesOutsideTheSource) {
    Surface sprite = Named(4, 4);
    sprite.At(1, 1) = kMagentaPixel;
    sprite.SetColorKey(kMagentaPixel);
    Screen dst;
    // The keyed pixel at (1, 1) leaves (11, 11) as background while its neighbour is drawn.
    ClippedBlit(sprite, dst, {0, 0, 4, 4}, 10, 10);
    EXPECT_EQ(dst.At(11, 11), kBackground);
    EXPECT_EQ(dst.At(12, 11), sprite.At(2, 1));
    Screen none;
    // A rectangle reaching column 8 of a 4-wide sprite is refused whole rather than clipped.
    ClippedBlit(sprite, none, {2, 0, 8, 4}, 10, 10);
    // Edges whose width does not fit an int32, drawn at x -32768, must draw nothing too.
    ClippedBlit(sprite, none, {INT32_MIN, 0, INT32_MAX, 4}, -32768, 10);
    EXPECT_TRUE(none.Written().empty());
}

// A turned drawing notes only the box it drew in, not the whole locked screen, and every pixel
// it changed lies in that box: turned directly, from a remembered picture, and at the edges.
TEST(DrawRotated, NotesTheBoxItDrewIn) {
    Surface src = Named(26, 47);
    struct Case {
        long double angle;
        int x, y;
    } cases[] = {{0.0L, 300, 300}, {0.7L, 400, 200}, {2.0L, 100, 500}, {3.5L, 790, 80}, {5.9L, 5, 595}};
    RotationCache cache;
    // The targets at (790, 80) and (5, 595) push the picture past the field, so the notes must
    // also hold when writes are clipped.
    for (const Case& c : cases)
        for (int drawing = 0; drawing < 3; ++drawing) {  // the first turned, the others remembered
            SCOPED_TRACE(testing::Message() << "angle " << double(c.angle) << ", drawing " << drawing);
            Screen dst;
            // The first TakeWrites empties any box already pending, so only this drawing's boxes
            // are collected.
            dst.TrackWrites(true);
            std::vector<Rect> noted;
            dst.TakeWrites(noted);
            cache.DrawRotated(src, dst, {13, 20}, c.angle, 26, 47, uint16_t(c.x), uint16_t(c.y));
            ASSERT_TRUE(dst.TakeWrites(noted));
            ASSERT_FALSE(noted.empty());
            int64_t notedPixels = 0;
            for (const Rect& r : noted) notedPixels += int64_t(r.Width()) * r.Height();
            // A 26 x 47 picture spans at most about 54 pixels, its diagonal, at any angle, plus
            // one for the copy, so a total under 60 x 60 rules out noting the whole screen.
            EXPECT_LT(notedPixels, 60 * 60) << "about the turned picture, not the screen";
            int outside = 0;
            for (const auto& [x, y, value] : dst.Written()) {
                const bool in = std::any_of(noted.begin(), noted.end(), [&, x = x, y = y](const Rect& r) {
                    // A box holds its Left and Top edges but not its Right and Bottom.
                    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
                });
                outside += in ? 0 : 1;
            }
            EXPECT_EQ(outside, 0);
        }
}

}  // namespace
}  // namespace bw
