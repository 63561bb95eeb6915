#include <string>

#include "Art.h"
#include "ShipsInternal.h"

namespace bw::art {

std::vector<Surface> MakeSprites(ArtFonts& fonts) {
    std::vector<Surface> s;
    s.reserve(kSpriteRecords);
    for (int k = 0; k <= 11; ++k) s.push_back(MakeCraft(k));          // 0-10 craft, 11 player
    for (int n = 0; n < 7; ++n) s.push_back(MakeLand(n));              // 12-18
    for (int k = 0; k < 6; ++k) s.push_back(MakeTurret(k));            // 19-24
    for (int k = 0; k < 6; ++k) s.push_back(MakeEffectStrip(k));       // 25-30
    s.push_back(MakeMuzzleFlash());                                    // 31
    s.push_back(MakeBonusIcons(fonts.label));                          // 32
    s.push_back(MakeHealthFill());                                     // 33
    s.push_back(MakeWeaponIcons());                                    // 34
    s.push_back(MakeLifeIcon());                                       // 35
    for (int k = 0; k < 4; ++k) s.push_back(MakeProjectile(k));        // 36-39
    return s;
}

Surface MakeIcon(const std::vector<Surface>& sprites) {
    Canvas c(64, 64);
    c.FillRoundRect(0, 0, 64, 64, 12, VGrad(0, Hex(0x2A4E80), 64, Hex(0x0C2038)));
    c.FillRoundRect(3, 34, 61, 61, 9, VGrad(34, Hex(0x1E5A8A), 61, Hex(0x0E3458)));
    const Surface& ship = sprites[11];
    // the gun ship, bow to the right, scaled to fit
    const float scale = 58.f / 167;
    for (int y = 0; y < int(85 * scale); ++y)
        for (int x = 0; x < 58; ++x) {
            const uint32_t p = ship.At(166 - int(x / scale), int(y / scale));
            if (p != kMagentaPixel) c.Over(3 + x, 22 + y, Col{float((p >> 16) & 255), float((p >> 8) & 255), float(p & 255)}, 1);
        }
    c.FillRect(8, 8, 56, 11, Solid(Hex(0xFF9900)));
    return c.ToOpaque(Hex(0x000000));
}

}  // namespace bw::art
