#include "game/Map.h"

#include <algorithm>

#include "draw/Surface.h"
#include "game/Game.h"

namespace bw {

namespace {
const TPoint kOutline0[] = {{0, 0}, {800, 0}, {800, 141}, {752, 161}, {588, 220},
                            {522, 220}, {271, 147}, {97, 157}, {0, 148}};
const TPoint kOutline1[] = {{0, 0}, {191, 83}, {205, 102}, {187, 125}, {95, 150}, {0, 168}};
const TPoint kOutline2[] = {{0, 0}, {25, 16}, {58, 68}, {68, 126}, {66, 141}, {61, 146}, {49, 148}, {29, 146}, {0, 105}};
const TPoint kOutline3[] = {{28, 4},  {50, 3},  {109, 21}, {155, 57}, {167, 72},
                            {167, 85}, {146, 95}, {122, 95}, {29, 71},  {20, 14}};
const TPoint kOutline4[] = {{0, 35},  {17, 20},  {89, 0},   {104, 0}, {186, 48},
                            {197, 63}, {188, 77}, {122, 103}, {94, 102}, {0, 42}};
const TPoint kOutline5[] = {{0, 45}, {9, 25}, {65, 2}, {95, 0}, {207, 44}, {207, 145}, {127, 156}, {99, 156}, {46, 136}};
const TPoint kOutline6[] = {{38, 35}, {106, 4}, {106, 112}, {89, 129}, {32, 150}, {8, 151}, {0, 142}, {0, 130}};

template <size_t N>
constexpr MapOutline Outline(const TPoint (&p)[N]) {
    return {p, int32_t(N)};
}
}  // namespace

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

void TMap::Generate() {
    TGame& g = game_;
    g.Reseed();
    g.MaxEnemySlot = std::min<uint8_t>(g.Level, 9);
    Pieces[0].Variant = 1;
    Pieces[0].Present = 1;
    for (int i = 1; i <= 3; ++i) Pieces[i].Variant = uint8_t(g.Random(2));
    // Two picks, not cleared first: on ordinary levels pieces of the previous layout stay.
    Pieces[1 + g.Random(3)].Present = 1;
    Pieces[1 + g.Random(3)].Present = 1;
    if (!Pieces[1].Present && !Pieces[3].Present) Pieces[1].Present = 1;
    if (g.Level % 3 == 0) {
        Pieces[1].Present = Pieces[2].Present = Pieces[3].Present = 0;
    } else {
        Pieces[0].Present = 0;
    }
    const int32_t top = Pieces[0].Present ? 221 : 0;
    Pieces[0].X = 0;
    Pieces[0].Y = 72;
    Pieces[1].X = 0;
    Pieces[1].Y = int16_t(g.Random(uint32_t(260 - top)) + 72 + top);
    Pieces[2].X = int16_t(g.Random(80) + 250);
    Pieces[2].Y = int16_t(g.Random(uint32_t(260 - top)) + 72 + top);
    Pieces[3].X = Pieces[3].Variant == 0 ? 592 : 693;
    Pieces[3].Y = int16_t(g.Random(uint32_t(260 - top)) + 72 + top);

    for (auto& piece : Pieces) piece.Land.reset();
    Region open = Region::FromRect({-100, 0, 858, 600});
    for (int i = 0; i < 4; ++i) {
        TMapPiece& piece = Pieces[i];
        if (!piece.Present) continue;
        const MapOutline outline = GetMapOutline(2 * i + piece.Variant - 1);
        Region land = Region::FromPolygon(outline.Points, outline.Count);
        land.Offset(piece.X, piece.Y);
        piece.Land = std::move(land);
    }
    for (auto& piece : Pieces)
        if (piece.Present && piece.Land) open = open.Difference(*piece.Land);
    OpenRegion = std::move(open);
}

void TMap::Draw(Surface& surface) {
    for (int i = 0; i < 4; ++i) {
        const TMapPiece& piece = Pieces[i];
        if (!piece.Present) continue;
        if (Surface* picture = game_.Sprite(11 + 2 * i + piece.Variant))
            surface.BltFast(piece.X, piece.Y, *picture, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_DONOTWAIT);
    }
}

}  // namespace bw
