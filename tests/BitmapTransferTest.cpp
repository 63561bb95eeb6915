/*
 * Checks how bitmaps reach drawing surfaces. CopyBitmapToSurface scales a bitmap area over a whole
 * surface, mirroring negative extents and leaving pixels outside the bitmap untouched.
 * MatchSurfaceColor finds a colour's stored value by probing pixel (0, 0) and putting that pixel
 * back. SetSurfaceColorKey keys a surface with that value. Test hooks on Surface (MarkLost,
 * SetRestoreFails, SetBusyLocks) drive the restore, failed-restore and busy-lock paths.
 */
#include "draw/BitmapTransfer.h"

#include <gtest/gtest.h>

#include "draw/Bitmap.h"

namespace bw {
namespace {

// Each pixel holds y in bits 8 to 15 and x in bits 0 to 7, plus 0x100000 so that no pixel is zero.
// For example, (3, 2) holds 0x100203. Valid for sides below 256.
Bitmap Pattern(int w, int h) {
    Bitmap b{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.Pixels.push_back(uint32_t(y << 8 | x) + 0x00100000u);
    return b;
}

TEST(CopyBitmapToSurface, StretchesTheBitmapOverTheWholeSurface) {
    const Bitmap bmp = Pattern(64, 32);
    Surface s(128, 64);
    // Zero extents cover the whole bitmap, so each bitmap pixel fills 2 by 2 surface pixels: (5,
    // 7) shows (2, 3).
    ASSERT_TRUE(CopyBitmapToSurface(&s, &bmp, 0, 0, 0, 0));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) ASSERT_EQ(s.At(x, y), bmp.At(x / 2, y / 2)) << x << "," << y;
}

TEST(CopyBitmapToSurface, CopiesTheGivenArea) {
    const Bitmap bmp = Pattern(8, 8);
    struct Case {
        const char* name;
        int x, y, dx, dy;
        int surfaceW, surfaceH;
    } cases[] = {
        {"same size", 0, 0, 0, 0, 8, 8},
        {"area at an offset", 2, 3, 4, 4, 4, 4},
        {"area shrunk to half", 0, 0, 8, 8, 4, 4},
        {"area stretched unevenly", 1, 1, 3, 5, 7, 4},
        {"zero extents mean the bitmap's size", 4, 4, 0, 0, 4, 4},
    };
    for (const Case& c : cases) {
        Surface s(c.surfaceW, c.surfaceH);
        // Applies the same rule as the call: a zero extent means the bitmap's own 8 pixels.
        const int dx = c.dx ? c.dx : 8, dy = c.dy ? c.dy : 8;
        ASSERT_TRUE(CopyBitmapToSurface(&s, &bmp, c.x, c.y, c.dx, c.dy)) << c.name;
        // Surface pixel (sx, sy) shows the area's pixel (sx * dx / width, sy * dy / height).
        for (int sy = 0; sy < c.surfaceH; ++sy)
            for (int sx = 0; sx < c.surfaceW; ++sx) {
                // Integer scaling. In the uneven case, sx = 6 of 7 gives 1 + 6 * 3 / 7 = 3. Pixels
                // mapped past the bitmap must keep the surface's initial zero.
                const int bx = c.x + sx * dx / c.surfaceW, by = c.y + sy * dy / c.surfaceH;
                const uint32_t want = (bx < 8 && by < 8) ? bmp.At(bx, by) : 0u;
                ASSERT_EQ(s.At(sx, sy), want) << c.name << " at " << sx << "," << sy;
            }
    }
}

TEST(CopyBitmapToSurface, AreaOutsideTheBitmapLeavesTheSurface) {
    const Bitmap bmp = Pattern(4, 4);
    Surface s(4, 4);
    s.BltColorFill(nullptr, 0x777777);
    ASSERT_TRUE(CopyBitmapToSurface(&s, &bmp, 2, -2, 4, 4));
    EXPECT_EQ(s.At(0, 0), 0x777777u);               // bitmap row -2
    EXPECT_EQ(s.At(0, 2), bmp.At(2, 0));
    EXPECT_EQ(s.At(2, 2), 0x777777u);               // bitmap column 4
    ASSERT_TRUE(CopyBitmapToSurface(&s, &bmp, 3, 0, -4, 4));  // negative width mirrors
    EXPECT_EQ(s.At(0, 0), bmp.At(3, 0));
    EXPECT_EQ(s.At(3, 0), bmp.At(0, 0));
}

TEST(CopyBitmapToSurface, RefusesNullAndBrokenInputAndAStuckSurface) {
    const Bitmap bmp = Pattern(4, 4);
    Surface s(4, 4);
    EXPECT_FALSE(CopyBitmapToSurface(nullptr, &bmp, 0, 0, 0, 0));
    EXPECT_FALSE(CopyBitmapToSurface(&s, nullptr, 0, 0, 0, 0));
    // Three pixels for a 4 by 4 size.
    const Bitmap broken{4, 4, {1, 2, 3}};
    EXPECT_FALSE(CopyBitmapToSurface(&s, &broken, 0, 0, 0, 0));

    // A lost surface is restored first, then drawn.
    s.MarkLost();
    EXPECT_TRUE(CopyBitmapToSurface(&s, &bmp, 0, 0, 0, 0));
    EXPECT_FALSE(s.IsLost());
    EXPECT_EQ(s.At(3, 3), bmp.At(3, 3));

    // One that stays lost is left as it was.
    Surface stuck(4, 4);
    stuck.MarkLost();
    stuck.SetRestoreFails(true);
    EXPECT_FALSE(CopyBitmapToSurface(&stuck, &bmp, 0, 0, 0, 0));
    // Still the initial zero: nothing was drawn.
    EXPECT_EQ(stuck.At(3, 3), 0u);
}

TEST(MatchSurfaceColor, GivesTheStoredValueAndLeavesPixelZeroAsItWas) {
    struct Case {
        std::optional<Rgb> colour;
        uint32_t before;  // pixel (0, 0) before the call
        uint32_t want;
    } cases[] = {
        {kMagenta, 0x00123456, kMagentaPixel},
        {Rgb{1, 2, 3}, 0x00000000, 0x00010203},
        {Rgb{255, 255, 255}, 0xFF000001, 0x00FFFFFF},  // a top byte in (0, 0) survives too
        {std::nullopt, 0x00ABCDEF, 0x00ABCDEF},        // no probe: (0, 0) read as it is
    };
    for (const Case& c : cases) {
        Surface s(3, 2);
        s.At(0, 0) = c.before;
        // With no colour, (0, 0) is read as it stands; otherwise the probe writes the colour there
        // and reads back the stored value.
        EXPECT_EQ(MatchSurfaceColor(&s, c.colour), c.want) << std::hex << c.want;
        EXPECT_EQ(s.At(0, 0), c.before) << std::hex << c.want;
    }
}

TEST(MatchSurfaceColor, GivesNothingWhenTheSurfaceCannotBeLocked) {
    Surface lost(3, 3);
    lost.MarkLost();
    EXPECT_EQ(MatchSurfaceColor(&lost, kMagenta), std::nullopt);
    Surface empty(0, 0);
    EXPECT_EQ(MatchSurfaceColor(&empty, kMagenta), std::nullopt);
    EXPECT_EQ(MatchSurfaceColor(nullptr, kMagenta), std::nullopt);
}

TEST(MatchSurfaceColor, RetriesABusyLockForAWhile) {
    Surface s(2, 2);
    s.At(0, 0) = 0x00000042;
    // Fifty busy locks still succeed, which requires kMatchColorLockTries to exceed 50.
    s.SetBusyLocks(50);
    EXPECT_EQ(MatchSurfaceColor(&s, Rgb{9, 8, 7}), 0x00090807u);
    EXPECT_EQ(s.At(0, 0), 0x00000042u);

    s.SetBusyLocks(kMatchColorLockTries);
    EXPECT_EQ(MatchSurfaceColor(&s, Rgb{9, 8, 7}), std::nullopt);
    EXPECT_EQ(s.At(0, 0), 0x00000042u) << "the probe pixel is put back after a failed lock as well";
}

TEST(SetSurfaceColorKey, SetsTheMatchedValue) {
    Surface s(4, 4);
    EXPECT_TRUE(SetSurfaceColorKey(&s, kMagenta));
    EXPECT_EQ(s.ColorKey(), std::optional<uint32_t>(kMagentaPixel));

    Surface lost(4, 4);
    lost.MarkLost();
    // The return value is not checked; what matters is the fallback key kUnmatchedColorKey left on
    // the lost surface.
    SetSurfaceColorKey(&lost, kMagenta);
    EXPECT_EQ(lost.ColorKey(), std::optional<uint32_t>(kUnmatchedColorKey));

    EXPECT_FALSE(SetSurfaceColorKey(nullptr, kMagenta));
}

// What the sprite loader does with every picture: copy it in, key magenta, and draw it keyed.
TEST(SetSurfaceColorKey, KeyedSpriteCoversAllButExactMagenta) {
    // Only exact 0xFF00FF is keyed out; its three one-step neighbours must be drawn.
    Bitmap bmp{4, 1, {0xFF00FF, 0xFE00FF, 0xFF01FF, 0xFF00FE}};
    Surface sprite(4, 1), dst(4, 1);
    ASSERT_TRUE(CopyBitmapToSurface(&sprite, &bmp, 0, 0, 0, 0));
    ASSERT_TRUE(SetSurfaceColorKey(&sprite, kMagenta));
    dst.BltColorFill(nullptr, 0x123456);
    ASSERT_EQ(dst.BltFast(0, 0, sprite, nullptr, Blit::Keyed), SurfaceStatus::Ok);
    EXPECT_EQ(dst.At(0, 0), 0x123456u);
    EXPECT_EQ(dst.At(1, 0), 0xFE00FFu);
    EXPECT_EQ(dst.At(2, 0), 0xFF01FFu);
    EXPECT_EQ(dst.At(3, 0), 0xFF00FEu);
}

}  // namespace
}  // namespace bw
