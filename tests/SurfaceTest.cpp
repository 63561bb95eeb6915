#include "draw/Surface.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace bw {
namespace {

TEST(SurfaceBltFast, RefusesDestinationNotWhollyInside) {
    Surface dst(10, 10), src(4, 4);
    src.BltColorFill(nullptr, 0x123456);
    struct Case { int x, y; bool ok; } cases[] = {{0, 0, true}, {6, 6, true}, {7, 0, false}, {0, 7, false}, {-1, 0, false}};
    for (auto c : cases) {
        dst.BltColorFill(nullptr, 0);
        HRESULT r = dst.BltFast(c.x, c.y, src, nullptr, DDBLTFAST_WAIT);
        EXPECT_EQ(!Failed(r), c.ok) << c.x << "," << c.y;
        uint32_t sum = 0;
        for (int i = 0; i < 100; ++i) sum |= dst.Pixels()[i];
        EXPECT_EQ(sum != 0, c.ok) << "a refused blit must draw nothing";
    }
}

TEST(SurfaceBltFast, ColourKeySkipsOnlyExactKey) {
    Surface dst(2, 1), src(2, 1);
    src.At(0, 0) = kMagentaPixel;
    src.At(1, 0) = 0xFFFF00FF;  // top byte set: not the key
    src.SetColorKey(kMagentaPixel);
    dst.BltColorFill(nullptr, 7);
    ASSERT_FALSE(Failed(dst.BltFast(0, 0, src, nullptr, DDBLTFAST_SRCCOLORKEY)));
    EXPECT_EQ(dst.At(0, 0), 7u);
    EXPECT_EQ(dst.At(1, 0), 0xFFFF00FFu);
}

// Each source pixel but the key replaces its destination pixel, in every row length the copy
// loop splits into vector steps and a tail, and also between overlapping parts of one surface.
TEST(SurfaceBltFast, KeyedCopyMatchesPixelByPixel) {
    for (int w : {1, 3, 4, 5, 17, 64, 799}) {
        Surface src(w, 3), dst(800, 4);
        for (int i = 0; i < w * 3; ++i) src.Pixels()[i] = (i * 7) % 3 == 0 ? kMagentaPixel : 0x00100000u + uint32_t(i);
        src.SetColorKey(kMagentaPixel);
        for (int i = 0; i < 800 * 4; ++i) dst.Pixels()[i] = 0x00200000u + uint32_t(i);
        Surface expected = dst;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < w; ++c)
                if (src.At(c, r) != kMagentaPixel) expected.At(1 + c, 1 + r) = src.At(c, r);
        ASSERT_FALSE(Failed(dst.BltFast(1, 1, src, nullptr, DDBLTFAST_SRCCOLORKEY)));
        for (int i = 0; i < 800 * 4; ++i) ASSERT_EQ(dst.Pixels()[i], expected.Pixels()[i]) << "width " << w << " at " << i;
    }
    // One surface onto itself, one pixel to the right: left to right, each copied pixel is
    // read again as the source of the next, so pixel 1 runs through the whole row.
    Surface s(40, 1);
    s.SetColorKey(kMagentaPixel);
    for (int c = 0; c < 40; ++c) s.At(c, 0) = c == 0 ? kMagentaPixel : uint32_t(c);
    const TRect part{0, 0, 39, 1};
    ASSERT_FALSE(Failed(s.BltFast(1, 0, s, &part, DDBLTFAST_SRCCOLORKEY)));
    for (int c = 1; c < 40; ++c) EXPECT_EQ(s.At(c, 0), 1u) << c;
}

TEST(SurfaceLost, FailsUntilRestored) {
    Surface s(4, 4);
    s.MarkLost();
    s.SetRestoreFails(true);
    EXPECT_TRUE(Failed(s.BltColorFill(nullptr, 1)));
    EXPECT_TRUE(Failed(s.Restore()));
    s.SetRestoreFails(false);
    EXPECT_FALSE(Failed(s.Restore()));
    EXPECT_FALSE(Failed(s.BltColorFill(nullptr, 1)));
}

// The back buffer draws into the window's memory where it can: what is drawn lands there, a
// copy owns its pixels, a move takes the memory over, and going back finds the own pixels.
TEST(SurfaceMemory, DrawsIntoGivenMemoryUntilToldOtherwise) {
    Surface s(4, 2);
    s.BltColorFill(nullptr, 0x11);
    std::vector<uint32_t> memory(8, 0);
    s.DrawInto(memory.data());
    EXPECT_FALSE(s.DrawsIntoOwn());
    const TRect right{2, 0, 4, 2};
    ASSERT_EQ(s.BltColorFill(&right, 0x22), DD_OK);
    EXPECT_EQ(memory, (std::vector<uint32_t>{0, 0, 0x22, 0x22, 0, 0, 0x22, 0x22}));
    EXPECT_EQ(s.At(3, 1), 0x22u);

    Surface copy(s);
    memory[0] = 0x99;
    EXPECT_TRUE(copy.DrawsIntoOwn());
    EXPECT_EQ(copy.At(0, 0), 0u) << "a copy keeps what it was copied from";
    EXPECT_EQ(copy.At(2, 0), 0x22u);

    Surface moved(std::move(s));
    EXPECT_EQ(moved.Pixels(), memory.data());
    moved.DrawInto(nullptr);
    EXPECT_EQ(moved.At(0, 0), 0x11u) << "the own pixels, as they were left";
}

}  // namespace
}  // namespace bw
