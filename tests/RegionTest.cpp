/*
 * Checks Region's pixel rules against plain expectations and a brute-force even-odd reference. A
 * pixel is sampled at its top-left corner, so a rectangle holds Left..Right-1 by Top..Bottom-1,
 * and a polygon keeps pixels on its left and top edges but not on its right and bottom ones. Set
 * operations, Offset and IntersectsRect are then checked, with equality depending on Region
 * keeping one canonical form for the same pixels. The last tests build open water by subtracting
 * land outlines from a wide rectangle and compare every query with ReferenceInside.
 */
#include "draw/Region.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "RegionReference.h"

namespace bw {
namespace {

// Takes the points by value and returns the shifted copy. It builds the expected region for Offset
// and places the land outlines.
std::vector<Point> Moved(std::vector<Point> pts, int dx, int dy) {
    for (Point& p : pts) p = {p.X + dx, p.Y + dy};
    return pts;
}

using testing::ReferenceInside;

// Rect is {Left, Top, Right, Bottom}, so {10, 20, 30, 40} holds x 10..29 and y 20..39, and each
// boundary case sits one pixel inside or outside.
TEST(RegionRect, HoldsLeftToRightMinusOneAndTopToBottomMinusOne) {
    const Region r = Region::FromRect({10, 20, 30, 40});
    struct Case {
        int x, y;
        bool in;
    } cases[] = {{10, 20, true}, {29, 39, true}, {30, 20, false}, {10, 40, false},
                 {9, 25, false}, {15, 19, false}, {29, 20, true}, {10, 39, true}};
    for (auto c : cases) EXPECT_EQ(r.Contains(c.x, c.y), c.in) << c.x << "," << c.y;
    EXPECT_EQ(r.Bounds(), (Rect{10, 20, 30, 40}));
    // Zero width (Right == Left) and inverted width (Right < Left) both give no pixels rather than
    // a negative area.
    EXPECT_TRUE(Region::FromRect({5, 5, 5, 10}).Empty());
    EXPECT_TRUE(Region::FromRect({5, 5, 4, 10}).Empty());
    EXPECT_EQ(Region().Bounds(), Rect{});
    EXPECT_FALSE(Region().Contains(0, 0));
}

TEST(RegionPolygon, AxisAlignedPolygonIsTheRectangle) {
    const std::vector<Point> square = {{2, 3}, {12, 3}, {12, 9}, {2, 9}};
    // Reversing the vertex order must not change the result, so the fill does not depend on
    // winding direction.
    EXPECT_EQ(Region::FromPolygon(square.data(), 4), Region::FromRect({2, 3, 12, 9}));
    std::vector<Point> reversed(square.rbegin(), square.rend());
    EXPECT_EQ(Region::FromPolygon(reversed.data(), 4), Region::FromRect({2, 3, 12, 9}));
}

// The hypotenuse is x + y = 10. In row y, pixel 9-y lies inside, while 10-y lies exactly on the
// right edge and is left out.
TEST(RegionPolygon, TriangleKeepsLeftAndTopEdgesOnly) {
    const Point tri[] = {{0, 0}, {10, 0}, {0, 10}};
    const Region r = Region::FromPolygon(tri, 3);
    for (int y = 0; y < 10; ++y) {
        EXPECT_TRUE(r.Contains(0, y)) << y;
        EXPECT_TRUE(r.Contains(9 - y, y)) << y;
        EXPECT_FALSE(r.Contains(10 - y, y)) << "on the slanted right edge: " << y;
    }
    // Row 10 only touches the bottom vertex and is excluded, because a row range is half-open in
    // y.
    EXPECT_FALSE(r.Contains(0, 10)) << "bottom vertex row";
    EXPECT_FALSE(r.Contains(-1, 0));
    EXPECT_EQ(r.Bounds(), (Rect{0, 0, 10, 10}));
}

// A vertex where the outline goes on downwards (as map outlines have on their sides) is crossed
// once: its row keeps its pixels.
TEST(RegionPolygon, SideVertexRowKeepsItsPixels) {
    const Point notched[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {4, 5}};
    const Region r = Region::FromPolygon(notched, 5);
    for (int y = 0; y < 10; ++y) {
        // The notch runs from (0, 0) to (4, 5) to (0, 10), so its x in row y is 4y/5, or 4(10-y)/5
        // below row 5. Adding 4 before dividing by 5 rounds up. At y = 3 that gives 12/5 = 2.4,
        // and (12+4)/5 = 3, so x 3..9 are inside.
        const int left = y <= 5 ? (4 * y + 4) / 5 : (4 * (10 - y) + 4) / 5;  // the notch's edge, rounded up
        for (int x = -1; x <= 10; ++x)
            EXPECT_EQ(r.Contains(x, y), x >= left && x < 10) << x << "," << y;
    }
    EXPECT_TRUE(r.Contains(4, 5)) << "the vertex itself";
}

// The shared slanted edge runs from (7, 0) to (3, 10). It is the right edge of one polygon and the
// left edge of the other, so each pixel on it belongs to exactly one of them and the union fills
// the rectangle with no gap.
TEST(RegionPolygon, NeighboursSharingAnEdgeShareNoPixel) {
    const Point left[] = {{0, 0}, {7, 0}, {3, 10}, {0, 10}};
    const Point right[] = {{7, 0}, {12, 0}, {12, 10}, {3, 10}};
    const Region a = Region::FromPolygon(left, 4), b = Region::FromPolygon(right, 4);
    EXPECT_TRUE(a.Intersection(b).Empty());
    EXPECT_EQ(a.Union(b), Region::FromRect({0, 0, 12, 10}));
}

// The five points drawn in this order trace a pentagram, so the inner pentagon is crossed twice
// and even-odd leaves it out. The brute-force loop covers the bounds plus a margin of a few pixels
// on each side.
TEST(RegionPolygon, SelfIntersectingStarLeavesItsCentreOut) {
    const std::vector<Point> star = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
    const Region r = Region::FromPolygon(star.data(), int32_t(star.size()));
    EXPECT_FALSE(r.Contains(50, 50)) << "the pentagon in the middle is crossed twice";
    EXPECT_TRUE(r.Contains(50, 10));
    EXPECT_TRUE(r.Contains(10, 37));
    for (int y = -2; y < 95; ++y)
        for (int x = -2; x < 102; ++x) ASSERT_EQ(r.Contains(x, y), ReferenceInside(star, x, y)) << x << "," << y;
}

// Covered here: two points, a null pointer with a nonzero count, collinear points giving zero
// area, and coordinates too large to be accepted.
TEST(RegionPolygon, DegenerateInputGivesEmptyRegions) {
    const Point line[] = {{0, 0}, {10, 10}};
    EXPECT_TRUE(Region::FromPolygon(line, 2).Empty());
    EXPECT_TRUE(Region::FromPolygon(nullptr, 5).Empty());
    const Point flat[] = {{0, 5}, {10, 5}, {20, 5}};
    EXPECT_TRUE(Region::FromPolygon(flat, 3).Empty());
    const Point huge[] = {{0, 0}, {INT32_MAX, 0}, {0, INT32_MAX}};
    EXPECT_TRUE(Region::FromPolygon(huge, 3).Empty()) << "beyond the coordinate limit";
}

TEST(RegionOps, OffsetMovesEveryPixel) {
    const std::vector<Point> shape = {{28, 4}, {50, 3}, {109, 21}, {155, 57}, {167, 72}, {167, 85}, {146, 95}};
    Region r = Region::FromPolygon(shape.data(), int32_t(shape.size()));
    // Offset returns whether it could move the region.
    EXPECT_TRUE(r.Offset(-40, 300));
    const auto moved = Moved(shape, -40, 300);
    const Region expected = Region::FromPolygon(moved.data(), int32_t(moved.size()));
    EXPECT_EQ(r, expected);
    // Adding INT32_MAX - 100 to x would overflow 32 bits, so the call returns false and the region
    // must stay as it was.
    EXPECT_FALSE(r.Offset(INT32_MAX - 100, 0)) << "would leave 32 bits";
    EXPECT_EQ(r, expected) << "a refused move changes nothing";
}

// The hole holds x and y 3..5, so (6, 6) and (6, 3) fall just past it and stay in the frame.
TEST(RegionOps, DifferenceCutsAHoleAndUnionRestoresIt) {
    const Region outer = Region::FromRect({0, 0, 10, 10}), inner = Region::FromRect({3, 3, 6, 6});
    const Region frame = outer.Difference(inner);
    struct Case {
        int x, y;
        bool in;
    } cases[] = {{2, 2, true}, {3, 3, false}, {5, 5, false}, {6, 6, true}, {6, 3, true}, {2, 5, true}, {9, 9, true}};
    for (auto c : cases) EXPECT_EQ(frame.Contains(c.x, c.y), c.in) << c.x << "," << c.y;
    EXPECT_EQ(frame.Bounds(), (Rect{0, 0, 10, 10}));
    // This passes only if Union merges the bands back into the same form that FromRect produces.
    EXPECT_EQ(frame.Union(inner), outer) << "canonical bands: the same pixels compare equal";
    EXPECT_TRUE(inner.Difference(outer).Empty());
    EXPECT_EQ(outer.Difference(Region()), outer);
    EXPECT_EQ(Region().Union(inner), inner);
}

TEST(RegionOps, IntersectsRectAtTheEdges) {
    const Region frame = Region::FromRect({10, 10, 20, 20}).Difference(Region::FromRect({13, 13, 17, 17}));
    struct Case {
        Rect rect;
        bool hit;
    } cases[] = {
        {{0, 0, 10, 10}, false},    // touches the corner from outside
        {{0, 0, 11, 11}, true},     // one pixel overlaps
        {{20, 10, 30, 20}, false},  // right of the right edge
        {{19, 19, 30, 30}, true},   // the last pixel
        {{0, 20, 30, 25}, false},   // below the bottom edge
        {{13, 13, 17, 17}, false},  // exactly the hole
        {{12, 13, 17, 17}, true},   // the hole and one column of the frame
        {{13, 13, 17, 18}, true},   // the hole and one row of the frame
        {{0, 0, 100, 100}, true},   // around everything
        {{15, 15, 15, 16}, false},  // empty
        {{16, 16, 14, 14}, false},  // inverted
    };
    // The empty and inverted rectangles in the table must report no hit even though they lie
    // inside the frame's bounds.
    for (auto c : cases)
        EXPECT_EQ(frame.IntersectsRect(c.rect), c.hit)
            << c.rect.Left << "," << c.rect.Top << "," << c.rect.Right << "," << c.rect.Bottom;
}

// Open water as the land map makes it: a wide rectangle less the land outlines of a level.
Region OpenWater(std::vector<std::vector<Point>>& outlines) {
    // Three outlines are shifted into place. The first touches x = 0 and the last stays inside x <
    // 858, so all of them cut into the water rectangle.
    outlines = {
        Moved({{0, 0}, {191, 83}, {205, 102}, {187, 125}, {95, 150}, {0, 168}}, 0, 200),
        Moved({{28, 4}, {50, 3}, {109, 21}, {155, 57}, {167, 72}, {167, 85}, {146, 95}, {122, 95}, {29, 71}, {20, 14}},
              300, 150),
        Moved({{38, 35}, {106, 4}, {106, 112}, {89, 129}, {32, 150}, {8, 151}, {0, 142}, {0, 130}}, 693, 300),
    };
    // Each outline is subtracted in turn, and the result of each Difference becomes the input of
    // the next.
    Region open = Region::FromRect({-100, 0, 858, 600});
    for (const auto& o : outlines) open = open.Difference(Region::FromPolygon(o.data(), int32_t(o.size())));
    return open;
}

// The brute-force grid steps by 3 pixels and reaches 3 pixels past every side of the water
// rectangle.
TEST(RegionOps, LandMapQueriesAgreeWithBruteForce) {
    std::vector<std::vector<Point>> outlines;
    const Region open = OpenWater(outlines);
    for (int y = -3; y < 603; y += 3)
        for (int x = -103; x < 861; x += 3) {
            // Anything outside the water rectangle counts as land, matching what Difference leaves
            // outside the original rectangle.
            bool land = x < -100 || x >= 858 || y < 0 || y >= 600;
            for (const auto& o : outlines) land = land || ReferenceInside(o, x, y);
            ASSERT_EQ(open.Contains(x, y), !land) << x << "," << y;
        }
    // Rectangles of unit sizes all over the map: any pixel in the region.
    uint32_t seed = 12345;
    // A fixed-seed linear congruential generator makes every run draw the same rectangles. Its low
    // 8 bits are dropped before taking the value modulo n, which gives a value in [0, n).
    auto next = [&](uint32_t n) { seed = seed * 1103515245u + 12345u; return int32_t((seed >> 8) % n); };
    for (int i = 0; i < 400; ++i) {
        // x falls in [-50, 850) and y in [-10, 610), so some rectangles stick out of the map. A
        // width or height of 0 gives an empty rectangle, which must not intersect.
        const int32_t x = next(900) - 50, y = next(620) - 10, w = next(70), h = next(50);
        const Rect r{x, y, x + w, y + h};
        bool any = false;
        // The search stops at the first open pixel found. For an empty rectangle the loops never
        // run and `any` stays false.
        for (int yy = r.Top; yy < r.Bottom && !any; ++yy)
            for (int xx = r.Left; xx < r.Right && !any; ++xx) any = open.Contains(xx, yy);
        ASSERT_EQ(open.IntersectsRect(r), any) << x << "," << y << " " << w << "x" << h;
    }
}

}  // namespace
}  // namespace bw
