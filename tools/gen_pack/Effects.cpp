// Hit and explosion strips, the muzzle flash, projectiles and the small icons of the HUD.
#include <algorithm>
#include <cmath>
#include <string>

#include "Art.h"
#include "ShipsInternal.h"
#include "draw/ShadowText.h"

namespace bw::art {

namespace {

// Each effect strip holds 15 frames, each a 64 x 64 cell.
constexpr int kFrames = 15, kCell = 64;

// Spreads t over four segments between five stops: t is scaled to 0..4 and the index capped at 3,
// so t = 1 lands exactly on the last stop, and t = 0.6 gives 2.4, blending stops 2 and 3 by 0.4.
Col Fire(float t) {  // 0 white-hot .. 1 dark red
    const Col stops[] = {Hex(0xFFFFE0), Hex(0xFFE060), Hex(0xFF9A20), Hex(0xD84A10), Hex(0x6A1C0C)};
    t = std::clamp(t, 0.f, 1.f) * 4;
    const int i = std::min(3, int(t));
    return Mix(stops[i], stops[i + 1], t - i);
}

// A lumpy ball: radius varies with angle through noise.
std::vector<Pt> Blob(float cx, float cy, float r, uint32_t seed, float lump) {
    // Traces 40 points around the centre; the angles 0 and 2π sample the same noise spot, so the
    // outline closes without a step, and the seed picks the shape.
    std::vector<Pt> pts;
    for (int i = 0; i < 40; ++i) {
        const float a = 6.2831853f * i / 40;
        const float k = 1 + lump * (Noise(std::cos(a) * 2 + 5, std::sin(a) * 2 + 5, seed) - 0.5f) * 2;
        pts.push_back({cx + r * k * std::cos(a), cy + r * k * std::sin(a)});
    }
    return pts;
}

// Uses a fixed seed, so every frame draws the same sparks at the same angles and speeds and they
// move outward as t grows.
void Sparks(Canvas& c, float cx, float cy, float t, int count, float reach, uint32_t seed, float width) {
    Rng rng(seed);
    for (int i = 0; i < count; ++i) {
        const float a = rng.Range(0, 6.2831853f), sp = rng.Range(0.5f, 1.f);
        // The head leads the tail by 0.25 of t, capped at 1, so the streaks shorten and reach zero
        // length on the last frame.
        const float d0 = reach * sp * t, d1 = reach * sp * std::min(1.f, t + 0.25f);
        const Col col = Fire(t * 0.8f + rng.Range(0, 0.2f));
        c.Line(cx + d0 * std::cos(a), cy + d0 * std::sin(a), cx + d1 * std::cos(a), cy + d1 * std::sin(a), width * (1 - t * 0.6f), col);
    }
}

// t runs from 0 on frame 0 to 1 on frame 14; kinds 0 to 4 have their own cases and any other kind
// draws the heavy hit.
Canvas EffectFrame(int kind, int f) {
    Canvas c(kCell, kCell);
    const float t = f / float(kFrames - 1);
    const float cx = 32, cy = 32;
    switch (kind) {
    case 0: {  // smoke puff
        const float r = 6 + 16 * t;
        // The puff grows from radius 6 to 22, rises 8 pixels and fades to 0.2 opacity; the seed
        // changes each frame so the outline churns.
        c.FillPoly(Blob(cx, cy - 8 * t, r, 3 + f, 0.3f), Solid(Mix(Hex(0xA8A8A8), Hex(0x505050), t)), 1 - t * 0.8f);
        break;
    }
    case 1: {  // hit sparks
        // The flash shrinks to nothing by t = 0.4, six frames in.
        const float flash = std::max(0.f, 1 - t * 2.5f);
        if (flash > 0) c.FillPoly(Blob(cx, cy, 4 + 10 * flash, 7, 0.4f), Solid(Fire(0.15f)), flash);
        Sparks(c, cx, cy, t, 14, 28, 31, 2.2f);
        if (t > 0.3f) c.FillPoly(Blob(cx + 2, cy - 6 * t, 3 + 8 * t, 9 + f, 0.35f), Solid(Hex(0x606060)), (1 - t) * 0.8f);
        break;
    }
    case 2: {  // water splash: a white column that rises and falls, with a ring
        // Height follows half a sine wave that ends at t ≈ 0.77, peaking at 40 pixels near t ≈
        // 0.38 and staying at 0 afterwards.
        const float h = 40 * std::sin(std::min(1.f, t * 1.3f) * 3.14159f);
        const float wdt = 5 + 8 * t;
        // The fixed seed keeps each droplet on the same path from frame to frame.
        Rng rng(41);
        c.FillEllipse(cx, 52, 8 + 20 * t, 3 + 4 * t, Solid(Hex(0xCFE6F2)), 1 - t);
        c.FillPoly({{cx - wdt, 54}, {cx - wdt * 0.4f, 54 - h}, {cx + wdt * 0.4f, 54 - h}, {cx + wdt, 54}},
                   VGrad(54 - h, Hex(0xFFFFFF), 54, Hex(0x8CC4E0)), 1 - t * 0.7f);
        for (int i = 0; i < 16; ++i) {
            const float a = rng.Range(-1.2f, 1.2f), v = rng.Range(16, 34);
            // Each droplet flies out along its angle a, climbing with v * t * 2.4 and pulled back
            // by 36 * t², so it arcs up and falls.
            const float x = cx + std::sin(a) * v * t * 1.2f, y = 54 - (v * t * 2.4f - 36 * t * t) * std::cos(a);
            c.FillEllipse(x, y, 2, 2, Solid(Hex(0xE8F4FA)), 1 - t * 0.6f);
        }
        break;
    }
    case 3: {  // land burst: dirt plume and clods
        // The dust thins out to nothing by the last frame, so the cloud fades instead of vanishing.
        const float r = 5 + 16 * std::sqrt(t);
        const float thin = 1 - t * t;
        // The brief fiery core shows only while t is below 0.35, which is frames 0 to 4.
        if (t < 0.35f) c.FillPoly(Blob(cx, 44, 6 + 14 * t, 5, 0.4f), Solid(Fire(0.2f + t)), 1.f);
        // The seed changes every third frame, so the plume reshapes slowly rather than flickering.
        c.FillPoly(Blob(cx, 46 - 14 * t, r, 11 + f / 3, 0.35f), Solid(Mix(Hex(0x8A6A40), Hex(0x5A4A38), t)), thin);
        Rng rng(51);
        for (int i = 0; i < 12; ++i) {
            const float a = rng.Range(-1.4f, 1.4f), v = rng.Range(18, 30);
            const float x = cx + std::sin(a) * v * t * 0.9f, y = 46 - (v * t * 2.2f - 34 * t * t) * std::cos(a);
            c.FillRect(x - 1.5f, y - 1.5f, x + 1.5f, y + 1.5f, Solid(Hex(0x3C2C1C)), thin);
        }
        break;
    }
    case 4: {  // explosion: fireball, then rolling smoke
        // grow reaches 1 at t ≈ 0.45, after which the fireball radius stays at 28.
        const float grow = std::min(1.f, t * 2.2f);
        const float r = 8 + 20 * grow;
        // The smoke grows to a lumpy 29 pixels at most, inside the cell, and is gone by the last frame.
        const float smoke = std::min(r * (0.7f + 0.2f * t), 29.f / 1.3f);
        // The smoke starts after t = 0.25 and is drawn first, so the fireball paints over it; its
        // alpha stays at 1 until t = 0.375 and falls to 0 on the last frame.
        if (t > 0.25f) c.FillPoly(Blob(cx, cy - 2 * t, smoke, 17 + f / 2, 0.3f), Solid(Mix(Hex(0x5A5048), Hex(0x2A2624), t)), std::min(1.f, (1 - t) * 1.6f));
        // heat reaches 0 at t ≈ 0.77, so the fireball is gone for the last four frames.
        const float heat = std::max(0.f, 1 - t * 1.3f);
        if (heat > 0) {
            // An outer ball and then a smaller, whiter core on top; both move towards the darker
            // end of Fire as heat drops.
            c.FillPoly(Blob(cx, cy, r * (0.55f + 0.45f * heat), 23 + f, 0.35f), Solid(Fire(0.55f + (1 - heat) * 0.4f)), 1.f);
            c.FillPoly(Blob(cx, cy, r * 0.55f * heat, 29 + f, 0.4f), Solid(Fire(0.15f + (1 - heat) * 0.4f)), 1.f);
        }
        Sparks(c, cx, cy, t, 10, 30, 61, 2.5f);
        break;
    }
    default: {  // heavy hit: white flash, ring of fire, big sparks
        // The white flash lasts until t ≈ 0.56.
        const float flash = std::max(0.f, 1 - t * 1.8f);
        // A fixed seed keeps the ring's shape as it grows with sqrt(t), fast at first.
        c.FillPoly(Blob(cx, cy, 6 + 22 * std::sqrt(t), 71, 0.35f), Solid(Fire(0.45f + 0.5f * t)), std::min(1.f, (1 - t) * 1.6f));
        if (flash > 0) c.FillPoly(Blob(cx, cy, 4 + 16 * flash, 73, 0.3f), Solid(Fire(0.05f)), 1.f);
        Sparks(c, cx, cy, t, 18, 32, 77, 3.f);
        break;
    }
    }
    return c;
}

}  // namespace

// Lays the frames left to right, frame f at x = f * 64, into a 960 x 64 strip.
Surface MakeEffectStrip(int kind) {
    Canvas strip(kCell * kFrames, kCell);
    for (int f = 0; f < kFrames; ++f) {
        Canvas c = EffectFrame(kind, f);
        // Whatever reaches the rim fades out over the last pixels, so no frame is cut square.
        constexpr float kRim = 4;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) {
                // d is the distance to the nearest edge: an edge pixel loses all its alpha, d = 2
                // keeps half, and d of 4 or more is untouched.
                const int d = std::min(std::min(x, kCell - 1 - x), std::min(y, kCell - 1 - y));
                c.At(x, y).a *= std::clamp(d / kRim, 0.f, 1.f);
            }
        strip.Draw(c, f * kCell, 0);
    }
    return strip.ToSprite(Hex(0x2A1408), 0.25f, true);
}

// Ten frames of a flame tongue pointing up from the centre (the game turns it with the barrel).
Surface MakeMuzzleFlash() {
    // Ten frames whose length and width vary through sin(f * 1.3), f % 3 and f % 2, so they differ
    // without a random source: frame 0 is 20 long, and frame 1 is about 26.8.
    Canvas strip(kCell * 10, kCell);
    for (int f = 0; f < 10; ++f) {
        Canvas c(kCell, kCell);
        const float len = 20 + 10 * std::sin(f * 1.3f) * 0.5f + f % 3 * 2.f;
        const float wdt = 7 + (f % 2) * 2.f;
        const float base = 40;
        // The outer tongue reaches 6 pixels past len; the brighter core and the two mirrored side
        // jets below are drawn on top of it.
        c.FillPoly({{32, base - len - 6}, {32 + wdt, base - len * 0.45f}, {32 + wdt * 0.5f, base}, {32 - wdt * 0.5f, base}, {32 - wdt, base - len * 0.45f}},
                   VGrad(base - len, Hex(0xFF8A20), base, Hex(0xFFE070)));
        c.FillPoly({{32, base - len * 0.7f}, {32 + wdt * 0.45f, base - len * 0.35f}, {32, base - 2}, {32 - wdt * 0.45f, base - len * 0.35f}},
                   Solid(Hex(0xFFFDE0)));
        for (float s : {-1.f, 1.f}) c.FillPoly({{32, base - 4}, {32 + s * (12 + f % 3 * 2.f), base - 10 - f % 4}, {32 + s * 4, base - 12}}, Solid(Hex(0xFFB040)));
        strip.Draw(c, f * kCell, 0);
    }
    return strip.ToSprite(Hex(0xC04010), 0.3f);
}

namespace {

// A shell standing on its base, nose up.
void Shell(Canvas& c, float cx, float bottom, float h, float w, Col tip) {
    // The body runs from the base up to the neck at 55% of h; the nose rises from the neck to the
    // tip at bottom - h.
    const float neck = bottom - h * 0.55f;
    c.FillRect(cx - w / 2, neck, cx + w / 2, bottom, HGrad(cx - w / 2, Hex(0xF0D080), cx + w / 2, Hex(0x8A6420)));
    c.FillRect(cx - w / 2 - 0.5f, bottom - 2, cx + w / 2 + 0.5f, bottom, Solid(Hex(0x6A4A18)));
    c.FillPoly({{cx - w / 2, neck}, {cx + w / 2, neck}, {cx + w * 0.3f, bottom - h * 0.85f}, {cx, bottom - h}, {cx - w * 0.3f, bottom - h * 0.85f}},
               HGrad(cx - w / 2, Shade(tip, 1.3f), cx + w / 2, Shade(tip, 0.6f)));
    c.FillRect(cx - w / 2, neck, cx + w / 2, neck + 1.5f, Solid(Shade(tip, 0.5f)));
}

// Grey, blue and red tips mark light, medium and heavy shells.
const Col kLightTip = Hex(0x9AA4AE), kMediumTip = Hex(0x3C78C8), kHeavyTip = Hex(0xD03A2A);

// Ammunition pictures shared by the weapon icons and the ammunition bonuses.
void WeaponPicture(Canvas& c, int weapon, float x0, float bottom, float scale) {
    // Weapon 0 is three small shells with the middle one raised 4 pixels; any weapon from 4 upward
    // draws the default group of three heavy shells.
    switch (weapon) {
    case 0:
        for (int i = 0; i < 3; ++i) Shell(c, x0 + 7 + i * 8 * scale, bottom - (i == 1 ? 4 : 0), 22 * scale, 5 * scale, kLightTip);
        break;
    case 1: Shell(c, x0 + 15 * scale, bottom, 34 * scale, 9 * scale, kMediumTip); break;
    case 2:
        Shell(c, x0 + 9 * scale, bottom, 32 * scale, 8 * scale, kMediumTip);
        Shell(c, x0 + 21 * scale, bottom, 32 * scale, 8 * scale, kMediumTip);
        break;
    case 3: Shell(c, x0 + 15 * scale, bottom, 42 * scale, 13 * scale, kHeavyTip); break;
    default:
        Shell(c, x0 + 6 * scale, bottom, 30 * scale, 8 * scale, kHeavyTip);
        Shell(c, x0 + 24 * scale, bottom, 30 * scale, 8 * scale, kHeavyTip);
        Shell(c, x0 + 15 * scale, bottom, 40 * scale, 10 * scale, kHeavyTip);
        break;
    }
}

}  // namespace

// Five pictures, each 35 pixels wide, side by side.
Surface MakeWeaponIcons() {
    Canvas c(175, 51);
    for (int w = 0; w < 5; ++w) WeaponPicture(c, w, 35.f * w, 48, 1.f);
    return c.ToSprite(Hex(0x1A1008), 0.5f);
}

// Eight 40-pixel badges in a row; badges 0 to 3 carry ammunition pictures and 4 to 7 the other
// bonuses.
Surface MakeBonusIcons(FontEngine& fonts) {
    Canvas c(320, 38);
    // bonus kind -> weapon whose ammunition it brings
    const int ammoWeapon[4] = {3, 1, 4, 2};
    const Col rims[8] = {Hex(0xE0A020), Hex(0xE0A020), Hex(0xE0A020), Hex(0xE0A020),
                         Hex(0xD83030), Hex(0x40B8E8), Hex(0xF0D040), Hex(0x40A050)};
    for (int k = 0; k < 8; ++k) {
        const float x0 = 40.f * k;
        // floating crate badge: rounded plate with a coloured rim
        c.FillRoundRect(x0 + 1, 1, x0 + 39, 37, 7, Solid(Shade(rims[k], 0.45f)));
        c.FillRoundRect(x0 + 3, 3, x0 + 37, 35, 6, VGrad(3, Shade(rims[k], 1.25f), 35, rims[k]));
        c.FillRoundRect(x0 + 6, 6, x0 + 34, 32, 4, VGrad(6, Hex(0xF4F2E8), 32, Hex(0xC8C4B4)));
        if (k < 4) {
            // The picture is drawn full size on a 35 x 51 canvas and then reduced to 18 x 26 by
            // averaging 2 x 2 blocks.
            Canvas pic(35, 51);
            WeaponPicture(pic, ammoWeapon[k], 0, 48, 1.f);
            // shrink 35x51 into the badge (about 0.52)
            for (int y = 0; y < 26; ++y)
                for (int x = 0; x < 18; ++x) {
                    float r = 0, g = 0, b = 0, a = 0;
                    for (int sy = 0; sy < 2; ++sy)
                        for (int sx = 0; sx < 2; ++sx) {
                            const int px = x * 2 + sx, py = y * 2 + sy;
                            // Samples past the picture's edge are skipped, and they count as
                            // transparent because alpha is divided by 4 below.
                            if (px >= pic.W || py >= pic.H) continue;
                            const Px& p = pic.At(px, py);
                            r += p.r * p.a, g += p.g * p.a, b += p.b * p.a, a += p.a;
                        }
                    // Colour is alpha-weighted so transparent pixels add no tint; the x offset 11
                    // centres the 18-pixel picture in the 40-pixel badge.
                    if (a > 0) c.Over(int(x0) + 11 + x, 6 + y, Col{r / a, g / a, b / a}, a / 4);
                }
        } else if (k == 4) {  // repair: red cross and wrench
            c.FillRect(x0 + 16, 9, x0 + 24, 29, Solid(Hex(0xD02828)));
            c.FillRect(x0 + 10, 15, x0 + 30, 23, Solid(Hex(0xD02828)));
            c.Line(x0 + 11, 29, x0 + 28, 11, 2.5f, Hex(0x505860));
            c.Ring(x0 + 28.5f, 10.5f, 3, 2, Hex(0x505860));
        } else if (k == 5) {  // freeze: snowflake
            for (int i = 0; i < 3; ++i) {
                const float a = i * 1.0472f;
                const float dx = std::cos(a) * 11, dy = std::sin(a) * 11;
                c.Line(x0 + 20 - dx, 19 - dy, x0 + 20 + dx, 19 + dy, 2.4f, Hex(0x1878B8));
                for (float s : {-1.f, 1.f}) {
                    const float ex = x0 + 20 + s * dx * 0.65f, ey = 19 + s * dy * 0.65f;
                    c.Line(ex, ey, ex + std::cos(a + s * 2.4f) * 4, ey + std::sin(a + s * 2.4f) * 4, 1.6f, Hex(0x1878B8));
                    c.Line(ex, ey, ex + std::cos(a - s * 2.4f) * 4, ey + std::sin(a - s * 2.4f) * 4, 1.6f, Hex(0x1878B8));
                }
            }
        } else if (k == 6) {  // points
            std::vector<Pt> star;
            for (int i = 0; i < 10; ++i) {
                // Ten points starting straight up and 0.6283 rad (36°) apart, alternating radius
                // 12 and 5, make a five-pointed star.
                const float a = -1.5708f + i * 0.6283f, r = i % 2 ? 5.f : 12.f;
                star.push_back({x0 + 20 + r * std::cos(a), 16 + r * std::sin(a)});
            }
            c.FillPoly(star, VGrad(4, Hex(0xFFE870), 28, Hex(0xE09010)));
            Canvas m = TextMask(fonts, "100", 13, 6, 800);
            // The white pass is drawn first, one pixel up and left, and the red text goes on top
            // of it.
            c.FillMask(Dilate(m, 1), int(x0) + 10 - 1, 21 - 1, Solid(Hex(0xFFFFFF)));
            c.FillMask(m, int(x0) + 10, 21, Solid(Hex(0xA02010)));
        } else {  // air support: a friendly bomber
            const float cx = x0 + 20;
            c.FillPoly({{cx - 1.5f, 8}, {cx + 1.5f, 8}, {cx + 2.5f, 31}, {cx - 2.5f, 31}}, Solid(Hex(0x3A4C64)));
            c.FillPoly({{cx - 14, 18}, {cx + 14, 18}, {cx + 13, 22}, {cx - 13, 22}}, Solid(Hex(0x3A4C64)));
            c.FillPoly({{cx - 6, 28}, {cx + 6, 28}, {cx + 5, 31}, {cx - 5, 31}}, Solid(Hex(0x3A4C64)));
            c.FillEllipse(cx - 7, 17, 2, 3, Solid(Hex(0x3A4C64)));
            c.FillEllipse(cx + 7, 17, 2, 3, Solid(Hex(0x3A4C64)));
            c.FillEllipse(cx, 10, 1.5f, 2, Solid(Hex(0x90C0E0)));
        }
    }
    return c.ToSprite(Hex(0x181410), 0.5f);
}

Surface MakeHealthFill() {
    Canvas c(123, 17);
    c.FillRect(0, 0, 123, 17, [](float x, float y) {
        const float t = x / 123;
        Col base = t < 0.5f ? Mix(Hex(0xD82020), Hex(0xF0C020), t * 2) : Mix(Hex(0xF0C020), Hex(0x30C040), (t - 0.5f) * 2);
        const float gloss = y < 6 ? 1.35f - y * 0.04f : 1.f - (y - 6) * 0.035f;
        return Shade(base, gloss);
    });
    // Thin lines every 10 pixels at 18% black mark the scale.
    for (int x = 10; x < 123; x += 10) c.FillRect(float(x), 0, x + 1.f, 17, Solid(Hex(0x000000)), 0.18f);
    return c.ToOpaque();
}

// A white ring with four red bands centred at 45°, 135°, 225° and 315°, each spanning 0.66 rad.
Surface MakeLifeIcon() {  // a lifebuoy
    Canvas c(20, 20);
    c.Ring(10, 10, 7, 5.5f, Hex(0xF4F4F4));
    for (int q = 0; q < 4; ++q) {
        const float a = 0.7854f + q * 1.5708f;
        std::vector<Pt> seg;
        for (int i = 0; i <= 6; ++i) {
            const float b = a - 0.33f + 0.66f * i / 6;
            seg.push_back({10 + 9.75f * std::cos(b), 10 + 9.75f * std::sin(b)});
        }
        // The inner arc is walked backwards so the outer and inner points form one closed band.
        for (int i = 6; i >= 0; --i) {
            const float b = a - 0.33f + 0.66f * i / 6;
            seg.push_back({10 + 4.25f * std::cos(b), 10 + 4.25f * std::sin(b)});
        }
        c.FillPoly(seg, Solid(Hex(0xE03020)));
    }
    return c.ToSprite(Hex(0x301010), 0.5f);
}

// Nose up, tail down: the game turns it half a turn so that at angle 0 it flies down.
Surface MakeProjectile(int kind) {
    // Kind 3 is a 6 x 24 bomb; every other kind is a 7-wide tracer, 27 tall with a longer head for
    // kind 2 and 14 tall otherwise.
    if (kind == 3) {  // bomb with tail fins
        Canvas c(6, 24);
        c.FillEllipse(3, 8, 2.9f, 7.5f, HGrad(0, Hex(0x7A8070), 6, Hex(0x2A2C24)));
        c.FillRect(2.2f, 14, 3.8f, 20, Solid(Hex(0x3A3C34)));
        c.FillPoly({{0, 24}, {6, 24}, {4.5f, 18}, {1.5f, 18}}, Solid(Hex(0x4A4C40)));
        c.FillRect(0.5f, 7, 5.5f, 8.2f, Solid(Hex(0xD0B030)));
        return c.ToSprite(Hex(0x101010), 0.3f);
    }
    const int h = kind == 2 ? 27 : 14;
    Canvas c(7, h);
    const Col core = kind == 0 ? Hex(0xFFF4A0) : kind == 1 ? Hex(0xFFD070) : Hex(0xFFB060);
    const Col glow = kind == 0 ? Hex(0xF0C030) : kind == 1 ? Hex(0xF08020) : Hex(0xE04818);
    const float head = kind == 2 ? 10 : 6;
    // The nose point sits at y = 0, the top of the picture, matching the nose-up layout the game
    // turns.
    c.FillPoly({{3.5f, 0}, {6.5f, head * 0.5f}, {5.5f, float(h)}, {1.5f, float(h)}, {0.5f, head * 0.5f}}, VGrad(0, core, float(h), glow));
    c.FillEllipse(3.5f, head * 0.55f, 2.2f, head * 0.45f, Solid(Hex(0xFFFFF0)));
    return c.ToSprite(Shade(glow, 0.6f), 0.35f);
}

}  // namespace bw::art
