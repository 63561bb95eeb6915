/*
 * Checks Map::Generate, Map::Draw and Game::IsLand. Expect replays Generate's draws in the same
 * order from a Random seeded with the clock reading Generate last took, so a change in the number
 * or order of draws shows. Further tests cover the enemy slot per level, harbour levels, and
 * pieces kept when a level is laid out again. Each outline's land mask is checked against a
 * separate point test and recorded hashes. The bounds of IsLand and Draw's cached picture are
 * checked last.
 */
#include "game/Map.h"

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "RegionReference.h"
#include "resources/Random.h"

namespace bw {
namespace {

using testing::GameWorld;

// Generate as it would come out of the shared generator seeded with `seed`.
struct ExpectedLayout {
    uint8_t variant[4];
    int picks[2];
    int16_t y1, x2, y2, y3;
};
// Draws three variant bits for pieces 1 to 3 and two picks from 1 to 3, then y of piece 1, x and y
// of piece 2 and y of piece 3. Next(n) gives 0 to n-1, so on an ordinary level y runs 72..331, and
// with harbour set (top 221) it runs 293..331.
ExpectedLayout Expect(uint32_t seed, bool harbour, IClock& clock) {
    Random r(clock, seed);
    ExpectedLayout e{};
    e.variant[0] = 1;
    for (int i = 1; i <= 3; ++i) e.variant[i] = uint8_t(r.Next(2));
    e.picks[0] = 1 + int(r.Next(3));
    e.picks[1] = 1 + int(r.Next(3));
    const int top = harbour ? 221 : 0;
    e.y1 = int16_t(r.Next(260 - top) + 72 + top);
    e.x2 = int16_t(r.Next(80) + 250);
    e.y2 = int16_t(r.Next(260 - top) + 72 + top);
    e.y3 = int16_t(r.Next(260 - top) + 72 + top);
    return e;
}

TEST(MapGenerate, FollowsTheDrawOrderOfTheSharedGenerator) {
    for (uint64_t micros : {100'000'000ull, 123'456'789ull, 5'000'000'017ull, 77'777ull}) {
        GameWorld w;
        w.clock.SetMicros(micros);
        Game& g = w.game();
        g.Level = 2;
        g.Map.Generate();
        // Called after Generate, the clock's last reading is the one Generate seeded with; the
        // seed is that reading cut to 32 bits.
        const ExpectedLayout e = Expect(uint32_t(w.clock.LastPerformanceCounter()), false, w.clock);
        const auto& p = g.Map.Pieces;
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(p[i].Variant, e.variant[i]) << micros << " piece " << i;
        for (int i = 1; i <= 3; ++i) {
            // A piece is present when either pick names it; when both picks are 2, piece 1 is
            // added as well.
            const bool picked = e.picks[0] == i || e.picks[1] == i || (i == 1 && e.picks[0] == 2 && e.picks[1] == 2);
            EXPECT_EQ(p[i].Present != 0, picked) << micros << " piece " << i;
        }
        EXPECT_FALSE(p[0].Present);
        EXPECT_EQ(p[1].X, 0);
        EXPECT_EQ(p[1].Y, e.y1);
        EXPECT_EQ(p[2].X, e.x2);
        EXPECT_EQ(p[2].Y, e.y2);
        EXPECT_EQ(p[3].Y, e.y3);
        // Piece 3's x is not drawn from the generator: it is 592 for variant 0 and 693 for variant
        // 1.
        EXPECT_EQ(p[3].X, p[3].Variant == 0 ? 592 : 693);
    }
}

TEST(MapGenerate, MaxEnemySlotByLevel) {
    struct Case {
        uint8_t level, slot;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {8, 8}, {9, 9}, {10, 9}, {200, 9}};
    // One world serves all cases; each Generate sets MaxEnemySlot to min(level, 9), e.g. 9 for
    // level 200.
    GameWorld w;
    for (const auto& c : cases) {
        w.game().Level = c.level;
        w.game().Map.Generate();
        EXPECT_EQ(w.game().MaxEnemySlot, c.slot) << int(c.level);
    }
}

TEST(MapGenerate, PieceXByVariantAndPieceOneAddedWhenBothPicksFallOnTheIsland) {
    bool sawBothOnIsland = false, sawVariant[2] = {false, false};
    // One world, a fresh clock and a fresh game for every layout: as many worlds, without
    // building the surfaces 400 times.
    GameWorld w;
    for (uint64_t i = 0; i < 400; ++i) {
        w.clock = VirtualClock(1'000'000 + i * 7919);
        w.NewGame();
        w.game().Level = 1;
        w.game().Map.Generate();
        const ExpectedLayout e = Expect(uint32_t(w.clock.LastPerformanceCounter()), false, w.clock);
        const auto& p = w.game().Map.Pieces;
        sawVariant[p[3].Variant] = true;
        EXPECT_EQ(p[3].X, p[3].Variant == 0 ? 592 : 693);
        EXPECT_EQ(p[1].X, 0);
        EXPECT_GE(p[2].X, 250);
        EXPECT_LE(p[2].X, 329);
        // Two picks from 1 to 3 either include 1 or 3 or are both 2, which adds piece 1, so piece
        // 1 or piece 3 is always there.
        EXPECT_TRUE(p[1].Present || p[3].Present);
        if (e.picks[0] == 2 && e.picks[1] == 2) {
            sawBothOnIsland = true;
            EXPECT_TRUE(p[1].Present && p[2].Present && !p[3].Present);
        }
    }
    // Both picks land on 2 with a chance of one in nine per layout, so 400 layouts are expected to
    // reach it and both variants of piece 3.
    EXPECT_TRUE(sawBothOnIsland && sawVariant[0] && sawVariant[1]);
}

TEST(MapGenerate, HarbourLevelHasOnlyTheHarbour) {
    for (uint8_t level : {3, 6, 9, 12}) {
        GameWorld w;
        Game& g = w.game();
        g.Level = level;
        g.Map.Generate();
        const auto& p = g.Map.Pieces;
        EXPECT_TRUE(p[0].Present);
        EXPECT_EQ(p[0].X, 0);
        EXPECT_EQ(p[0].Y, 72);
        EXPECT_EQ(p[0].Variant, 1);
        EXPECT_FALSE(p[1].Present || p[2].Present || p[3].Present);
        EXPECT_EQ(g.MaxEnemySlot, std::min<uint8_t>(level, 9));
        // The harbour outline moved down by 72: (522,220)-(588,220) is its lowest edge.
        struct Pt {
            int x, y;
            bool land;
        } pts[] = {{400, 72, true}, {555, 72 + 218, true}, {555, 72 + 222, false}, {10, 72 + 140, true},
                   {10, 72 + 160, false}, {799, 72 + 140, true}, {400, 500, false}};
        // The lowest edge lies at 220+72=292, so (555,290) is land and (555,294) water.
        for (const auto& pt : pts) EXPECT_EQ(g.IsLand(pt.x, pt.y), pt.land) << pt.x << "," << pt.y;
    }
}

TEST(MapGenerate, OrdinaryLevelAfterHarbourKeepsOnlyNewPicksThenAccumulates) {
    GameWorld w;
    Game& g = w.game();
    g.Level = 2;
    g.Map.Generate();
    g.Level = 3;
    w.AdvanceMs(100);
    g.Map.Generate();
    g.Level = 4;
    w.AdvanceMs(100);
    g.Map.Generate();
    // Level 4's pieces are only its own picks: nothing from level 2 comes through the harbour
    // level in between.
    const ExpectedLayout e = Expect(uint32_t(w.clock.LastPerformanceCounter()), false, w.clock);
    for (int i = 1; i <= 3; ++i) {
        const bool picked = e.picks[0] == i || e.picks[1] == i || (i == 1 && e.picks[0] == 2 && e.picks[1] == 2);
        EXPECT_EQ(g.Map.Pieces[i].Present != 0, picked) << i;
    }
    // A lost life lays out level 4 again: what was there stays there.
    bool before[4];
    for (int i = 0; i < 4; ++i) before[i] = g.Map.Pieces[i].Present;
    for (int round = 0; round < 5; ++round) {
        w.AdvanceMs(100);
        g.Map.Generate();
        for (int i = 1; i <= 3; ++i) {
            if (before[i]) { EXPECT_TRUE(g.Map.Pieces[i].Present) << "piece " << i << " dropped"; }
            // before is taken again each round, so a piece added in one round must stay in every
            // later round.
            before[i] = g.Map.Pieces[i].Present;
        }
    }
}

// The land of every outline, pixel by pixel: against an even-odd test written apart, and against
// the masks recorded when the land was known good (so a change that both agree on still shows).
TEST(MapOutlines, LandMasksMatchTheirGoldenPictures) {
    struct Golden {
        int32_t land;   // pixels
        uint64_t mask;  // FNV-1a over the rows of the bounding box, one byte per pixel
    } const golden[] = {
        {140677, 0xeb6af821d730c2daull}, {20658, 0xc3d723226edde5a1ull}, {6820, 0x11c99eaf15768305ull},
        {8829, 0x0419da7f983c90d0ull},   {12454, 0xaefab68b589fad53ull}, {24680, 0xf73b59aac8a3e671ull},
        {10275, 0xf69d201fb19b4416ull},
    };
    for (int n = 0; n < 7; ++n) {
        SCOPED_TRACE(n);
        const MapOutline outline = GetMapOutline(n);
        const std::vector<Point> points(outline.Points, outline.Points + outline.Count);
        const Region land = Region::FromPolygon(outline.Points, outline.Count);
        int32_t count = 0, wrong = 0;
        uint64_t mask = 1469598103934665603ull;
        // Every pixel with x from -1 to 801 and y from -1 to 221 is compared; all mismatches are
        // counted, but only the first five are reported.
        for (int32_t y = -1; y <= 221; ++y)
            for (int32_t x = -1; x <= 801; ++x) {
                const bool in = land.Contains(x, y);
                if (in != testing::ReferenceInside(points, x, y) && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << (in ? "land" : "water");
                count += in;
                // FNV-1a step: xor in the pixel's byte (1 for land, 0 for water), then multiply by
                // the 64-bit FNV prime.
                mask = (mask ^ uint64_t(in)) * 1099511628211ull;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(count, golden[n].land);
        EXPECT_EQ(mask, golden[n].mask) << std::hex << mask;
    }
}

TEST(MapIsLand, OutsideTheRectangleAndOnPieces) {
    GameWorld w;
    Game& g = w.game();
    EXPECT_TRUE(g.IsLand(400, 400)) << "nothing is water before the first layout";
    g.Level = 3;
    g.Map.Generate();
    struct Pt {
        int x, y;
        bool land;
    } pts[] = {{-101, 400, true}, {-100, 400, false}, {857, 400, false}, {858, 400, true},
               {400, -1, true},   {400, 599, false},  {400, 600, true},  {857, 599, false}};
    // Once a level is laid out, only points with -100 <= x <= 857 and 0 <= y <= 599 can be water;
    // x = -101, x = 858, y = -1 and y = 600 count as land.
    for (const auto& pt : pts) EXPECT_EQ(g.IsLand(pt.x, pt.y), pt.land) << pt.x << "," << pt.y;
}

TEST(MapDraw, LandOverTheSeaFromRow72Down) {
    GameWorld w;
    Game& g = w.game();
    g.Level = 3;
    g.Map.Generate();
    w.screen().BltColorFill(nullptr, 0x00ABCDEF);
    g.Map.Draw(w.screen());
    EXPECT_EQ(w.screen().At(5, 71), 0x00ABCDEFu) << "the rows above the field are left alone";
    EXPECT_EQ(w.screen().At(5, 80), testing::SpriteColour(kSpriteLand));
    // Row 302 at x = 5 is below the harbour's land, so the sea tile shows there.
    EXPECT_EQ(w.screen().At(5, 72 + 230), testing::UiColour(kUiSeaTile));
    // DrawSea paints the sea over the land drawn before.
    g.Map.DrawSea(w.screen());
    EXPECT_EQ(w.screen().At(5, 80), testing::UiColour(kUiSeaTile));
}

// The field is drawn once into a picture and copied; the picture must follow every change of
// the layout and of the pack.
TEST(MapDraw, FollowsTheLayoutAndThePack) {
    GameWorld w;
    Game& g = w.game();
    g.Level = 3;
    g.Map.Generate();
    Surface& screen = w.screen();
    g.Map.Draw(screen);
    ASSERT_EQ(screen.At(5, 80), testing::SpriteColour(kSpriteLand));

    constexpr int kIslandPicture = kSpriteLand + 3;  // the island piece, first variant
    MapPiece& island = g.Map.Pieces[2];
    island.Present = 1;
    island.Variant = 0;
    island.X = 300;
    island.Y = 400;
    // The island was changed in place without calling Generate, yet Draw shows it moved, so the
    // picture follows the pieces themselves.
    g.Map.Draw(screen);
    EXPECT_EQ(screen.At(310, 410), testing::SpriteColour(kIslandPicture));
    island.X = 500;
    g.Map.Draw(screen);
    EXPECT_EQ(screen.At(310, 410), testing::UiColour(kUiSeaTile));
    EXPECT_EQ(screen.At(510, 410), testing::SpriteColour(kIslandPicture));

    // A reloaded pack: new pictures, possibly at the addresses of the old ones.
    SurfaceStore& store = w.surfaces;
    store.Sprites[kIslandPicture]->BltColorFill(nullptr, 0x00123456);
    // After a sprite is repainted in place, bumping Generation makes Draw take the new pixels.
    ++store.Generation;
    g.Map.Draw(screen);
    EXPECT_EQ(screen.At(510, 410), 0x00123456u);
    // A new sea tile object with Generation left as it was is also followed, by Draw and by
    // DrawSea.
    store.UiImages[kUiSeaTile] = testing::BlankSprite(200, 88, 0x00654321);
    g.Map.Draw(screen);
    EXPECT_EQ(screen.At(310, 410), 0x00654321u);
    g.Map.DrawSea(screen);
    EXPECT_EQ(screen.At(510, 410), 0x00654321u);
}

}  // namespace
}  // namespace bw
