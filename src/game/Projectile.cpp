/*
 * Moves, draws and resolves shells, hit effects and bonus crates. A projectile is drawn rotated
 * and then advanced 20 pixels, or, for a bomb, has its fuse burned. HitTest decides whether it
 * keeps flying, by hitting an enemy ship or the player's ship or by bursting a ripe bomb. Hit
 * effects play one 15-frame strip, and bonus crates apply their reward when the player's hull
 * overlaps them.
 */
#include "game/Projectile.h"

#include <algorithm>
#include <cmath>

#include "draw/PackSlots.h"
#include "draw/Rotate.h"
#include "draw/Surface.h"
#include "game/Game.h"
#include "game/Turret.h"
#include "draw/Shapes.h"
#include "resources/SoundSystem.h"

namespace bw {

// Indexed by projectile kind; Effect is the effect shown where a shell of that kind hits.
const ProjectileKindInfo kProjectileKinds[4] = {
    {.Damage = 2, .Width = 7, .Height = 14, .Pivot = {3, 8}, .Effect = ekSparks},        // pkLight
    {.Damage = 5, .Width = 7, .Height = 14, .Pivot = {3, 8}, .Effect = ekSparks},        // pkMedium
    {.Damage = 15, .Width = 7, .Height = 27, .Pivot = {3, 14}, .Effect = ekHeavyHit},    // pkHeavy
    {.Damage = 20, .Width = 6, .Height = 24, .Pivot = {3, 12}, .Effect = ekExplosion},   // pkBomb
};

bool Projectile::HitTest(Game& game, const Turret& turret) {
    // Leaving the field ends the projectile at once, without an effect.
    if (Y < 72.0f || Y > 598.0f || X < -5.0f || X > 802.0f) return false;
    const ProjectileKindInfo& info = kProjectileKinds[Kind];
    // Positions are rounded half to even, so 10.5 becomes 10 and 11.5 becomes 12.
    const int16_t rx = int16_t(RoundHalfEven(double(X)));
    const int16_t ry = int16_t(RoundHalfEven(double(Y)));
    if (turret.IsFriendly()) {
        // Only slots up to MaxEnemySlot are searched, and never past the fleet's slot count; the
        // first hostile ship whose rectangle holds the point takes the hit.
        for (int k = 0; k <= game.MaxEnemySlot && k < EnemyFleet::kShipSlots; ++k) {
            auto& unit = game.Fleet.Ships[k];
            if (!unit || !IsHostile(unit->Kind) || !PointInRect(unit->GetRect(), rx, ry)) continue;
            // With the effect table full the shell flies on.
            if (!game.AddEffect(info.Effect, unit->X, unit->Y)) continue;
            unit->HitPoints -= info.Damage;
            return false;
        }
    } else if (PointInRect(game.Ship.GetRect(), rx, ry)) {
        if (game.AddEffect(info.Effect, rx, ry)) {
            game.Damage(info.Damage);
            return false;
        }
    }
    // Only bombs burn a fuse, 0.1 per step, so a bomb bursts after about ten steps.
    if (Fuse > 1.0f) {
        const int16_t ex = int16_t(rx - 24), ey = int16_t(ry - 64);
        // A bomb that finds no free effect slot stays alive and tries again next frame.
        if (game.FreeEffectSlot() >= 0) {
            // The burst effect is placed 24 left of and 64 above the bomb; that same point chooses
            // land burst or splash.
            game.AddEffect(game.IsLand(ex, ey) ? ekLandBurst : ekSplash, ex, ey);
            return false;
        }
    }
    return true;
}

void Projectile::StepAndDraw(Game& game, Surface& surface) {
    const ProjectileKindInfo& info = kProjectileKinds[Kind];
    if (Surface* picture = game.Sprite(kSpriteShell + Kind)) {
        // Adding Fuse to the angle makes a bomb spin as its fuse burns, while other shells keep a
        // fixed angle.
        game.Rotations().DrawRotated(*picture, surface, info.Pivot, static_cast<long double>(Angle) + Fuse, info.Width,
                                     info.Height, uint16_t(RoundHalfEven(double(X))),
                                     uint16_t(RoundHalfEven(double(Y))));
    }
    if (Kind == pkBomb) {
        Fuse = Fuse + 0.1f;
    } else {
        // Shells move 20 pixels along Angle plus a right angle: Angle 0 moves straight down by 20,
        // Angle pi straight up.
        const long double a = static_cast<long double>(Angle) + kHalfPi;
        X = float(X + 20.0L * cosl(a));
        Y = float(Y + 20.0L * sinl(a));
    }
}

bool HitEffect::StepAndDraw(Game& game, Surface& surface) {
    // The source rectangle is taken before the frame advances, so the frame just drawn is the
    // previous one.
    const Rect src{64 * Frame, 0, 64 * Frame + 64, 64};
    Now = game.Ticks();
    if (Now - LastFrame > 30) {
        Frame = uint8_t(Frame + 1);
        LastFrame = game.Ticks();
    }
    // Frames 0 to 14 are shown; reaching 15 ends the effect without drawing.
    if (Frame >= 15) return false;
    if (Surface* picture = game.Sprite(kSpriteHitEffect + Kind)) ClippedBlit(*picture, surface, src, X, Y);
    return true;
}

Bonus::Bonus(Game& game, uint8_t slot, int16_t x) : Slot(slot), X(x) {
    game.Reseed();
    // The kind also picks the icon: kind k is the 40-pixel cell starting at x = 40 * k.
    Kind = uint8_t(game.Random(kBonusKinds));
    Born = game.Ticks();
}

bool Bonus::StepAndDraw(Game& game, Surface& surface) {
    if (Surface* icons = game.Sprite(kSpriteBonusIcons)) {
        const Rect src{40 * Kind, 0, 40 * Kind + kWidth, kHeight};
        ClippedBlit(*icons, surface, src, X, kTop);
    }
    const Rect ship = game.Ship.GetRect();
    // The comparisons are strict, so a crate that only touches the hull's edge is not picked up.
    const bool touches = std::max<int32_t>(X, ship.Left) < std::min<int32_t>(X + kWidth, ship.Right) &&
                         std::max<int32_t>(kTop, ship.Top) < std::min<int32_t>(kTop + kHeight, ship.Bottom);
    if (touches) {
        game.Services().Sound.Play(sndBonus);
        switch (Kind) {
            case bkHeavyShells: game.AddAmmo(wpHeavy, 10); break;
            case bkMediumShells: game.AddAmmo(wpMedium, 10); break;
            case bkFanShells: game.AddAmmo(wpHeavyFan, 10); break;
            case bkTwinShells: game.AddAmmo(wpTwinMedium, 10); break;
            case bkRepair: {
                const int32_t h = game.Health + 50;
                // Repair adds 50 and caps at 100; a sum below zero also becomes 100.
                game.Health = int8_t(h > 100 || h < 0 ? 100 : h);
                break;
            }
            case bkFreeze:
                // Freeze halts the fleet and records when it started.
                game.Fleet.Active = 0;
                game.FreezeStart = game.Ticks();
                break;
            case bkPoints: game.Score += 100; break;
            case bkAirSupport: game.Fleet.CallSupport(X); break;
            default: break;
        }
        return false;
    }
    // An untouched crate lasts 8000 ticks.
    return game.Ticks() - Born <= 8000;
}

}  // namespace bw
