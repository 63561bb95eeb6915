/*
 * Moves, draws and resolves shells, hit effects and bonus crates. TPulya draws its shell rotated,
 * then flies it 20 pixels or burns a bomb's fuse. HitTest ends it on leaving the field, on hitting
 * a ship, or on a ripe bomb's burst. THit plays one 15-frame strip, and TBonus applies its reward
 * once the player's hull overlaps it or expires after 8000 ticks.
 */
#include "game/Pulya.h"

#include <algorithm>
#include <cmath>

#include "draw/Rotate.h"
#include "draw/Surface.h"
#include "game/AppContext.h"
#include "game/Game.h"
#include "game/Gunner.h"
#include "resources/OtherFunc.h"
#include "resources/SoundSystem.h"

namespace bw {

// Indexed by shell kind; each row gives damage, picture size, pivot and the effect shown on a hit.
const ShellKindInfo kShellKinds[4] = {
    {2, 7, 14, {3, 8}, 1},    // light shell
    {5, 7, 14, {3, 8}, 1},    // medium shell
    {15, 7, 27, {3, 14}, 5},  // heavy shell
    {20, 6, 24, {3, 12}, 4},  // bomb
};

bool TPulya::HitTest(TGame& game, const TGunner& turret) {
    // Leaving the field ends the shell at once, without an effect.
    if (Y < 72.0f || Y > 598.0f || X < -5.0f || X > 802.0f) return false;
    const ShellKindInfo& info = kShellKinds[Kind];
    // Rounded half to even: 10.5 becomes 10, 11.5 becomes 12.
    const int16_t rx = int16_t(RoundHalfEven(double(X)));
    const int16_t ry = int16_t(RoundHalfEven(double(Y)));
    if (turret.IsFriendly()) {
        // Searches slots up to MaxEnemySlot, never past the engine's slot count; kinds 9 and up
        // are passed over.
        for (int k = 0; k <= game.MaxEnemySlot && k < TEnemyEngine::kShipSlots; ++k) {
            auto& unit = game.Fleet.Ships[k];
            if (!unit || unit->Kind >= 9 || !PointInRect(unit->GetRect(), rx, ry)) continue;
            // With the effect table full the shell flies on.
            if (!game.AddEffect(info.HitEffect, unit->X, unit->Y)) continue;
            unit->HitPoints -= info.Damage;
            return false;
        }
    } else if (PointInRect(game.Ship.GetRect(), rx, ry)) {
        if (game.AddEffect(info.HitEffect, rx, ry)) {
            game.Damage(info.Damage);
            return false;
        }
    }
    // Only kind 3 burns a fuse, 0.1 per step, so it bursts after about ten steps.
    if (Fuse > 1.0f) {
        const int16_t ex = int16_t(rx - 24), ey = int16_t(ry - 64);
        // Without a free effect slot the bomb stays alive and tries again next frame.
        if (game.FreeEffectSlot() >= 0) {
            // The burst goes 24 left of and 64 above the bomb: effect 3 where that point is land,
            // 2 on water.
            game.AddEffect(game.IsLand(ex, ey) ? 3 : 2, ex, ey);
            return false;
        }
    }
    return true;
}

void TPulya::StepAndDraw(TGame& game, Surface& surface) {
    const ShellKindInfo& info = kShellKinds[Kind];
    if (Surface* picture = game.Sprite(36 + Kind)) {
        // The fuse is added to the angle, so a burning bomb turns while other shells keep their
        // angle.
        game.Rotations().DrawRotated(*picture, surface, info.Pivot, (long double)Angle + Fuse, info.Width,
                                     info.Height, uint16_t(RoundHalfEven(double(X))),
                                     uint16_t(RoundHalfEven(double(Y))));
    }
    if (Kind == 3) {
        Fuse = Fuse + 0.1f;
    } else {
        // Flight is 20 pixels along Angle plus a right angle: Angle 0 goes straight down.
        const long double a = (long double)Angle + kHalfPi;
        X = float(X + 20.0L * cosl(a));
        Y = float(Y + 20.0L * sinl(a));
    }
}

bool THit::StepAndDraw(TGame& game, Surface& surface) {
    // Taken before the frame advances, so this draw shows the previous frame.
    const TRect src{64 * Frame, 0, 64 * Frame + 64, 64};
    Now = game.Ticks();
    if (Now - LastFrame > 30) {
        Frame = uint8_t(Frame + 1);
        LastFrame = game.Ticks();
    }
    // Frames 0 to 14 are shown; frame 15 ends the effect undrawn.
    if (Frame >= 15) return false;
    if (Surface* picture = game.Sprite(25 + Kind)) ClippedBlit(*picture, surface, src, X, Y);
    return true;
}

TBonus::TBonus(TGame& game, uint8_t slot, int16_t x) : Slot(slot), X(x) {
    game.Reseed();
    // Reseeding comes first, so the kind depends on the fresh seed.
    Kind = uint8_t(game.Random(8));
    Born = game.Ticks();
}

bool TBonus::StepAndDraw(TGame& game, Surface& surface) {
    if (Surface* icons = game.Sprite(32)) {
        const TRect src{40 * Kind, 0, 40 * Kind + kWidth, kHeight};
        ClippedBlit(*icons, surface, src, X, kTop);
    }
    const TRect ship = game.Ship.GetRect();
    // Strict comparisons: a crate merely touching the hull's edge is not picked up.
    const bool touches = std::max<int32_t>(X, ship.Left) < std::min<int32_t>(X + kWidth, ship.Right) &&
                         std::max<int32_t>(kTop, ship.Top) < std::min<int32_t>(kTop + kHeight, ship.Bottom);
    if (touches) {
        game.Context().Sound.Play(sndBonus);
        switch (Kind) {
            // Kinds 0 to 3 add ten rounds to weapons 3, 1, 4 and 2 in turn.
            case 0: game.AddAmmo(3, 10); break;
            case 1: game.AddAmmo(1, 10); break;
            case 2: game.AddAmmo(4, 10); break;
            case 3: game.AddAmmo(2, 10); break;
            case 4: {
                const int32_t h = game.Health + 50;
                // Repair adds 50 and caps at 100; a negative sum also becomes 100.
                game.Health = int8_t(h > 100 || h < 0 ? 100 : h);
                break;
            }
            case 5:
                game.Fleet.Active = 0;
                game.FreezeStart = game.Ticks();
                break;
            case 6: game.Score += 100; break;
            case 7: game.Fleet.CallSupport(X); break;
            default: break;
        }
        return false;
    }
    // An untouched crate lives 8000 ticks.
    return game.Ticks() - Born <= 8000;
}

}  // namespace bw
