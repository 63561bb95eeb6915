#include "draw/Surface.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace bw
