// Ships, land units, aircraft and turrets. Every craft is stored pointing left (aircraft point
// along their flight: enemies down, friends up) and seen from slightly above.
#include <algorithm>
#include <cmath>

#include "Art.h"
#include "ShipsInternal.h"

namespace bw::art {

namespace {

// Ten colours for one side. kEnemy and kPlayer are filled by position, so their initializers must
// keep this field order.
struct Palette {
    Col hullHi, hullLo, boot, deck, deckLine, supTop, supSide, window, metal, accent;
};

// Warship always paints with this palette.
const Palette kEnemy{Hex(0x8A5536), Hex(0x4A2A1C), Hex(0x2A1A14), Hex(0xB8A474), Hex(0x8E7C52),
                     Hex(0xD2C08C), Hex(0x9C8A5E), Hex(0x2A2418), Hex(0x6A6458), Hex(0xB0302A)};
// Only PlayerShip uses this palette.
const Palette kPlayer{Hex(0x5A7698), Hex(0x26364C), Hex(0x141C28), Hex(0x8A9CB2), Hex(0x72849A),
                      Hex(0xC2CEDC), Hex(0x8496AE), Hex(0x1C2A3C), Hex(0x6A7C92), Hex(0xE8E8F0)};

// Shared by the bow waves, the wakes and the player ship's moving foam.
const Col kFoam = Hex(0xEAF4FA);

// A deck house seen from slightly above: a lit top face and a shaded front face with windows.
void Box(Canvas& c, const Palette& p, float x0, float x1, float base, float height, float depth, bool windows) {
    const float front = base - height;
    // Top face: a gradient from a brighter far edge down to the plain top colour at the front
    // edge.
    c.FillRect(x0, front - depth, x1, front, VGrad(front - depth, Shade(p.supTop, 1.08f), front, p.supTop));
    c.FillRect(x0, front, x1, base, VGrad(front, p.supSide, base, Shade(p.supSide, 0.8f)));
    // A thin highlight over the edge between the faces, blended at 0.8 so the faces still show
    // through.
    c.FillRect(x0, front - 0.6f, x1, front + 0.6f, Solid(Shade(p.supTop, 1.2f)), 0.8f);
    // Dark strip down the right (aft) end across both faces; the craft point left, so this end
    // reads as the shaded side.
    c.FillRect(x1 - 1.2f, front - depth, x1, base, Solid(Shade(p.supSide, 0.65f)), 0.8f);
    // Windows appear only on houses at least 3 high. Their row sits max(1, 0.3*height) below the
    // front edge, so a height of 7 puts it 2.1 below.
    if (windows && height >= 3) {
        const float wy = front + std::max(1.f, height * 0.3f);
        // Windows are 1.6 wide every 3.2, starting 2 in, and stop before one would come within 1
        // of x1. For x0 = 26 and x1 = 46 this gives five windows, at 28, 31.2, 34.4, 37.6 and
        // 40.8.
        for (float wx = x0 + 2; wx + 1.6f < x1 - 1; wx += 3.2f) c.FillRect(wx, wy, wx + 1.6f, wy + 1.4f, Solid(p.window));
    }
}

// Upright cylinder of radius r standing height pixels above base. The horizontal gradient rounds
// it, the two ellipses form its rim and opening, and the accent band sits r/2 below the rim.
void Funnel(Canvas& c, const Palette& p, float cx, float base, float height, float r) {
    c.FillRect(cx - r, base - height, cx + r, base, HGrad(cx - r, Shade(p.supSide, 0.9f), cx + r, Shade(p.supSide, 0.55f)));
    c.FillEllipse(cx, base - height, r, r * 0.45f, Solid(Shade(p.supTop, 0.9f)));
    c.FillEllipse(cx, base - height, r * 0.7f, r * 0.3f, Solid(Hex(0x181410)));
    c.FillRect(cx - r, base - height + r * 0.5f, cx + r, base - height + r * 0.5f + 1.5f, Solid(p.accent), 0.9f);
}

// Pole from base up to top, with a yard of half-width yard 3 px below the top.
void Mast(Canvas& c, const Palette& p, float x, float base, float top, float yard) {
    c.Line(x, base, x, top, 1.2f, Shade(p.metal, 0.7f));
    c.Line(x - yard, top + 3, x + yard, top + 3, 1.f, Shade(p.metal, 0.7f));
}

void Mount(Canvas& c, const Palette& p, float cx, float cy, float r) {
    c.FillEllipse(cx, cy + 1, r, r * 0.75f, Solid(Shade(p.deck, 0.45f)));
    c.FillEllipse(cx, cy, r * 0.8f, r * 0.58f, Solid(Shade(p.metal, 0.8f)));
}

// w is the canvas width, with the stern at its right end. deckTop and deckBot are the far and near
// deck edges, water is the waterline y, and bow is the x where the bow curve meets the straight
// side.
struct HullShape {
    float w, deckTop, deckBot, water, bow;
};

// Hull, deck and bow wave of a ship pointing left.
void Hull(Canvas& c, const Palette& p, const HullShape& s, uint32_t seed, bool wake) {
    // dm is the middle of the deck; the stem tip sits at x = 1 at this height.
    const float dm = (s.deckTop + s.deckBot) / 2, w = s.w;
    // Hull side outline: from the stem along the near deck edge to the stern, down to the
    // waterline, then back to the forefoot. Bow points are fractions of s.bow, so the shape keeps
    // its proportions at every size.
    std::vector<Pt> side = {{1, dm}, {s.bow * 0.5f, s.deckBot - 0.5f}, {s.bow, s.deckBot}, {w - 3, s.deckBot},
                            {w - 1.5f, s.deckBot - 1}, {w - 2.5f, s.water}, {s.bow * 1.1f, s.water},
                            {s.bow * 0.45f, s.water - (s.water - dm) * 0.35f}};
    // Shades the side from the deck edge (lit) down to the waterline (dark).
    c.FillPoly(side, VGrad(s.deckBot, p.hullHi, s.water, p.hullLo));
    // boot topping along the waterline
    c.FillPoly({{s.bow * 0.7f, s.water - 2.2f}, {w - 2.6f, s.water - 2.2f}, {w - 2.5f, s.water}, {s.bow * 1.1f, s.water}},
               Solid(p.boot), 0.9f);
    // deck
    std::vector<Pt> deck;
    // Upper half of the deck outline: 13 points from the stem, with sqrt(t) widening the deck
    // quickly near the tip. At t = 0.25 the edge is already halfway from dm to deckTop.
    for (int i = 0; i <= 12; ++i) {  // bow curve, upper edge
        const float t = i / 12.f;
        deck.push_back({1 + (s.bow - 1) * t, dm - (dm - s.deckTop) * std::sqrt(t)});
    }
    // Stern corners, closing the deck between the two curves.
    deck.push_back({w - 5, s.deckTop});
    deck.push_back({w - 2, s.deckTop + 1.5f});
    deck.push_back({w - 1.5f, s.deckBot - 1});
    deck.push_back({w - 3, s.deckBot});
    // The lower half runs in reverse order, so the points go round the outline once and FillPoly
    // gets one polygon that does not cross itself.
    for (int i = 12; i >= 0; --i) {
        const float t = i / 12.f;
        deck.push_back({1 + (s.bow - 1) * t, dm + (s.deckBot - dm) * std::sqrt(t)});
    }
    Rng rng(seed);
    // Per-pixel deck colour. Every 2.5 px in y the first 0.7 px is darkened to 0.9 to mark planks,
    // and noise varies the tone. The colour fades from a lighter far edge to the plain deck colour
    // at the near edge; the +0.01 keeps the divisor above zero when deckTop equals deckBot.
    c.FillPoly(deck, [&](float x, float y) {
        const float plank = std::fmod(y - s.deckTop, 2.5f) < 0.7f ? 0.9f : 1.f;
        const float n = 0.93f + 0.12f * Noise(x * 0.3f, y * 0.6f, seed);
        return Shade(Mix(Shade(p.deck, 1.08f), p.deck, (y - s.deckTop) / (s.deckBot - s.deckTop + 0.01f)), plank * n);
    });
    // bulwark highlight along the far edge and a shadow line along the near edge
    c.Line(s.bow, s.deckTop + 0.4f, w - 5, s.deckTop + 0.4f, 0.9f, Shade(p.deck, 1.3f), 0.9f);
    // Shadow line drawn in a darkened hull colour just inside the near deck edge.
    c.Line(s.bow, s.deckBot - 0.3f, w - 3, s.deckBot - 0.3f, 0.9f, Shade(p.hullHi, 0.6f), 0.8f);
    // bow wave and wake
    const float foamY = s.water - 1;
    // Bow wave: a foam wedge spanning 0.2 to 1.5 of the bow x, straddling the waterline.
    c.FillPoly({{s.bow * 0.35f, foamY - 2}, {s.bow * 1.5f, s.water - 1.2f}, {s.bow * 1.3f, s.water + 0.5f}, {s.bow * 0.2f, foamY + 1}},
               Solid(kFoam), 0.95f);
    // Stern wake in the last 14 px. PlayerShip passes false and draws its own foam, which moves
    // between frames.
    if (wake) c.FillPoly({{w - 14, s.water - 1}, {w - 1, s.water - 2.5f}, {w - 1, s.water + 0.5f}, {w - 14, s.water + 0.5f}}, Solid(kFoam), 0.9f);
    (void)rng;
}

// Every case starts with Hull, then adds deck houses, mounts, funnels and masts; later calls paint
// over earlier ones. Any kind other than 0, 1 or 2 gives the cruiser, and each kind passes its own
// hull seed (11 to 14).
Surface Warship(int kind) {
    const Palette& p = kEnemy;
    switch (kind) {
    case 0: {  // fast patrol boat
        Canvas c(94, 29);
        // Hull fields in order (w, deckTop, deckBot, water, bow): 94 wide, deck rows 5 to 16,
        // waterline at 27, bow curve ending at x 22.
        Hull(c, p, {94, 5, 16, 27, 22}, 11, true);
        Box(c, p, 26, 46, 13, 5, 4, true);
        Box(c, p, 30, 40, 8, 3, 2, false);
        Mast(c, p, 36, 6, 0, 4);
        Mount(c, p, 67, 11, 6);
        c.FillRect(80, 9, 88, 12, Solid(Shade(p.supSide, 0.8f)));
        return c.ToSprite();
    }
    case 1: {  // corvette
        Canvas c(115, 38);
        Hull(c, p, {115, 6, 21, 35, 26}, 12, true);
        Mount(c, p, 36, 13, 8);
        Box(c, p, 52, 82, 18, 7, 5, true);
        Box(c, p, 58, 74, 11, 4, 3, true);
        Funnel(c, p, 88, 16, 9, 4);
        Mast(c, p, 64, 8, 0, 5);
        Box(c, p, 96, 106, 18, 3, 3, false);
        return c.ToSprite();
    }
    case 2: {  // destroyer
        Canvas c(155, 41);
        Hull(c, p, {155, 8, 26, 38, 30}, 13, true);
        Mount(c, p, 46, 18, 9);
        Box(c, p, 62, 96, 23, 8, 6, true);
        Box(c, p, 68, 88, 15, 5, 4, true);
        Mast(c, p, 80, 11, 0, 6);
        Funnel(c, p, 104, 21, 11, 4.5f);
        Funnel(c, p, 116, 21, 9, 4);
        Box(c, p, 126, 142, 23, 4, 4, true);
        Mount(c, p, 135, 17, 4);
        return c.ToSprite();
    }
    default: {  // cruiser
        Canvas c(181, 52);
        Hull(c, p, {181, 12, 34, 49, 34}, 14, true);
        Mount(c, p, 47, 23, 11);
        Box(c, p, 66, 118, 30, 9, 8, true);
        Box(c, p, 74, 108, 21, 7, 6, true);
        Box(c, p, 82, 98, 14, 5, 4, true);
        Mast(c, p, 90, 9, 0, 8);
        Funnel(c, p, 124, 27, 14, 6);
        Funnel(c, p, 138, 27, 12, 5);
        Mount(c, p, 160, 24, 6);
        // Barrel of the aft mount, drawn from its centre toward the stern.
        c.Line(160, 24, 172, 22, 2.2f, Shade(p.metal, 0.6f));
        return c.ToSprite();
    }
    }
}

// Tracks: a rounded bar whose corner radius is half its height, so the ends are semicircles. Road
// wheels are placed every 4.5 px from 3 px in, stopping 2 px before the end.
void Track(Canvas& c, float x0, float x1, float y0, float y1, Col base) {
    c.FillRoundRect(x0, y0, x1, y1, (y1 - y0) / 2, VGrad(y0, Shade(base, 0.7f), y1, Shade(base, 0.35f)));
    for (float x = x0 + 3; x < x1 - 2; x += 4.5f) c.FillEllipse(x, (y0 + y1) / 2, 1.6f, (y1 - y0) / 2 - 1, Solid(Shade(base, 0.9f)));
}

// Kinds 4 and 5 have their own branches. Every other value falls through to the heavy gun;
// MakeCraft passes 4 to 6.
Surface LandUnit(int kind) {
    const Col olive = Hex(0x7C7A42), khaki = Hex(0xB0A060), dark = Hex(0x3C3A22);
    if (kind == 4) {  // light anti-aircraft car
        Canvas c(40, 32);
        // Wheels are drawn before the body, so the body hides their upper half.
        for (float wx : {8.f, 30.f}) c.FillEllipse(wx, 26, 5, 4.5f, Solid(Hex(0x201C16)));
        for (float wx : {8.f, 30.f}) c.FillEllipse(wx, 26, 2, 1.8f, Solid(Hex(0x807A68)));
        c.FillPoly({{2, 14}, {6, 8}, {36, 8}, {38, 14}, {38, 25}, {2, 25}}, VGrad(8, khaki, 25, Shade(olive, 0.7f)));
        c.FillRect(4, 8, 36, 14, VGrad(6, Shade(khaki, 1.15f), 14, khaki));
        c.FillRect(3, 6, 10, 13, Solid(Hex(0x384850)));  // windscreen at the front
        c.FillEllipse(16, 13, 6, 4.5f, Solid(dark));
        c.FillEllipse(16, 12.5f, 4.5f, 3.3f, Solid(Shade(khaki, 0.9f)));
        return c.ToSprite();
    }
    if (kind == 5) {  // tank
        Canvas c(44, 27);
        // The track goes first and the hull is drawn over its top edge.
        Track(c, 1, 43, 16, 26, Hex(0x5A5648));
        c.FillPoly({{2, 12}, {6, 5}, {40, 5}, {43, 12}, {43, 18}, {1, 18}}, VGrad(5, Shade(olive, 1.2f), 18, Shade(olive, 0.75f)));
        c.FillRect(4, 5, 40, 9, Solid(Shade(olive, 1.3f)), 0.6f);
        // Dark hull marks at x 10, 18, 26 and 34.
        for (float x = 10; x < 40; x += 8) c.FillRect(x, 13, x + 3, 15, Solid(dark), 0.6f);
        c.FillEllipse(20, 10, 7, 4.5f, Solid(dark));
        c.FillEllipse(20, 9.5f, 5.5f, 3.5f, Solid(Shade(olive, 1.1f)));
        return c.ToSprite();
    }
    // self-propelled heavy gun
    Canvas c(39, 30);
    Track(c, 1, 38, 19, 29, Hex(0x5A5648));
    c.FillPoly({{1, 16}, {4, 8}, {35, 8}, {38, 14}, {38, 21}, {1, 21}}, VGrad(8, Shade(khaki, 1.05f), 21, Shade(olive, 0.7f)));
    c.FillRect(24, 5, 36, 14, VGrad(5, Shade(khaki, 1.2f), 14, khaki));
    c.FillRect(26, 6, 34, 8, Solid(dark), 0.8f);
    c.FillEllipse(18, 13, 8, 5.5f, Solid(dark));
    c.FillEllipse(18, 12.5f, 6.5f, 4.2f, Solid(Shade(khaki, 0.95f)));
    return c.ToSprite();
}

// An aircraft seen from above with its nose down (flip turns it to fly up).
struct PlaneLook {
    // body fills the fuselage, wing the wings and tailplane, dark the propellers, and
    // mark/markInner the outer and inner wing roundels.
    Col body, wing, dark, mark, markInner;
};

// Draws with the nose at the bottom, centred on cx, in this order: tailplane, fin, wings,
// fuselage, cockpit, engines, roundels. It returns a Canvas rather than a sprite so that callers
// can add marks and flip it first.
Canvas Plane(int w, int h, const PlaneLook& look, int engines, float wingY, float wingDepth, float bodyR,
             float tailY, float tailSpan, uint32_t seed) {
    Canvas c(w, h);
    const float cx = w / 2.f;
    // Returns a shader maker for a base colour. The inner lambda copies what it needs, so each
    // shader is still valid after metal returns. side darkens toward the wing tips, from 1.1 at cx
    // down to 0.75 at the canvas edges.
    auto metal = [&](Col base) {
        return [=](float x, float y) {
            const float n = 0.92f + 0.12f * Noise(x * 0.25f, y * 0.25f, seed);
            const float side = 1.1f - 0.35f * std::abs(x - cx) / (w / 2.f);
            return Shade(base, n * side);
        };
    };
    // shadow-free top view: tailplane, wings, fuselage, engines
    c.FillPoly({{cx - tailSpan, tailY + 4}, {cx + tailSpan, tailY + 4}, {cx + tailSpan - 3, tailY + 10}, {cx - tailSpan + 3, tailY + 10}}, metal(look.wing));
    c.FillPoly({{cx, tailY - 2}, {cx + 2, tailY + 10}, {cx - 2, tailY + 10}}, Solid(Shade(look.body, 0.7f)));
    // Wing: a straight edge at wingY + 0.3*wingDepth spanning almost the whole width, and an
    // opposite edge that narrows in to the fuselage at 1.15*wingDepth.
    c.FillPoly({{2, wingY + wingDepth * 0.3f}, {w - 2.f, wingY + wingDepth * 0.3f}, {w - 4.f, wingY + wingDepth}, {cx + bodyR, wingY + wingDepth * 1.15f},
                {cx - bodyR, wingY + wingDepth * 1.15f}, {4, wingY + wingDepth}},
               metal(look.wing));
    // Lighter band over the first part of the wing depth (0.3 to 0.45), blended at 0.7.
    c.FillPoly({{2, wingY + wingDepth * 0.3f}, {w - 2.f, wingY + wingDepth * 0.3f}, {w - 2.f, wingY + wingDepth * 0.45f}, {2, wingY + wingDepth * 0.45f}},
               Solid(Shade(look.wing, 1.2f)), 0.7f);
    std::vector<Pt> body;
    // Right half of the fuselage in 21 samples from tailY to h - 2. The sine term widens it from
    // 0.38*bodyR at the tail to full width by t of about 0.47; past t = 0.85 it narrows linearly
    // to 0.3*bodyR at the nose.
    for (int i = 0; i <= 20; ++i) {
        const float t = i / 20.f;
        const float y = tailY + t * (h - 2 - tailY);
        const float r = bodyR * std::sin(std::min(1.f, t * 1.6f + 0.25f) * 1.5708f) * (t > 0.85f ? (1 - t) / 0.15f * 0.7f + 0.3f : 1.f);
        body.push_back({cx + r, y});
    }
    // Mirrors the samples about cx in reverse order, so the outline goes down the right side and
    // back up the left.
    for (int i = 20; i >= 0; --i) body.push_back({2 * cx - body[size_t(i)].x, body[size_t(i)].y});
    c.FillPoly(body, metal(look.body));
    // Cockpit 10 px above the bottom edge, which is the nose end.
    c.FillEllipse(cx, h - 10.f, bodyR * 0.55f, 3.5f, Solid(Hex(0x2A3C50)));  // cockpit glazing
    c.FillEllipse(cx - bodyR * 0.2f, h - 11.f, bodyR * 0.2f, 1.2f, Solid(Hex(0x9CC0DC)));
    const float span = w / 2.f - 6;
    for (int e = 0; e < engines; ++e) {
        // Odd engines go right of cx and even ones left. With more than two engines, 0 and 1 sit
        // at 0.42 of span and the rest at 0.78; with two, both sit at 0.55. For SupplyPlane (w 99,
        // span 43.5) the offsets are about 18.3 and 33.9.
        const float ex = cx + (e % 2 ? 1 : -1) * span * (engines > 2 ? (e < 2 ? 0.42f : 0.78f) : 0.55f);
        c.FillRoundRect(ex - 3.5f, wingY - 2, ex + 3.5f, wingY + wingDepth + 4, 3, metal(Shade(look.body, 0.85f)));
        c.FillEllipse(ex, wingY + wingDepth + 5, 6.5f, 1.6f, Solid(Shade(look.dark, 1.4f)), 0.75f);  // propeller disc
        c.FillEllipse(ex, wingY + wingDepth + 4.5f, 1.4f, 1.4f, Solid(look.dark));
    }
    // markings on both wings
    for (float s : {-1.f, 1.f}) {
        // Roundels at 0.72 of span on each side, partway back along the wing depth.
        const float mx = cx + s * span * 0.72f, my = wingY + wingDepth * 0.62f;
        c.FillEllipse(mx, my, 4, 3, Solid(look.mark));
        c.FillEllipse(mx, my, 2, 1.5f, Solid(look.markInner));
    }
    return c;
}

// Row y of the result takes row H-1-y of the source. This turns nose-down art nose-up for the
// friendly aircraft.
Canvas FlipV(const Canvas& c) {
    Canvas f(c.W, c.H);
    for (int y = 0; y < c.H; ++y)
        for (int x = 0; x < c.W; ++x) f.At(x, y) = c.At(x, c.H - 1 - y);
    return f;
}

const PlaneLook kEnemyPlane{Hex(0x9A8C5C), Hex(0x847648), Hex(0x2A2418), Hex(0xB0302A), Hex(0x201810)};
const PlaneLook kFriendPlane{Hex(0x8EA2BA), Hex(0x7A8EA8), Hex(0x1C2634), Hex(0x1E3C8C), Hex(0xF0F0F0)};

Surface Bomber(bool friendly) {
    // 66x76 with two engines, wings at 30 with depth 12, body radius 6 and tail at 4 with
    // half-span 14. The seed differs by side.
    Canvas c = Plane(66, 76, friendly ? kFriendPlane : kEnemyPlane, 2, 30, 12, 6, 4, 14, friendly ? 71 : 70);
    // The enemy bomber keeps the nose-down pose that Plane draws.
    if (!friendly) {  // bomb bay and a camouflage blotch or two
        c.FillRect(30, 46, 36, 56, Solid(Hex(0x3A3220)), 0.9f);
        return c.ToSprite();
    }
    // Drawn before the flip, so in the sprite the stripe lands on rows 49 to 57.
    c.FillRect(31, 18, 35, 26, Solid(Hex(0xE8C040)), 0.9f);  // squadron stripe
    return FlipV(c).ToSprite();
}

Surface SupplyPlane() {
    // The four-engine layout, so the inner and outer engine offsets both apply.
    Canvas c = Plane(99, 96, kFriendPlane, 4, 36, 15, 9, 5, 20, 72);
    // cargo markings: yellow band across the fuselage
    c.FillRect(41, 58, 58, 63, Solid(Hex(0xF0C030)), 0.95f);
    c.FillRect(47, 66, 52, 74, Solid(Hex(0xF0F0F0)), 0.9f);
    return FlipV(c).ToSprite();
}

Surface Helicopter() {
    const int fw = 62, fh = 74;
    // Four frames of fw x fh side by side in one strip; frame f is drawn on its own canvas and
    // placed at x f*fw.
    Canvas all(fw * 4, fh);
    const Col body = Hex(0x8C7E50), dark = Hex(0x2A2418);
    for (int f = 0; f < 4; ++f) {
        Canvas c(fw, fh);
        const float cx = fw / 2.f;
        // tail boom up to the tail rotor; nose down
        c.FillPoly({{cx - 2.5f, 38}, {cx + 2.5f, 38}, {cx + 1.5f, 6}, {cx - 1.5f, 6}}, HGrad(cx - 3, Shade(body, 1.1f), cx + 3, Shade(body, 0.7f)));
        c.FillRect(cx - 9, 6, cx + 9, 9, Solid(Shade(body, 0.8f)));
        // Tail rotor stroke alternates with frame parity: rows 2 to 12 on even frames and 6 to 8
        // on odd ones.
        c.Line(cx + 3, 2 + (f % 2) * 4.f, cx + 3, 12 - (f % 2) * 4.f, 1.5f, dark);  // tail rotor
        c.FillEllipse(cx, 50, 11, 18, [&](float x, float y) {
            // Body shading darkens toward the sides and slightly toward the nose.
            return Shade(body, 1.15f - 0.4f * std::abs(x - cx) / 11 - 0.1f * (y - 32) / 36);
        });
        c.FillEllipse(cx, 60, 8, 7, Solid(Hex(0x2C3E50)));  // canopy
        c.FillEllipse(cx - 3, 58, 2.5f, 2, Solid(Hex(0xA0C4E0)));
        c.FillRect(cx - 15, 46, cx - 10, 55, Solid(Shade(body, 0.6f)));  // stub wings with rockets
        c.FillRect(cx + 10, 46, cx + 15, 55, Solid(Shade(body, 0.6f)));
        c.FillEllipse(cx, 48, 5, 4, Solid(Hex(0xB0302A)));
        // main rotor: a faint disc and three blades turned 30 degrees per frame
        c.FillEllipse(cx, 46, 29, 27, Solid(Hex(0x3A3830)), 0.28f);
        for (int b = 0; b < 3; ++b) {
            // 0.5236 rad is 30 degrees per frame and 2.0944 rad is 120 degrees between blades. The
            // frames show 0, 30, 60 and 90 degrees, and because three blades repeat every 120
            // degrees the cycle loops back to frame 0 without a jump.
            const float a = 0.5236f * f + b * 2.0944f;
            c.Line(cx, 46, cx + 29 * std::cos(a), 46 + 27 * std::sin(a), 2.8f, dark);
        }
        c.FillEllipse(cx, 46, 3, 3, Solid(Hex(0x5A5650)));
        all.Draw(c, f * fw, 0);
    }
    return all.ToSprite(Hex(0x101418), 0.6f, true);
}

// Player gun ship: two frames stacked, stored pointing left. Turret rings sit where the game
// centres the turrets: x 33, 80 and 127 (stored), y 28 to 34.
Surface PlayerShip() {
    const Palette& p = kPlayer;
    // Two 167x85 frames stacked, with frame f at y f*85.
    Canvas all(167, 170);
    for (int f = 0; f < 2; ++f) {
        Canvas c(167, 85);
        // Player hull: 167 wide, deck rows 14 to 52, waterline at 78, bow curve ending at x 44.
        const HullShape s{167, 14, 52, 78, 44};
        Hull(c, p, s, 21, false);
        // foam that moves between the frames
        c.FillPoly({{40, 76}, {164, 76}, {164, 80.5f}, {40, 80.5f}}, [&](float x, float) {
            return Mix(kFoam, Hex(0x9CC8E0), Noise(x * 0.25f + f * 3.f, 0, 33));
        }, 0.9f);
        // Half-transparent bow spray from the stem down to the waterline.
        c.FillPoly({{8, 33}, {60, 76}, {52, 81}, {2, 40}}, Solid(kFoam), 0.5f);
        // Stern wash whose upper corner moves 2 px between frames.
        c.FillPoly({{150, 74}, {167, 70 + f * 2.f}, {167, 81}, {140, 81}}, Solid(kFoam), 0.85f);
        // hull number and deck markings
        c.FillRect(56, 58, 60, 66, Solid(Hex(0xE8ECF0)));
        c.FillRect(62, 58, 66, 66, Solid(Hex(0xE8ECF0)));
        c.Line(20, 33, 160, 33, 0.8f, Shade(p.deck, 0.8f), 0.6f);
        // These three mounts must stay at the turret centres the game uses. MenuScene's Gun table
        // also mirrors these x and y values.
        Mount(c, p, 33, 34, 11);
        Mount(c, p, 80, 28, 8);
        Mount(c, p, 127, 33, 12);
        // bridge between the forward and the middle turret, mast and radar
        Box(c, p, 46, 70, 46, 10, 9, true);
        Box(c, p, 50, 66, 27, 6, 5, true);
        c.FillRect(51, 12, 65, 16, Solid(Hex(0x1C2A3C)));
        Mast(c, p, 58, 16, 1, 6);
        // The radar bar tilts opposite ways in the two frames.
        const float radar = f ? 4.f : -4.f;
        c.Line(58 - radar, 3, 58 + radar, 5, 2.f, Hex(0xE0E6EE));
        // funnel and deck house aft of the middle turret
        Box(c, p, 92, 112, 44, 7, 8, true);
        Funnel(c, p, 102, 30, 12, 5);
        c.FillRect(99, 18, 105, 20, Solid(Hex(0x3050A0)));
        // ensign at the stern
        c.Line(160, 44, 160, 26, 1.f, Hex(0x404850));
        c.FillRect(160, 26, 166, 31, Solid(Hex(0x2A4C9C)));
        c.FillRect(160, 28, 166, 29, Solid(Hex(0xF0F0F0)));
        all.Draw(c, 0, f * 85);
    }
    return all.ToSprite(Hex(0x0C1420), 0.55f);
}

// Turret: body around the pivot, barrel(s) up to the top edge (drawn turned half a turn, the
// barrel points down at angle 0).
Surface Turret(int w, int h, int px, int py, float bodyR, float barrelW, int barrels, float tailLen, Col metal) {
    Canvas c(w, h);
    // Pivot at the centre of pixel (px, py); the barrels run from it to the top edge.
    const float cx = px + 0.5f, cy = py + 0.5f;
    // Barrels are centred around the pivot at offsets (b - (n-1)/2)*spacing. Two barrels 3.5 wide
    // get spacing 5, so they sit at -2.5 and +2.5.
    const float spacing = barrels > 1 ? barrelW + 1.5f : 0;
    for (int b = 0; b < barrels; ++b) {
        const float bx = cx + (b - (barrels - 1) / 2.f) * spacing;
        // Each barrel runs from the top edge down to the pivot, shaded lighter on its left for
        // roundness.
        c.FillRect(bx - barrelW / 2, 0, bx + barrelW / 2, cy, HGrad(bx - barrelW / 2, Shade(metal, 1.25f), bx + barrelW / 2, Shade(metal, 0.55f)));
        // Darker muzzle band over the top 2.2 px, slightly wider than the barrel.
        c.FillRect(bx - barrelW / 2 - 0.5f, 0, bx + barrelW / 2 + 0.5f, 2.2f, Solid(Shade(metal, 0.45f)));
    }
    // Optional tail behind the pivot, clipped to the canvas height; only the kind 5 turret passes
    // a tail length.
    if (tailLen > 0) c.FillRoundRect(cx - bodyR * 0.7f, cy, cx + bodyR * 0.7f, std::min(float(h), cy + tailLen), 2, Solid(Shade(metal, 0.7f)));
    c.FillEllipse(cx, cy, bodyR, bodyR, [&](float x, float y) {
        // d is the squared distance from a point offset up-left of centre by 0.4*bodyR, over
        // 2.5*bodyR squared. Brightness falls from 1.25 at that point to 0.65 where d reaches 1,
        // lighting the dome from the upper left.
        const float d = ((x - cx + bodyR * 0.4f) * (x - cx + bodyR * 0.4f) + (y - cy + bodyR * 0.4f) * (y - cy + bodyR * 0.4f)) / (bodyR * bodyR * 2.5f);
        return Shade(metal, 1.25f - std::min(d, 1.f) * 0.6f);
    });
    // Dark hatch slightly above the pivot.
    c.FillEllipse(cx, cy - bodyR * 0.25f, bodyR * 0.35f, bodyR * 0.3f, Solid(Shade(metal, 0.6f)));
    return c.ToSprite(Hex(0x101418), 0.55f);
}

}  // namespace

// 0 to 3 are warships, 4 to 6 land units, 7 the enemy bomber, 8 the helicopter, 9 the supply plane
// and 10 the friendly bomber. Any value above 10 gives the player ship; negative values reach
// Warship and become the cruiser.
Surface MakeCraft(int kind) {
    if (kind <= 3) return Warship(kind);
    if (kind <= 6) return LandUnit(kind);
    if (kind == 7) return Bomber(false);
    if (kind == 8) return Helicopter();
    if (kind == 9) return SupplyPlane();
    if (kind == 10) return Bomber(true);
    return PlayerShip();
}

// Arguments are (w, h, px, py, bodyR, barrelW, barrels, tailLen, metal). The pivots of kinds 0, 1
// and 2 appear again in MenuScene's Gun table, so the two must change together.
Surface MakeTurret(int kind) {
    const Col steel = Hex(0x8A949E), olive = Hex(0x7E7C48);
    switch (kind) {
    case 0: return Turret(16, 32, 8, 25, 6.5f, 3, 1, 0, steel);
    case 1: return Turret(26, 47, 12, 34, 10.5f, 3.5f, 2, 0, steel);
    case 2: return Turret(26, 35, 13, 22, 12.5f, 6, 1, 0, steel);
    case 3: return Turret(9, 22, 4, 17, 4, 2, 1, 0, olive);
    case 4: return Turret(11, 28, 5, 22, 5, 2.5f, 1, 0, olive);
    default: return Turret(20, 51, 10, 25, 8, 4, 1, 25, olive);
    }
}

}  // namespace bw::art
