/*
 * Lays out and draws one level's land. Generate takes from the game's random stream which of the
 * four pieces appear, their picture variants and their positions. It then builds each present
 * piece's land region from its outline and subtracts every such region from a rectangle around the
 * screen to get OpenRegion. Draw and DrawSea both go through CopyField. CopyField keeps one
 * cached, screen-sized picture per layer and rebuilds it only when its inputs change. It then
 * copies either the whole field or only the areas written over since the last copy.
 */
#include "game/Map.h"

#include <algorithm>
#include <array>

#include "draw/PackSlots.h"
#include "draw/Surface.h"
#include "game/Game.h"

namespace bw {

namespace {
// Polygon corners of each land outline, relative to the piece's own origin; GetMapOutline numbers
// them 0 to 6.
const Point kOutline0[] = {{0, 0}, {800, 0}, {800, 141}, {752, 161}, {588, 220},
                            {522, 220}, {271, 147}, {97, 157}, {0, 148}};
const Point kOutline1[] = {{0, 0}, {191, 83}, {205, 102}, {187, 125}, {95, 150}, {0, 168}};
const Point kOutline2[] = {{0, 0}, {25, 16}, {58, 68}, {68, 126}, {66, 141}, {61, 146}, {49, 148}, {29, 146}, {0, 105}};
const Point kOutline3[] = {{28, 4},  {50, 3},  {109, 21}, {155, 57}, {167, 72},
                            {167, 85}, {146, 95}, {122, 95}, {29, 71},  {20, 14}};
const Point kOutline4[] = {{0, 35},  {17, 20},  {89, 0},   {104, 0}, {186, 48},
                            {197, 63}, {188, 77}, {122, 103}, {94, 102}, {0, 42}};
const Point kOutline5[] = {{0, 45}, {9, 25}, {65, 2}, {95, 0}, {207, 44}, {207, 145}, {127, 156}, {99, 156}, {46, 136}};
const Point kOutline6[] = {{38, 35}, {106, 4}, {106, 112}, {89, 129}, {32, 150}, {8, 151}, {0, 142}, {0, 130}};

// Takes the count from the array's own size, so an outline's corners and its count cannot
// disagree.
template <size_t N>
constexpr MapOutline Outline(const Point (&p)[N]) {
    return {p, int32_t(N)};
}
}  // namespace

// Numbers 0 to 5 pick their own outline; 6 and any other value, negatives included, fall to the
// last one.
MapOutline GetMapOutline(int number) {
    switch (number) {
        case 0: return Outline(kOutline0);
        case 1: return Outline(kOutline1);
        case 2: return Outline(kOutline2);
        case 3: return Outline(kOutline3);
        case 4: return Outline(kOutline4);
        case 5: return Outline(kOutline5);
        default: return Outline(kOutline6);
    }
}

// The grid is fixed at five columns 200 apart and seven rows 88 apart, starting at y = 72,
// whatever the surface's size; without a tile nothing is drawn.
void DrawSeaTiles(const Surface* tile, Surface& surface) {
    if (!tile) return;
    for (int c = 0; c <= 4; ++c)
        for (int r = 0; r <= 6; ++r) surface.BltFast(200 * c, 72 + 88 * r, *tile, nullptr, Blit::Opaque);
}

namespace {
constexpr int32_t kFieldTop = 72;

// Counted the same way as the outline number: piece 2 with variant 1 is kSpriteLand + 4.
int PieceSprite(int piece, uint8_t variant) { return kSpriteLand + 2 * piece + variant - 1; }
}  // namespace

// What a picture was drawn from.
struct LevelMap::Layer {
    // Everything that decides how one piece looks in the picture, its sprite pointer included, so
    // a different sprite also forces a redraw.
    struct Piece {
        uint8_t present, variant;
        int16_t x, y;
        const Surface* picture;
        bool operator==(const Piece&) const = default;
    };
    // The full set of inputs to a picture; the defaulted comparison checks every field, and
    // CopyField redraws whenever any one of them differs.
    struct Source {
        uint64_t packGeneration;
        int32_t width, height;
        const Surface* sea;
        std::array<Piece, 4> pieces;
        bool operator==(const Source&) const = default;
    };
    Source source;
    Surface picture;
};

LevelMap::LevelMap(Game& game) : game_(game) {}
LevelMap::~LevelMap() = default;

void LevelMap::CopyField(std::unique_ptr<Layer>& layer, bool withLand, Surface& surface) {
    SurfaceStore& store = game_.Services().Surfaces;
    // With the pack generation, the screen size and the sea tile in the snapshot, reloading the
    // pack or resizing the screen forces a new picture.
    Layer::Source now{store.Generation, surface.Width(), surface.Height(), store.UiImages[kUiSeaTile].get(), {}};
    // DrawSea leaves the pieces zeroed, so its picture ignores the layout and stays valid across
    // Generate calls.
    if (withLand) {
        for (int i = 0; i < 4; ++i) {
            const MapPiece& p = Pieces[i];
            // Absent pieces stay zeroed, so a hidden piece that moves does not force a redraw.
            if (p.Present) now.pieces[i] = {p.Present, p.Variant, p.X, p.Y, game_.Sprite(PieceSprite(i, p.Variant))};
        }
    }
    if (!layer || !(layer->source == now)) {
        copiedFrom_ = nullptr;  // a new picture may take the old one's address
        // The old layer and its picture are freed when the new one is assigned.
        layer = std::make_unique<Layer>(Layer{now, Surface(surface.Width(), surface.Height())});
        Surface& picture = layer->picture;
        DrawSeaTiles(now.sea, picture);
        for (const Layer::Piece& p : now.pieces)
            if (p.present && p.picture)
                picture.BltFast(p.x, p.y, *p.picture, nullptr, Blit::Keyed);
    }
    // With no rows below the field's top there is nothing to copy; the record of the last copy is
    // left as it was.
    if (surface.Height() <= kFieldTop || surface.Width() <= 0) return;
    const Rect rows{0, kFieldTop, surface.Width(), surface.Height()};
    // TakeWrites runs first on every path, so the surface's record of writes is emptied even when
    // it goes unused. The partial copy is chosen only when the surface could report its writes and
    // still holds the last copy of this very picture.
    const bool known = surface.TakeWrites(drawnOver_) && copiedFrom_ == layer.get() && copiedOnto_ == &surface;
    if (!known) {
        // Source and destination share coordinates because the picture has the screen's size.
        surface.BltFast(0, kFieldTop, layer->picture, &rows, Blit::Opaque);
    } else {
        for (const Rect& area : drawnOver_) {
            // Each written area is clipped to start at y = 72, so the rows above the field are
            // left alone; an area from y = 40 to 100 copies only rows 72 to 100.
            const Rect part{area.Left, std::max(area.Top, kFieldTop), area.Right, area.Bottom};
            if (part.Top < part.Bottom) surface.BltFast(part.Left, part.Top, layer->picture, &part, Blit::Opaque);
        }
    }
    // The copy puts the picture back; only what is drawn after it must be undone next time.
    surface.TakeWrites(drawnOver_);
    // Lets the next call tell whether the surface still shows this picture.
    copiedFrom_ = layer.get();
    copiedOnto_ = &surface;
}

void LevelMap::Generate() {
    Game& g = game_;
    g.Reseed();
    // The highest enemy slot in use grows with the level and stops at 9.
    g.MaxEnemySlot = std::min<uint8_t>(g.Level, 9);
    // The harbour always uses variant 1, which makes its outline number 0.
    Pieces[0].Variant = 1;
    Pieces[0].Present = 1;
    // Each other piece's variant goes into its outline and sprite number, 2 * i + variant - 1, and
    // for the right coast also into its x.
    for (int i = 1; i <= 3; ++i) Pieces[i].Variant = uint8_t(g.Random(2));
    // Two picks, not cleared first: on ordinary levels pieces of the previous layout stay.
    Pieces[1 + g.Random(3)].Present = 1;
    Pieces[1 + g.Random(3)].Present = 1;
    // Keeps at least one coast in the layout.
    if (!Pieces[1].Present && !Pieces[3].Present) Pieces[1].Present = 1;
    // Every third level keeps only the harbour; all other levels drop it and keep whatever coasts
    // and island were picked.
    if (g.Level % 3 == 0) {
        Pieces[1].Present = Pieces[2].Present = Pieces[3].Present = 0;
    } else {
        Pieces[0].Present = 0;
    }
    // With the harbour present, the other pieces start below its 221 rows: y is then 293 plus
    // Random(39), instead of 72 plus Random(260).
    const int32_t top = Pieces[0].Present ? 221 : 0;
    Pieces[0].X = 0;
    Pieces[0].Y = 72;
    Pieces[1].X = 0;
    Pieces[1].Y = int16_t(g.Random(uint32_t(260 - top)) + 72 + top);
    Pieces[2].X = int16_t(g.Random(80) + 250);
    Pieces[2].Y = int16_t(g.Random(uint32_t(260 - top)) + 72 + top);
    Pieces[3].X = Pieces[3].Variant == 0 ? 592 : 693;
    Pieces[3].Y = int16_t(g.Random(uint32_t(260 - top)) + 72 + top);

    // Clearing every Land first keeps a piece that has just become absent from keeping its old
    // region.
    for (auto& piece : Pieces) piece.Land.reset();
    // Open water starts as a rectangle reaching 100 pixels past the left edge and beyond the right
    // one, then loses every present piece's land.
    Region open = Region::FromRect({-100, 0, 858, 600});
    for (int i = 0; i < 4; ++i) {
        MapPiece& piece = Pieces[i];
        if (!piece.Present) continue;
        const MapOutline outline = GetMapOutline(2 * i + piece.Variant - 1);
        Region land = Region::FromPolygon(outline.Points, outline.Count);
        // Outlines are relative to the piece, so the region is moved to where the piece lies.
        land.Offset(piece.X, piece.Y);
        piece.Land = std::move(land);
    }
    for (auto& piece : Pieces)
        if (piece.Present && piece.Land) open = open.Difference(*piece.Land);
    OpenRegion = std::move(open);
}

// Both layers share copiedFrom_ and copiedOnto_, so switching between Draw and DrawSea forces a
// full copy.
void LevelMap::Draw(Surface& surface) { CopyField(field_, true, surface); }

void LevelMap::DrawSea(Surface& surface) { CopyField(sea_, false, surface); }

}  // namespace bw
