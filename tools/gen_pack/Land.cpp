// The land pictures: each fills exactly its outline's polygon region (the region the game builds
// for the same outline), magenta elsewhere.
#include <algorithm>
#include <cmath>
#include <queue>

#include "Art.h"
#include "ShipsInternal.h"
#include "draw/Region.h"

namespace bw::art {

const Outline& LandOutline(int n) {
    static const Outline outlines[7] = {
        {{0, 0, 800, 0, 800, 141, 752, 161, 588, 220, 522, 220, 271, 147, 97, 157, 0, 148}},
        {{0, 0, 191, 83, 205, 102, 187, 125, 95, 150, 0, 168}},
        {{0, 0, 25, 16, 58, 68, 68, 126, 66, 141, 61, 146, 49, 148, 29, 146, 0, 105}},
        {{28, 4, 50, 3, 109, 21, 155, 57, 167, 72, 167, 85, 146, 95, 122, 95, 29, 71, 20, 14}},
        {{0, 35, 17, 20, 89, 0, 104, 0, 186, 48, 197, 63, 188, 77, 122, 103, 94, 102, 0, 42}},
        {{0, 45, 9, 25, 65, 2, 95, 0, 207, 44, 207, 145, 127, 156, 99, 156, 46, 136}},
        {{38, 35, 106, 4, 106, 112, 89, 129, 32, 150, 8, 151, 0, 142, 0, 130}},
    };
    return outlines[n];
}

// Width and height come from the largest x and y over all vertices. For example, outline 1 peaks
// at x 205 and y 168, which gives a 206 x 169 picture; outline 0 reaches x 800, which gives 801
// clamped to 800, and height 221.
void LandSize(int n, int& w, int& h) {
    const auto& xy = LandOutline(n).xy;
    int mx = 0, my = 0;
    // The index steps by two because the list alternates x then y, so the list must have an even
    // length.
    for (size_t i = 0; i < xy.size(); i += 2) {
        mx = std::max(mx, xy[i]);
        my = std::max(my, xy[i + 1]);
    }
    // One column and row past the outline's extreme; the harbour keeps to the screen's 800.
    w = std::min(mx + 1, 800);
    h = my + 1;
}

namespace {

// Builds the land shape with Region::FromPolygon rather than the Canvas filler, so the pixels
// PaintLand treats as land are exactly those Region::Contains reports for that outline.
Region OutlineRegion(int n) {
    const auto& xy = LandOutline(n).xy;
    std::vector<Point> pts;
    for (size_t i = 0; i < xy.size(); i += 2) pts.push_back({xy[i], xy[i + 1]});
    return Region::FromPolygon(pts.data(), int32_t(pts.size()));
}

// City-block distance to the nearest water pixel (outside the picture counts as land: those
// edges are the screen's).
std::vector<int> ShoreDistance(const std::vector<uint8_t>& land, int w, int h) {
    // This is a multi-source breadth-first search. Every water pixel starts at 0 and is queued,
    // and each pop lowers its four neighbours to one more than itself. Because every step costs 1
    // and the queue is first-in first-out, pixels come off in distance order. Land two steps right
    // of water ends at 2. If the picture holds no water at all, every entry keeps the 1 << 20
    // start value.
    std::vector<int> d(size_t(w) * h, 1 << 20);
    std::queue<int> q;
    for (int i = 0; i < w * h; ++i)
        if (!land[i]) {
            d[i] = 0;
            q.push(i);
        }
    while (!q.empty()) {
        const int i = q.front();
        q.pop();
        // The pixel index is decoded back to x and y; the neighbour index j is encoded the same
        // way as y * w + x.
        const int x = i % w, y = i / w;
        const int nb[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (auto& n : nb) {
            if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h) continue;
            const int j = n[1] * w + n[0];
            if (d[j] > d[i] + 1) {
                d[j] = d[i] + 1;
                q.push(j);
            }
        }
    }
    return d;
}

// The shadow is offset down and right at 0.55 alpha. The crown is then lit from a point 0.4 r up
// and left of centre: l is 1.25 there and falls with squared distance over 2.2 r², clamped to
// 0.55..1.3. It is then scaled by 0.9..1.1 from Noise, which is in [0, 1]. Shade above 1 moves
// towards white.
void Tree(Canvas& c, float x, float y, float r, uint32_t seed) {
    c.FillEllipse(x + r * 0.35f, y + r * 0.45f, r, r * 0.8f, Solid(Hex(0x1C3214)), 0.55f);  // shadow
    c.FillEllipse(x, y, r, r * 0.9f, [=](float px, float py) {
        const float l = 1.25f - ((px - x + r * 0.4f) * (px - x + r * 0.4f) + (py - y + r * 0.4f) * (py - y + r * 0.4f)) / (r * r * 2.2f);
        return Shade(Hex(0x3E7A2C), std::clamp(l, 0.55f, 1.3f) * (0.9f + 0.2f * Noise(px * 0.5f, py * 0.5f, seed)));
    });
}

// Seven vertices are set evenly around the centre. Each radius is jittered to 0.7..1.1 r and
// squashed to 0.75 vertically. The shape depends only on seed because the Rng is local.
void Rock(Canvas& c, float x, float y, float r, uint32_t seed) {
    Rng rng(seed);
    std::vector<Pt> pts;
    for (int i = 0; i < 7; ++i) {
        const float a = 6.2831853f * i / 7, k = rng.Range(0.7f, 1.1f);
        pts.push_back({x + r * k * std::cos(a), y + r * 0.75f * k * std::sin(a)});
    }
    c.FillPoly(pts, VGrad(y - r, Hex(0xB0AAA0), y + r, Hex(0x5A5650)));
}

// A warehouse or office seen from slightly above: roof, then the wall facing the water.
void Building(Canvas& c, float x0, float y0, float x1, float y1, float wall, Col roof, Col walls, bool ridged) {
    // A shadow 4 pixels down and right covers both the roof and the wall below it.
    c.FillRect(x0 + 4, y0 + 4, x1 + 4, y1 + wall + 4, Solid(Hex(0x202020)), 0.35f);
    c.FillRect(x0, y0, x1, y1, [=](float x, float y) {
        // The roof brightness factor falls linearly from 1.1 at y0 to 0.9 at y1. Ridged roofs also
        // darken a 1-pixel strip every 6 pixels.
        float k = 1.1f - 0.2f * (y - y0) / (y1 - y0);
        if (ridged && std::fmod(x - x0, 6.f) < 1.f) k *= 0.8f;
        return Shade(roof, k);
    });
    c.FillRect(x0, y1, x1, y1 + wall, VGrad(y1, walls, y1 + wall, Shade(walls, 0.7f)));
    // Windows are 5 pixels wide every 10 pixels, starting 4 pixels in. The loop test keeps the
    // last window ending before x1. Windows span 30% to 75% of the wall height.
    for (float x = x0 + 4; x + 5 < x1; x += 10) c.FillRect(x, y1 + wall * 0.3f, x + 5, y1 + wall * 0.75f, Solid(Hex(0x2A3440)), 0.9f);
}

// Paints in order: shadow, cylinder side (a rectangle plus the bottom half-ellipse, shaded left to
// right), then the lit top ellipse and its ring. The top goes last so it covers the upper edge of
// the side.
void Tank(Canvas& c, float x, float y, float r) {
    c.FillEllipse(x + 3, y + 5, r, r * 0.7f, Solid(Hex(0x202020)), 0.35f);
    c.FillRect(x - r, y, x + r, y + r * 0.5f, HGrad(x - r, Hex(0xD8D8D0), x + r, Hex(0x8A8A84)));
    c.FillEllipse(x, y + r * 0.5f, r, r * 0.6f, HGrad(x - r, Hex(0xD8D8D0), x + r, Hex(0x8A8A84)));
    c.FillEllipse(x, y, r, r * 0.6f, VGrad(y - r, Hex(0xF2F2EC), y + r, Hex(0xB8B8B0)));
    c.Ring(x, y, r * 0.55f, 1, Hex(0x9A9A94));
}

// The counter-jib runs opposite the jib at 30% of its length, with a weight box at its end. For
// Crane(150, 128, 135, 150) that end is at (154.5, 121.4). The hook line hangs 8 pixels below the
// jib tip.
void Crane(Canvas& c, float x, float y, float jibX, float jibY) {
    c.FillRect(x - 7, y - 5, x + 7, y + 5, Solid(Hex(0x303030)), 0.4f);
    c.Line(x + 4, y + 4, jibX + 4, jibY + 4, 3, Hex(0x202020), 0.35f);  // shadow on the quay
    c.FillRect(x - 6, y - 6, x + 6, y + 6, VGrad(y - 6, Hex(0xF0C030), y + 6, Hex(0xB08010)));
    c.Line(x, y, jibX, jibY, 3, Hex(0xE8B020));
    c.Line(x, y, x - (jibX - x) * 0.3f, y - (jibY - y) * 0.3f, 3, Hex(0xC89818));
    c.FillRect(x - (jibX - x) * 0.3f - 3, y - (jibY - y) * 0.3f - 3, x - (jibX - x) * 0.3f + 3, y - (jibY - y) * 0.3f + 3, Solid(Hex(0x505050)));
    c.Line(jibX, jibY, jibX, jibY + 8, 1, Hex(0x202020));
    c.FillRect(x - 2.5f, y - 2.5f, x + 2.5f, y + 2.5f, Solid(Hex(0x404850)));
}

// Builds a land mask from the region and shore distances from the mask. It paints ground per
// pixel, draws decoration on a separate canvas clipped to the mask, and then quantises to a
// surface with water as the magenta key. Every random choice comes from seed, so each n always
// gives the same picture.
Surface PaintLand(int n) {
    int w, h;
    LandSize(n, w, h);
    const Region region = OutlineRegion(n);
    std::vector<uint8_t> land(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) land[size_t(y) * w + x] = region.Contains(x, y);
    const auto dist = ShoreDistance(land, w, h);
    // The seed is fixed per piece; for example, n = 2 gives 934.
    const uint32_t seed = 900 + uint32_t(n) * 17;
    Canvas c(w, h);
    const bool harbour = n == 0;

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!land[size_t(y) * w + x]) continue;
            const int d = dist[size_t(y) * w + x];
            const float nz = Fbm(x * 0.05f, y * 0.05f, 4, seed);
            const float grain = Hash01(x, y, seed) * 0.08f - 0.04f;
            Col col;
            if (harbour) {
                // Harbour bands by shore distance: a dark quay edge up to 2, light paving up to
                // 12, then noisy pavement. The pavement is lifted or lowered by 3% on a
                // checkerboard of 40 x 30 pixel slabs.
                if (d <= 2) col = Hex(0x3A3A3C);
                else if (d <= 12) col = Shade(Hex(0xB4B0A6), 1 + grain);
                else col = Shade(Mix(Hex(0x8E8C86), Hex(0xA09C92), nz), 1 + grain + ((x / 40 + y / 30) % 2 ? 0.03f : -0.03f));
            } else {
                // Fbm is in [0, 1], so the beach reaches 5..14 steps inland. Within the beach,
                // sand lightens over its first four steps. For example, nz 0.5 gives a beach of
                // 9.5: d 3 mixes sand halfway, d 10 is grass blended 40% with sand, and d 12 is
                // plain grass.
                const float beach = 5 + nz * 9;
                if (d <= 1) col = Hex(0x8C7A58);
                else if (d < beach) col = Shade(Mix(Hex(0xC8B080), Hex(0xE6D4A0), std::min(1.f, (d - 1) / 4.f)), 1 + grain);
                else {
                    const float g = Fbm(x * 0.08f + 40, y * 0.08f, 4, seed + 5);
                    col = Shade(Mix(Hex(0x4E8A38), Hex(0x86A848), g), 1 + grain * 1.5f);
                    if (d < beach + 2) col = Mix(col, Hex(0xC8B080), 0.4f);
                }
            }
            // Land pixels are written fully opaque; water pixels keep the canvas's zero alpha.
            c.At(x, y) = Px{col.r, col.g, col.b, 1.f};
        }

    // True only for a point on a land pixel whose shore distance exceeds margin. Points off the
    // picture are false, so random points need no separate bounds check.
    auto inside = [&](float x, float y, int margin) {
        const int ix = int(x), iy = int(y);
        return ix >= 0 && iy >= 0 && ix < w && iy < h && land[size_t(iy) * w + ix] && dist[size_t(iy) * w + ix] > margin;
    };
    // Decoration gets its own canvas so it can be clipped to the land mask before it is composited
    // over the ground.
    Canvas deco(w, h);
    Rng rng(seed);
    if (!harbour) {
        // rocks along the shore, trees inland, a bunker or hut here and there
        for (int i = 0; i < w * h / 500; ++i) {
            const float x = rng.Range(0, float(w)), y = rng.Range(0, float(h));
            const int ix = int(x), iy = int(y);
            if (!inside(x, y, 2)) continue;
            const int d = dist[size_t(iy) * w + ix];
            if (d < 9 && rng.Uniform() < 0.5f) {
                // One draw a statement: the arguments of a call come in whichever order the
                // compiler picks (GCC's last first), and the pack must be the same from every one.
                const uint32_t rockSeed = rng.Next();
                const float r = rng.Range(2, 4.5f);
                Rock(deco, x, y, r, rockSeed);
            }
        }
        for (int i = 0; i < w * h / 120; ++i) {
            const float x = rng.Range(0, float(w)), y = rng.Range(0, float(h));
            // The radius is drawn before the tests, so each try uses the same number of draws
            // whether or not a tree is placed. A margin of int(r) + 12 keeps crowns off the beach,
            // and an Fbm cut below 0.42 leaves clearings.
            const float r = rng.Range(3.5f, 7.5f);
            if (!inside(x, y, int(r) + 12)) continue;
            if (Fbm(x * 0.04f, y * 0.04f, 2, seed + 9) < 0.42f) continue;  // clearings
            Tree(deco, x, y, r, rng.Next());
        }
        // a small lighthouse or radar hut on the larger pieces
        float bx = 0, by = 0;
        // Up to 200 random points are tried for one spot more than 18 from the water. If none
        // qualifies, no hut is drawn.
        for (int tries = 0; tries < 200; ++tries) {
            bx = rng.Range(0, float(w)), by = rng.Range(0, float(h));
            if (inside(bx, by, 18)) {
                deco.FillRect(bx - 6, by - 6, bx + 8, by + 4, Solid(Hex(0x202020)), 0.3f);
                deco.FillRect(bx - 8, by - 8, bx + 6, by, VGrad(by - 8, Hex(0xB84030), by, Hex(0x8A2A20)));
                deco.FillRect(bx - 8, by, bx + 6, by + 4, Solid(Hex(0xD8D0C0)));
                break;
            }
        }
    } else {
        // quay furniture: bollards along the edge, cranes reaching over the water
        const auto& xy = LandOutline(0).xy;
        // Starting at i = 4 walks the edges from the third vertex through to the last. This skips
        // the top and right edges of outline 0 and its closing edge, so bollards line only the
        // waterfront. They sit every 26 pixels from 10 in, lifted 6 pixels up, which is inland on
        // this outline.
        for (size_t i = 4; i + 3 < xy.size(); i += 2) {
            const float ax = float(xy[i]), ay = float(xy[i + 1]), bx = float(xy[i + 2]), by = float(xy[i + 3]);
            const float len = std::hypot(bx - ax, by - ay);
            for (float t = 10; t < len - 6; t += 26) {
                const float x = ax + (bx - ax) * t / len, y = ay + (by - ay) * t / len - 6;
                deco.FillEllipse(x, y, 2, 1.6f, Solid(Hex(0x2A2A2A)));
            }
        }
        // Crane positions and jib tips are fixed coordinates that fit outline 0's quay.
        Crane(deco, 150, 128, 135, 150);
        Crane(deco, 330, 140, 345, 160);
        Crane(deco, 560, 192, 580, 212);
        Crane(deco, 690, 150, 712, 168);
        // warehouses, offices, oil tanks, containers and a road
        deco.FillRect(0, 62, 800, 74, Solid(Hex(0x4A4A4C)));
        for (float x = 8; x < 800; x += 28) deco.FillRect(x, 67.5f, x + 12, 68.5f, Solid(Hex(0xE8E0A0)));
        Building(deco, 20, 8, 130, 38, 12, Hex(0xA84A34), Hex(0xC8B8A0), true);
        Building(deco, 150, 10, 250, 36, 12, Hex(0x6A7888), Hex(0xB8BCC0), true);
        Building(deco, 270, 14, 330, 34, 16, Hex(0x8A8478), Hex(0xD0C8B8), false);
        Building(deco, 470, 8, 560, 40, 12, Hex(0xA84A34), Hex(0xC8B8A0), true);
        Building(deco, 700, 12, 790, 38, 14, Hex(0x5A6A4A), Hex(0xC0BCA8), true);
        Tank(deco, 375, 28, 16);
        Tank(deco, 420, 30, 13);
        Tank(deco, 620, 26, 17);
        const Col boxes[5] = {Hex(0xB83A2A), Hex(0x2A6AB0), Hex(0x3A8A4A), Hex(0xD09A2A), Hex(0x7A4AA0)};
        // Containers come in three rows of nine, with odd rows shifted 8 pixels. A box is kept
        // only if the point (x + 20, y + 12) is more than 14 from the water. A colour is drawn
        // only for kept boxes, so later draws depend on how many passed.
        for (int row = 0; row < 3; ++row)
            for (int i = 0; i < 9; ++i) {
                const float x = 40 + i * 24.f + (row % 2) * 8, y = 92 + row * 11.f;
                if (!inside(x + 20, y + 12, 14)) continue;
                const Col bc = boxes[rng.Int(5)];
                deco.FillRect(x + 2, y + 2, x + 22, y + 11, Solid(Hex(0x202020)), 0.3f);
                // The shader darkens one pixel column in every three, giving the corrugated sides.
                deco.FillRect(x, y, x + 20, y + 9, [=](float px, float) { return Shade(bc, std::fmod(px, 3.f) < 1 ? 0.85f : 1.05f); });
            }
        for (int i = 0; i < 7; ++i) {
            const float x = 470 + i * 24.f, y = 104 + (i % 2) * 12.f;
            if (!inside(x + 20, y + 12, 14)) continue;
            const Col bc = boxes[rng.Int(5)];
            deco.FillRect(x, y, x + 20, y + 9, [=](float px, float) { return Shade(bc, std::fmod(px, 3.f) < 1 ? 0.85f : 1.05f); });
        }
    }
    // Decoration never spills over the outline.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!land[size_t(y) * w + x]) deco.At(x, y).a = 0;
    // Decoration is composited with its own alpha; after the clipping above, it adds nothing over
    // water.
    c.Draw(deco, 0, 0);

    Surface out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Water becomes the transparent key.
            if (!land[size_t(y) * w + x]) {
                out.At(x, y) = kMagentaPixel;
                continue;
            }
            const Px& p = c.At(x, y);
            // Each channel is rounded and clamped to 0..255, then packed as 0xRRGGBB.
            auto q = [](float v) { return uint32_t(std::clamp(int(std::lround(v)), 0, 255)); };
            uint32_t v = (q(p.r) << 16) | (q(p.g) << 8) | q(p.b);
            // A land colour that lands exactly on the key is replaced with 0x00FE00FF so it is not
            // read as transparent.
            if (v == kMagentaPixel) v = 0x00FE00FF;
            out.At(x, y) = v;
        }
    return out;
}

}  // namespace

// MakeLand is the public entry point and just forwards to PaintLand.
Surface MakeLand(int n) { return PaintLand(n); }

}  // namespace bw::art
