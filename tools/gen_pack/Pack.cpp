/*
 * Builds the game's ordered sprite list and the application icon drawn from it. MakeSprites
 * appends each generator's output in sequence, with each count taken as the difference of two
 * kSprite constants, so the list stays in step with those indices. IconCanvas reads the player's
 * ship back from that list by kSpritePlayerShip, so the sprites must be made first. MakeIcon
 * flattens the icon over black, while MakeIconWithAlpha keeps its coverage as the top byte of each
 * pixel.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "Art.h"
#include "ShipsInternal.h"

namespace bw::art {

std::vector<Surface> MakeSprites(ArtFonts& fonts) {
    std::vector<Surface> s;
    s.reserve(kSpriteRecords);
    // The craft, then the player's ship.
    for (int k = kSpriteUnit; k <= kSpritePlayerShip; ++k) s.push_back(MakeCraft(k));
    // The land count is kSpriteTurret - kSpriteLand, and LandOutline holds only seven outlines, so
    // that difference must not exceed 7.
    for (int n = 0; n < kSpriteTurret - kSpriteLand; ++n) s.push_back(MakeLand(n));
    for (int k = 0; k < kSpriteHitEffect - kSpriteTurret; ++k) s.push_back(MakeTurret(k));
    for (int k = 0; k < kSpriteMuzzleFlash - kSpriteHitEffect; ++k) s.push_back(MakeEffectStrip(k));
    s.push_back(MakeMuzzleFlash());
    s.push_back(MakeBonusIcons(fonts.label));
    s.push_back(MakeHealthFill());
    s.push_back(MakeWeaponIcons());
    s.push_back(MakeLifeIcon());
    for (int k = 0; k < kSpriteSlots - kSpriteShell; ++k) s.push_back(MakeProjectile(k));
    return s;
}

namespace {

// The icon drawn on a size x size canvas, laid out on a 64-unit grid.
Canvas IconCanvas(const std::vector<Surface>& sprites, int size) {
    // k maps the 64-unit layout to pixels; a 32-pixel icon gets k = 0.5.
    const float k = size / 64.f;
    Canvas c(size, size);
    c.FillRoundRect(0, 0, 64 * k, 64 * k, 12 * k, VGrad(0, Hex(0x2A4E80), 64 * k, Hex(0x0C2038)));
    c.FillRoundRect(3 * k, 34 * k, 61 * k, 61 * k, 9 * k, VGrad(34 * k, Hex(0x1E5A8A), 61 * k, Hex(0x0E3458)));
    const Surface& ship = sprites[kSpritePlayerShip];
    // The gun ship, bow to the right, scaled to fit; 4 x 4 samples a pixel keep small sizes clean.
    const float scale = 58.f * k / 167;
    const int left = int(std::lround(3 * k)), top = int(std::lround(22 * k));
    constexpr int kSamples = 4;
    for (int y = 0; y < int(85 * scale); ++y)
        for (int x = 0; x < int(58 * k); ++x) {
            Col sum{};
            int n = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    // u counts back from 166, so the ship is mirrored left to right. Each of the
                    // 16 sub-samples per icon pixel maps to one ship pixel.
                    const int u = std::clamp(166 - int((x + (sx + .5f) / kSamples) / scale), 0, 166);
                    const int v = std::clamp(int((y + (sy + .5f) / kSamples) / scale), 0, ship.Height() - 1);
                    const uint32_t p = ship.At(u, v);
                    if (p == kMagentaPixel) continue;
                    sum.r += float((p >> 16) & 255), sum.g += float((p >> 8) & 255), sum.b += float(p & 255);
                    ++n;
                }
            // Key pixels are skipped, so colour is the mean of the opaque samples and alpha is
            // their share. For example, 12 of 16 opaque samples give alpha 0.75.
            if (n) c.Over(left + x, top + y, Col{sum.r / n, sum.g / n, sum.b / n}, float(n) / (kSamples * kSamples));
        }
    c.FillRect(8 * k, 8 * k, 56 * k, 11 * k, Solid(Hex(0xFF9900)));
    return c;
}

}  // namespace

// The fixed 64-pixel icon is flattened over black.
Surface MakeIcon(const std::vector<Surface>& sprites) { return IconCanvas(sprites, 64).ToOpaque(Hex(0x000000)); }

Surface MakeIconWithAlpha(const std::vector<Surface>& sprites, int size) {
    const Canvas c = IconCanvas(sprites, size);
    Surface s(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const Px& p = c.At(x, y);
            // The canvas pixel is packed as alpha, red, green, blue from the high byte down, each
            // rounded and clamped to 0..255.
            const auto byte = [](float v) { return uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
            s.At(x, y) = byte(p.a * 255) << 24 | byte(p.r) << 16 | byte(p.g) << 8 | byte(p.b);
        }
    return s;
}

}  // namespace bw::art
