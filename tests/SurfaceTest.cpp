/*
 * Tests the software Surface: BltFast bounds and colour-key copies, the lost and restored states,
 * drawing into outside memory, and the written areas that TakeWrites reports. Each test builds
 * small surfaces and writes only through public operations. It then compares pixels, statuses or
 * reported rectangles with values worked out by hand or by a plain per-pixel loop.
 */
#include "draw/Surface.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace bw {
namespace {

TEST(SurfaceBltFast, RefusesDestinationNotWhollyInside) {
    Surface dst(10, 10), src(4, 4);
    src.BltColorFill(nullptr, 0x123456);
    // A 4x4 source fits the 10x10 destination at offsets 0 to 6. At 7 or -1, part of it would fall
    // outside, and BltFast must refuse instead of clipping.
    struct Case { int x, y; bool ok; } cases[] = {{0, 0, true}, {6, 6, true}, {7, 0, false}, {0, 7, false}, {-1, 0, false}};
    for (auto c : cases) {
        dst.BltColorFill(nullptr, 0);
        const SurfaceStatus r = dst.BltFast(c.x, c.y, src, nullptr, Blit::Opaque);
        EXPECT_EQ(r, c.ok ? SurfaceStatus::Ok : SurfaceStatus::BadRect) << c.x << "," << c.y;
        uint32_t sum = 0;
        // The OR of all 100 pixels is nonzero only if the source colour landed somewhere, since
        // the fill just zeroed them.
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
    // Only pixel 0, which equals the key exactly, is skipped, so the destination keeps its fill of
    // 7 there.
    ASSERT_EQ(dst.BltFast(0, 0, src, nullptr, Blit::Keyed), SurfaceStatus::Ok);
    EXPECT_EQ(dst.At(0, 0), 7u);
    EXPECT_EQ(dst.At(1, 0), 0xFFFF00FFu);
}

// Each source pixel but the key replaces its destination pixel, in every row length the copy
// loop splits into vector steps and a tail, and also between overlapping parts of one surface.
TEST(SurfaceBltFast, KeyedCopyMatchesPixelByPixel) {
    // Widths just around 4 and a few larger vary both the number of vector steps and the tail.
    // Width 799 at offset 1 ends exactly at the destination's right edge.
    for (int w : {1, 3, 4, 5, 17, 64, 799}) {
        Surface src(w, 3), dst(800, 4);
        // (i * 7) % 3 == 0 exactly when i % 3 == 0, so every third pixel is the key and the rest
        // hold distinct values.
        for (int i = 0; i < w * 3; ++i) src.Pixels()[i] = (i * 7) % 3 == 0 ? kMagentaPixel : 0x00100000u + uint32_t(i);
        src.SetColorKey(kMagentaPixel);
        for (int i = 0; i < 800 * 4; ++i) dst.Pixels()[i] = 0x00200000u + uint32_t(i);
        // Expected result, built by copying every non-key pixel one at a time.
        Surface expected = dst;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < w; ++c)
                if (src.At(c, r) != kMagentaPixel) expected.At(1 + c, 1 + r) = src.At(c, r);
        ASSERT_EQ(dst.BltFast(1, 1, src, nullptr, Blit::Keyed), SurfaceStatus::Ok);
        for (int i = 0; i < 800 * 4; ++i) ASSERT_EQ(dst.Pixels()[i], expected.Pixels()[i]) << "width " << w << " at " << i;
    }
    // One surface onto itself, one pixel to the right: left to right, each copied pixel is
    // read again as the source of the next, so pixel 1 runs through the whole row.
    Surface s(40, 1);
    s.SetColorKey(kMagentaPixel);
    for (int c = 0; c < 40; ++c) s.At(c, 0) = c == 0 ? kMagentaPixel : uint32_t(c);
    const Rect part{0, 0, 39, 1};
    // part is 39 wide, so it lands on columns 1 to 39. Column 0 is the key, so column 1 keeps its
    // 1.
    ASSERT_EQ(s.BltFast(1, 0, s, &part, Blit::Keyed), SurfaceStatus::Ok);
    for (int c = 1; c < 40; ++c) EXPECT_EQ(s.At(c, 0), 1u) << c;
}

TEST(SurfaceLost, FailsUntilRestored) {
    Surface s(4, 4);
    s.MarkLost();
    // Makes the following Restore calls fail, so the lost state persists.
    s.SetRestoreFails(true);
    EXPECT_EQ(s.BltColorFill(nullptr, 1), SurfaceStatus::Lost);
    LockedRect l;
    EXPECT_EQ(s.Lock(nullptr, l), SurfaceStatus::Lost);
    EXPECT_FALSE(s.Restore());
    s.SetRestoreFails(false);
    EXPECT_TRUE(s.Restore());
    EXPECT_EQ(s.BltColorFill(nullptr, 1), SurfaceStatus::Ok);
}

// The back buffer draws into the window's memory where it can: what is drawn lands there, a
// copy owns its pixels, a move takes the memory over, and going back finds the own pixels.
TEST(SurfaceMemory, DrawsIntoGivenMemoryUntilToldOtherwise) {
    Surface s(4, 2);
    s.BltColorFill(nullptr, 0x11);
    std::vector<uint32_t> memory(8, 0);
    // memory must hold width * height pixels. The earlier 0x11 fill is not carried into it.
    s.DrawInto(memory.data());
    EXPECT_FALSE(s.DrawsIntoOwn());
    const Rect right{2, 0, 4, 2};
    ASSERT_EQ(s.BltColorFill(&right, 0x22), SurfaceStatus::Ok);
    // Only the right half was filled; the left half keeps memory's zeros.
    EXPECT_EQ(memory, (std::vector<uint32_t>{0, 0, 0x22, 0x22, 0, 0, 0x22, 0x22}));
    EXPECT_EQ(s.At(3, 1), 0x22u);

    // The copy takes the pixels the source currently draws into, into its own storage, so the
    // change to memory[0] does not reach it.
    Surface copy(s);
    memory[0] = 0x99;
    EXPECT_TRUE(copy.DrawsIntoOwn());
    EXPECT_EQ(copy.At(0, 0), 0u) << "a copy keeps what it was copied from";
    EXPECT_EQ(copy.At(2, 0), 0x22u);

    Surface moved(std::move(s));
    // A move keeps pointing at the outside memory instead of copying it.
    EXPECT_EQ(moved.Pixels(), memory.data());
    moved.DrawInto(nullptr);
    // DrawInto(nullptr) returns to the surface's own storage, which still holds the 0x11 fill from
    // before.
    EXPECT_EQ(moved.At(0, 0), 0x11u) << "the own pixels, as they were left";
}

// The areas a surface reports as written since it was last asked: every write through its
// operations is inside one, and whatever it cannot account for makes the answer "unknown".
TEST(SurfaceWrites, EveryWriteIsInsideANotedAreaOrTheAnswerIsUnknown) {
    const Surface sprite(4, 4);
    // Areas are boxes with exclusive Right and Bottom in a 16x8 surface. For example, a 4x4 copy
    // at (2, 3) is {2, 3, 6, 7}. Copies at (0, 0) and (4, 1) touch and merge into {0, 0, 8, 5}.
    // Copies at (0, 0) and (3, 3) overlap but stay two areas.
    struct Case {
        const char* name;
        std::function<void(Surface&)> write;
        bool known;
        std::vector<Rect> areas;
    } cases[] = {
        {"nothing", [](Surface&) {}, true, {}},
        {"a fill, clipped to nothing outside", [](Surface& s) { s.BltColorFill(nullptr, 1); }, true, {{0, 0, 16, 8}}},
        {"a copy", [&](Surface& s) { s.BltFast(2, 3, sprite, nullptr, Blit::Opaque); }, true, {{2, 3, 6, 7}}},
        {"areas side by side are one",
         [&](Surface& s) {
             s.BltFast(0, 0, sprite, nullptr, Blit::Opaque);
             s.BltFast(4, 1, sprite, nullptr, Blit::Opaque);
         },
         true,
         {{0, 0, 8, 5}}},
        {"areas whose box would be much larger stay apart",
         [&](Surface& s) {
             s.BltFast(0, 0, sprite, nullptr, Blit::Opaque);
             s.BltFast(3, 3, sprite, nullptr, Blit::Opaque);
         },
         true,
         {{0, 0, 4, 4}, {3, 3, 7, 7}}},
        {"apart areas stay apart",
         [&](Surface& s) {
             s.BltFast(0, 0, sprite, nullptr, Blit::Opaque);
             s.BltFast(10, 0, sprite, nullptr, Blit::Opaque);
         },
         true,
         {{0, 0, 4, 4}, {10, 0, 14, 4}}},
        {"a lock",
         [](Surface& s) {
             LockedRect l;
             const Rect r{1, 1, 3, 2};
             // The area is noted as the locked rectangle, not the whole surface.
             s.Lock(&r, l);
             s.Unlock(&r);
         },
         true,
         {{1, 1, 3, 2}}},
        {"a failed copy writes nothing",
         [&](Surface& s) { s.BltFast(14, 6, sprite, nullptr, Blit::Opaque); }, true, {}},
        {"raw pixels", [](Surface& s) { s.Pixels()[0] = 1; }, false, {}},
        {"one pixel by At", [](Surface& s) { s.At(1, 1) = 1; }, false, {}},
        {"new memory", [](Surface& s) { s.DrawInto(nullptr); }, false, {}},
        {"a restore",
         [](Surface& s) {
             s.MarkLost();
             s.Restore();
         },
         false,
         {}},
        {"another surface moved in",
         [](Surface& s) {
             Surface other(16, 8);
             other.TrackWrites(true);
             std::vector<Rect> none;
             other.TakeWrites(none);
             other.BltColorFill(nullptr, 1);
             // other had one noted fill, yet after the move the receiving surface must answer
             // unknown.
             s = std::move(other);
         },
         false,
         {}},
        {"more areas than are kept",
         [](Surface& s) {
             // 600 notes alternating between two separate one-pixel areas. The test expects this
             // to exceed what is kept and so to make the answer unknown.
             for (int i = 0; i < 600; ++i) s.NoteWritten(i % 2 ? Rect{0, 0, 1, 1} : Rect{5, 5, 6, 6});
         },
         false,
         {}},
    };
    for (Case& c : cases) {
        Surface s(16, 8);
        std::vector<Rect> areas;
        // A surface that is not tracking always answers unknown.
        EXPECT_FALSE(s.TakeWrites(areas)) << "not tracking";
        s.TrackWrites(true);
        // The first answer after tracking starts is unknown, because writes before it were not
        // recorded.
        EXPECT_FALSE(s.TakeWrites(areas)) << "nothing known of the time before";
        c.write(s);
        EXPECT_EQ(s.TakeWrites(areas), c.known) << c.name;
        ASSERT_EQ(areas.size(), c.areas.size()) << c.name;
        for (size_t i = 0; i < areas.size(); ++i) {
            EXPECT_EQ(areas[i].Left, c.areas[i].Left) << c.name;
            EXPECT_EQ(areas[i].Top, c.areas[i].Top) << c.name;
            EXPECT_EQ(areas[i].Right, c.areas[i].Right) << c.name;
            EXPECT_EQ(areas[i].Bottom, c.areas[i].Bottom) << c.name;
        }
        // Each TakeWrites starts a new, empty and known record.
        EXPECT_TRUE(s.TakeWrites(areas)) << c.name << ": known again from the call on";
        EXPECT_TRUE(areas.empty()) << c.name;
    }
}

}  // namespace
}  // namespace bw
