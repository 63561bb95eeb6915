#include "draw/Shapes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "draw/Surface.h"

namespace bw {
namespace {

// The HUD's weapon frame moves with the chosen weapon and may be drawn over anything: it must
// write exactly FrameRoundRect's pixels wherever it goes, clipped at the edges alike.
TEST(RoundFrame, WritesWhatFrameRoundRectWrites) {
    struct Case {
        int x, y, w, h;
        uint32_t colour;
    } cases[] = {
        {616, 6, 35, 51, 0xFFFF00}, {651, 6, 35, 51, 0xFFFF00}, {651, 6, 35, 51, 0x00FF00}, {-10, -20, 35, 51, 0x00FF00},
        {780, 580, 35, 51, 0x00FF00}, {100, 100, 3, 3, 0x123456}, {100, 100, 1, 1, 0x123456}, {0, 0, 800, 600, 0xFF0000},
    };
    RoundFrame frame;
    for (const Case& c : cases) {
        Surface kept(800, 600), plain(800, 600);
        kept.BltColorFill(nullptr, 0x00204060);
        plain.BltColorFill(nullptr, 0x00204060);
        frame.Draw(c.x, c.y, c.w, c.h, Rgb::Hex(c.colour), kept);
        FrameRoundRect(c.x, c.y, c.w, c.h, Rgb::Hex(c.colour), plain);
        EXPECT_EQ(std::memcmp(kept.Pixels(), plain.Pixels(), 800 * 600 * 4), 0)
            << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

}  // namespace
}  // namespace bw
