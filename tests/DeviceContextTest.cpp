/*
 * Tests DeviceContext, a drawing context over a Surface that draws rectangles, rounded rectangles,
 * ellipses, lines, polygons, pixels, text and stretched copies with the selected pen and brush.
 * Shapes are checked as text pictures built by Picture, so each expected pixel layout is written
 * out in the test. The lost-surface test checks that a context made before MarkLost does nothing
 * until Restore.
 */
#include "draw/DeviceContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "draw/Bitmap.h"
#include "draw/Region.h"
#include "draw/ShadowText.h"
#include "draw/Surface.h"

namespace bw {
namespace {

// Three distinct colours, so Picture can tell pen, brush and untouched pixels apart; any other
// colour shows as '?'.
constexpr Rgb kPen{255, 0, 0};
constexpr Rgb kBrush{0, 0, 255};
constexpr uint32_t kBackground = 0x00123456;

// '#' pen, 'o' brush, '.' untouched, '?' anything else.
std::string Picture(const Surface& s) {
    std::string out;
    for (int y = 0; y < s.Height(); ++y) {
        for (int x = 0; x < s.Width(); ++x) {
            const uint32_t p = s.At(x, y);
            out += p == kPen.Pixel() ? '#' : p == kBrush.Pixel() ? 'o' : p == kBackground ? '.' : '?';
        }
        out += '\n';
    }
    return out;
}

// surface is declared before dc, so it is built first and dc is made on a complete surface. The
// constructor then fills the background and selects the pen and brush every test starts with.
struct Canvas {
    Surface surface;
    DeviceContext dc;
    Canvas(int w, int h) : surface(w, h), dc(surface) {
        surface.BltColorFill(nullptr, kBackground);
        dc.SelectSolidPen(kPen);
        dc.SelectSolidBrush(kBrush);
    }
};

// Right and bottom are exclusive: Rectangle(1,1,6,5) covers columns 1 to 5 and rows 1 to 4, with
// the pen on the outer ring and the brush inside.
TEST(DeviceContextShapes, RectangleOutlinesTheOuterPixelsAndExcludesRightAndBottom) {
    Canvas c(8, 6);
    c.dc.Rectangle(1, 1, 6, 5);
    EXPECT_EQ(Picture(c.surface),
              "........\n"
              ".#####..\n"
              ".#ooo#..\n"
              ".#ooo#..\n"
              ".#####..\n"
              "........\n");
}

// The null pen does more than leave out the outline: the brush alone then covers one column and
// one row less, columns 1 to 4 and rows 1 to 3.
TEST(DeviceContextShapes, HollowBrushLeavesTheInsideAndNullPenShrinksTheFill) {
    Canvas c(8, 6);
    c.dc.SelectHollowBrush();
    c.dc.Rectangle(1, 1, 6, 5);
    EXPECT_EQ(Picture(c.surface),
              "........\n"
              ".#####..\n"
              ".#...#..\n"
              ".#...#..\n"
              ".#####..\n"
              "........\n");

    Canvas n(8, 6);
    n.dc.SelectNullPen();
    n.dc.Rectangle(1, 1, 6, 5);
    EXPECT_EQ(Picture(n.surface),
              "........\n"
              ".oooo...\n"
              ".oooo...\n"
              ".oooo...\n"
              "........\n"
              "........\n");
}

// The corner ellipse grows from square corners, through 5 by 5, which removes only the corner
// pixel, to the full 7 by 5 box, which draws an ellipse. 40 by 40 gives the same ellipse as the
// box, so larger corners are limited to it.
TEST(DeviceContextShapes, RoundRectCorners) {
    struct Case {
        int ew, eh;
        const char* picture;
    } cases[] = {
        {1, 1,  // square corners: a plain filled rectangle
         "#######\n"
         "#ooooo#\n"
         "#ooooo#\n"
         "#ooooo#\n"
         "#######\n"},
        {5, 5,  // cuts exactly the corner pixel
         ".#####.\n"
         "#ooooo#\n"
         "#ooooo#\n"
         "#ooooo#\n"
         ".#####.\n"},
        {7, 5,  // the whole box: an ellipse
         "..###..\n"
         "##ooo##\n"
         "#ooooo#\n"
         "##ooo##\n"
         "..###..\n"},
        {40, 40,  // limited to the box: the same ellipse
         "..###..\n"
         "##ooo##\n"
         "#ooooo#\n"
         "##ooo##\n"
         "..###..\n"},
    };
    for (const Case& k : cases) {
        Canvas c(7, 5);
        c.dc.RoundRect(0, 0, 7, 5, k.ew, k.eh);
        EXPECT_EQ(Picture(c.surface), k.picture) << k.ew << "x" << k.eh;
    }
}

// In a 5 by 5 box the pen forms 12 pixels, 3 on the top and bottom rows and 2 on each of the three
// middle rows, around 9 brush pixels. In 3 by 3 it is a plus of four pen pixels around one brush
// pixel.
TEST(DeviceContextShapes, EllipseOfFiveIsARingOfTwelveAroundAFilledCentre) {
    Canvas c(5, 5);
    c.dc.Ellipse(0, 0, 5, 5);
    EXPECT_EQ(Picture(c.surface),
              ".###.\n"
              "#ooo#\n"
              "#ooo#\n"
              "#ooo#\n"
              ".###.\n");
    Canvas small(3, 3);
    small.dc.Ellipse(0, 0, 3, 3);
    EXPECT_EQ(Picture(small.surface),
              ".#.\n"
              "#o#\n"
              ".#.\n");
}

// Corners given right-to-left and bottom-to-top draw the same as corners given in order. A zero
// width or zero height draws nothing at all, outline included.
TEST(DeviceContextShapes, ReversedAndEmptyRectangles) {
    Canvas c(8, 6);
    c.dc.Rectangle(6, 5, 1, 1);  // corners given the other way round
    Canvas d(8, 6);
    d.dc.Rectangle(1, 1, 6, 5);
    EXPECT_EQ(Picture(c.surface), Picture(d.surface));

    Canvas e(4, 4);
    e.dc.Rectangle(2, 0, 2, 4);  // zero width
    e.dc.RoundRect(0, 1, 4, 1, 5, 5);
    EXPECT_EQ(Picture(e.surface), "....\n....\n....\n....\n");
}

// A 3-pixel pen covers one pixel on each side of the outline. Rectangle(2,2,9,8) has its outline
// on columns 2 and 8 and rows 2 and 7, so the pen fills columns 1 to 9 and rows 1 to 8 and leaves
// columns 4 to 6 and rows 4 to 5 hollow. With a 2-pixel pen the extra pixel lies above and to the
// left: the one-row outline on row 3, columns 1 to 4, becomes rows 2 to 3, columns 0 to 4.
TEST(DeviceContextShapes, WidePenIsCentredOnTheOutline) {
    Canvas c(11, 10);
    c.dc.SelectHollowBrush();
    c.dc.SelectSolidPen(kPen, 3);
    c.dc.Rectangle(2, 2, 9, 8);
    EXPECT_EQ(Picture(c.surface),
              "...........\n"
              ".#########.\n"
              ".#########.\n"
              ".#########.\n"
              ".###...###.\n"
              ".###...###.\n"
              ".#########.\n"
              ".#########.\n"
              ".#########.\n"
              "...........\n");

    Canvas two(6, 5);  // an underline: a rectangle one row high, with a 2-pixel pen
    two.dc.SelectHollowBrush();
    two.dc.SelectSolidPen(kPen, 2);
    two.dc.Rectangle(1, 3, 5, 4);
    EXPECT_EQ(Picture(two.surface),
              "......\n"
              "......\n"
              "#####.\n"
              "#####.\n"
              "......\n");
}

// Rectangle(-3,-3,3,3) shows only its bottom-right part: pen on column 2 and row 2, brush in the 2
// by 2 corner. The second rectangle's top edge fills row 3. The RoundRect at the int32 limits and
// the Ellipse with equal corners leave the picture unchanged.
TEST(DeviceContextShapes, ShapesClipToTheSurface) {
    Canvas c(4, 4);
    c.dc.Rectangle(-3, -3, 3, 3);
    c.dc.Rectangle(-100000, 3, 100000, 100000);
    c.dc.SelectHollowBrush();
    c.dc.SelectSolidPen(kPen, 5);
    c.dc.RoundRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 9, 9);  // outline far outside
    c.dc.Ellipse(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN);
    EXPECT_EQ(Picture(c.surface),
              "oo#.\n"
              "oo#.\n"
              "###.\n"
              "####\n");
}

// Each LineTo paints from the current position up to but not including its end, then moves there.
// Each corner of the triangle is painted by the line that leaves it, and the closing diagonal from
// (4,4) stops short of (0,0), which the first line drew.
TEST(DeviceContextLines, LineToLeavesOutTheEndPointAndMovesThePosition) {
    Canvas c(6, 6);
    c.dc.MoveTo(0, 0);
    c.dc.LineTo(4, 0);
    c.dc.LineTo(4, 4);
    c.dc.LineTo(0, 0);
    EXPECT_EQ(c.dc.CurrentPosition(), (Point{0, 0}));
    EXPECT_EQ(Picture(c.surface),
              "#####.\n"
              ".#..#.\n"
              "..#.#.\n"
              "...##.\n"
              "....#.\n"
              "......\n")
        << "the closing line ends where the first began, drawn once";
    Canvas d(3, 1);
    d.dc.MoveTo(1, 0);
    d.dc.LineTo(1, 0);  // a line to its own start draws nothing
    EXPECT_EQ(Picture(d.surface), "...\n");
}

// Unlike a thin line, the 3-pixel pen covers the end point too: from (2,1) to (2,3) it reaches
// rows 0 to 4 and columns 1 to 3.
TEST(DeviceContextLines, WideVerticalLineCoversBothEnds) {
    Canvas c(5, 6);
    c.dc.SelectSolidPen(kPen, 3);
    c.dc.MoveTo(2, 1);
    c.dc.LineTo(2, 3);
    EXPECT_EQ(Picture(c.surface),
              ".###.\n"
              ".###.\n"
              ".###.\n"
              ".###.\n"
              ".###.\n"
              ".....\n");
}

// The null pen paints nothing, but LineTo still moves the position. The line at ±2,000,000,000 on
// row 1 paints nothing, while the ±100,000 line on row 2 is clipped to all four columns.
TEST(DeviceContextLines, NullPenDrawsNothingAndLongLinesClip) {
    Canvas c(4, 4);
    c.dc.SelectNullPen();
    c.dc.MoveTo(0, 0);
    c.dc.LineTo(3, 3);
    EXPECT_EQ(c.dc.CurrentPosition(), (Point{3, 3}));
    c.dc.SelectSolidPen(kPen);
    c.dc.MoveTo(-2000000000, 1);  // beyond the coordinate limit
    c.dc.LineTo(2000000000, 1);
    c.dc.MoveTo(-100000, 2);
    c.dc.LineTo(100000, 2);
    EXPECT_EQ(Picture(c.surface), "....\n....\n####\n....\n");
}

// With the null pen, the brush covers exactly the pixels that Region::FromPolygon contains. With
// the hollow brush the pen draws all three edges, including the closing one from (0,6) back to
// (0,0).
TEST(DeviceContextPolygon, FillsLikeTheRegionAndOutlinesEveryEdge) {
    const Point tri[] = {{0, 0}, {6, 0}, {0, 6}};
    Canvas c(7, 7);
    c.dc.SelectNullPen();
    c.dc.Polygon(tri, 3);
    const Region r = Region::FromPolygon(tri, 3);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(c.surface.At(x, y) == kBrush.Pixel(), r.Contains(x, y)) << x << "," << y;

    Canvas o(7, 7);
    o.dc.SelectHollowBrush();
    o.dc.Polygon(tri, 3);
    EXPECT_EQ(Picture(o.surface),
              "#######\n"
              "#....#.\n"
              "#...#..\n"
              "#..#...\n"
              "#.#....\n"
              "##.....\n"
              "#......\n");
}

TEST(DeviceContextPixels, ColourRoundTripAndOutside) {
    Canvas c(3, 3);
    EXPECT_TRUE(c.dc.SetPixel(1, 2, Rgb{0x11, 0x22, 0x33}));
    EXPECT_EQ(c.surface.At(1, 2), 0x00112233u) << "stored as 0x00RRGGBB";
    EXPECT_EQ(c.dc.GetPixel(1, 2), Rgb::Hex(0x112233));
    // One point past each side of the 3 by 3 surface gives nullopt from GetPixel and false from
    // SetPixel.
    for (Point p : {Point{-1, 0}, Point{3, 0}, Point{0, -1}, Point{0, 3}}) {
        EXPECT_EQ(c.dc.GetPixel(p.X, p.Y), std::nullopt);
        EXPECT_FALSE(c.dc.SetPixel(p.X, p.Y, Rgb{}));
    }
}

// While the surface is lost, Get gives no context and the kept one reports itself invalid. Its
// drawing, pixel and copy calls change nothing, and those that return a result fail. After Restore
// both work again.
TEST(DeviceContextLost, NoContextWhileLostAndAKeptOneDrawsNothing) {
    Surface s(4, 4);
    s.BltColorFill(nullptr, kBackground);
    DeviceContext kept(s);
    s.MarkLost();
    EXPECT_FALSE(DeviceContext::Get(s).has_value());
    EXPECT_FALSE(kept.Valid());
    kept.Rectangle(0, 0, 4, 4);
    kept.MoveTo(0, 0);
    kept.LineTo(3, 3);
    EXPECT_FALSE(kept.SetPixel(1, 1, Rgb{}));
    EXPECT_EQ(kept.GetPixel(1, 1), std::nullopt);
    Bitmap b{1, 1, {0}};
    EXPECT_FALSE(kept.StretchBlt(0, 0, 4, 4, b, 0, 0, 1, 1));
    EXPECT_EQ(Picture(s), "....\n....\n....\n....\n");
    ASSERT_TRUE(s.Restore());
    EXPECT_TRUE(DeviceContext::Get(s).has_value());
    EXPECT_TRUE(kept.Valid());
}

// A context built without a FontEngine draws no text and measures every string as 0 by 0.
TEST(DeviceContextText, WithoutFontEngineNothingIsDrawnOrMeasured) {
    Canvas c(4, 2);
    c.dc.TextOut(0, 0, "Hi");
    EXPECT_EQ(c.dc.GetTextExtent("Hi"), (Extent{0, 0}));
    EXPECT_EQ(Picture(c.surface), "....\n....\n");
}

// TextOut through the context must give the same pixels as FontEngine::DrawText with the same
// size, weight and colour, and GetTextExtent must give the same extent. The any_of check confirms
// that some text was drawn.
TEST(DeviceContextText, DrawsAndMeasuresWithTheSelectedFont) {
    FontEngine fonts{BRINEWATCH_FONT_FILE};
    if (!fonts.HasFont()) GTEST_SKIP() << "no scalable font installed";
    Surface viaDc(120, 50), direct(120, 50);
    DeviceContext dc(viaDc, &fonts);
    dc.SelectFont(32, 20, 700);
    dc.SetTextColor(Rgb{255, 153, 0});
    dc.TextOut(5, 3, "Bob");
    fonts.DrawText(direct, 5, 3, 32, 20, 700, "Bob", Rgb{255, 153, 0});
    EXPECT_TRUE(std::equal(viaDc.Pixels(), viaDc.Pixels() + 120 * 50, direct.Pixels()));
    EXPECT_TRUE(std::any_of(viaDc.Pixels(), viaDc.Pixels() + 120 * 50, [](uint32_t p) { return p != 0; }));
    EXPECT_EQ(dc.GetTextExtent("Bob"), fonts.TextExtent(32, 20, 700, "Bob"));
    EXPECT_GT(dc.GetTextExtent("Bob").cx, 0);
}

// Pixel values run 1 to w*h in row order, so Row shows each as one digit and 0 marks a pixel no
// copy reached.
Bitmap Ramp(int w, int h) {
    Bitmap b{w, h, {}};
    for (int i = 0; i < w * h; ++i) b.Pixels.push_back(uint32_t(i + 1));
    return b;
}

std::string Row(const Surface& s, int y) {
    std::string out;
    for (int x = 0; x < s.Width(); ++x) out += char('0' + s.At(x, y));
    return out;
}

// In the expected rows each target pixel takes the source pixel under its centre, rounded down.
// When halving, target 0 reads 0 + 0.5 × 4/2 = 1, value 2, and target 1 reads 3, value 4. Four
// onto three from column 1 reads 0.67, 2 and 3.33, giving 1, 3, 4. A negative width walks back
// from 4 through 3.5, 2.5, 1.5 and 0.5, giving 4 3 2 1.
TEST(DeviceContextStretchBlt, NearestNeighbourMapping) {
    struct Case {
        int dx, dw, sx, sw;
        const char* row;
    } cases[] = {
        {0, 4, 0, 4, "1234"},    // one to one
        {0, 4, 0, 2, "1122"},    // doubled
        {0, 2, 0, 4, "2400"},    // halved: centres of source pairs
        {1, 3, 0, 4, "0134"},    // 4 onto 3
        {-2, 4, 0, 4, "3400"},   // clipped at the left
        {0, 4, 2, 4, "3400"},    // the source runs off the bitmap: those pixels are left out
        {0, 4, 4, -4, "4321"},   // mirrored by a negative source width
    };
    for (const Case& k : cases) {
        Surface s(4, 1);
        DeviceContext dc(s);
        EXPECT_TRUE(dc.StretchBlt(k.dx, 0, k.dw, 1, Ramp(4, 1), k.sx, 0, k.sw, 1));
        EXPECT_EQ(Row(s, 0), k.row) << k.dx << " " << k.dw << " " << k.sx << " " << k.sw;
    }
    // Vertically the same rule doubles each row of the 2 by 2 ramp.
    Surface s(2, 4);
    DeviceContext dc(s);
    EXPECT_TRUE(dc.StretchBlt(0, 0, 2, 4, Ramp(2, 2), 0, 0, 2, 2));
    EXPECT_EQ(Row(s, 0) + Row(s, 1) + Row(s, 2) + Row(s, 3), "12123434");
}

// A bitmap with fewer pixels than width × height, a zero target width, a zero source height and an
// empty bitmap each make StretchBlt return false and leave every pixel of the fresh surface at 0.
TEST(DeviceContextStretchBlt, RefusesWhatCannotBeCopied) {
    Surface s(4, 4);
    DeviceContext dc(s);
    Bitmap bad{4, 4, std::vector<uint32_t>(3, 1)};  // fewer pixels than its size says
    EXPECT_FALSE(dc.StretchBlt(0, 0, 4, 4, bad, 0, 0, 4, 4));
    EXPECT_FALSE(dc.StretchBlt(0, 0, 0, 4, Ramp(4, 4), 0, 0, 4, 4));
    EXPECT_FALSE(dc.StretchBlt(0, 0, 4, 4, Ramp(4, 4), 0, 0, 4, 0));
    EXPECT_FALSE(dc.StretchBlt(0, 0, 4, 4, Bitmap{}, 0, 0, 4, 4));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(s.Pixels()[i], 0u);
}

}  // namespace
}  // namespace bw
