/*
 * Turret geometry comes from the kTurretKinds row for the turret's kind, and its position follows
 * the owner through pointers to the owner's coordinates. The owner turns Angle, calls
 * KeepWithinLimits, then StepAndDraw and Fire. StepAndDraw advances, prunes and draws the shells
 * in the 21 slots, then draws the barrel. Fire places the muzzle from the angle and barrel length,
 * waits out the reload, draws the flash and adds shells, or a bonus, by fire mode.
 */
#include "game/Turret.h"

#include <cmath>

#include "draw/PackSlots.h"
#include "draw/Rotate.h"
#include "draw/Surface.h"
#include "game/Game.h"
#include "resources/SoundSystem.h"

namespace bw {

// The last two rows have Barrel 0, so their muzzle sits at the base less the corrections: for
// tkBombBay that is (bx-2, by-10).
const TurretKindInfo kTurretKinds[8] = {
    // tkLight
    {.Width = 16, .Height = 32, .Pivot = {8, 25}, .Barrel = 60, .Reload = 100, .CorrectionX = 5, .CorrectionY = 20,
     .FlashX = 25, .FlashY = 10},
    // tkMedium
    {.Width = 26, .Height = 47, .Pivot = {12, 34}, .Barrel = 70, .Reload = 400, .CorrectionX = 10, .CorrectionY = 32,
     .FlashX = 21, .FlashY = 0},
    // tkHeavy
    {.Width = 26, .Height = 35, .Pivot = {13, 22}, .Barrel = 50, .Reload = 700, .CorrectionX = 10, .CorrectionY = 8,
     .FlashX = 18, .FlashY = 6},
    // tkFlakCar
    {.Width = 9, .Height = 22, .Pivot = {4, 17}, .Barrel = 44, .Reload = 100, .CorrectionX = 2, .CorrectionY = 10,
     .FlashX = 28, .FlashY = 14},
    // tkTank
    {.Width = 11, .Height = 28, .Pivot = {5, 22}, .Barrel = 50, .Reload = 400, .CorrectionX = 3, .CorrectionY = 14,
     .FlashX = 28, .FlashY = 9},
    // tkFieldGun
    {.Width = 20, .Height = 51, .Pivot = {10, 25}, .Barrel = 52, .Reload = 700, .CorrectionX = 6, .CorrectionY = 14,
     .FlashX = 22, .FlashY = 7},
    // tkBombBay: not drawn
    {.Width = 9, .Height = 22, .Pivot = {4, 17}, .Barrel = 0, .Reload = 700, .CorrectionX = 2, .CorrectionY = 10,
     .FlashX = 28, .FlashY = 14},
    // tkAirMount: not drawn
    {.Width = 11, .Height = 28, .Pivot = {5, 22}, .Barrel = 0, .Reload = 700, .CorrectionX = 3, .CorrectionY = 14,
     .FlashX = 28, .FlashY = 9},
};

// Kind indexes kTurretKinds, so it must be below 8. Width and Height are copied from that row, and
// the owner's coordinates are kept by address.
Turret::Turret(Game& game, const TurretMount& mount, const int16_t& ownerX, const int16_t& ownerY)
    : OwnerX(&ownerX),
      OwnerY(&ownerY),
      MinAngle(mount.MinAngle),
      MaxAngle(mount.MaxAngle),
      Width(kTurretKinds[mount.Kind].Width),
      Height(kTurretKinds[mount.Kind].Height),
      Kind(mount.Kind),
      Mode(mount.Mode),
      OffsetX(mount.OffsetX),
      OffsetY(mount.OffsetY),
      MirrorOffsetX(mount.MirrorOffsetX),
      Friendly(mount.Friendly ? 1 : 0),
      game_(game) {}

int16_t Turret::BaseX(uint8_t facing) const {
    // Facing 0 offsets by OffsetX; any other facing uses the signed MirrorOffsetX. The sum is cast
    // back to 16 bits.
    return int16_t(*OwnerX + (facing == 0 ? int16_t(OffsetX) : MirrorOffsetX));
}

int16_t Turret::BaseY() const { return int16_t(*OwnerY + OffsetY); }

int Turret::ProjectileCount() const {
    int n = 0;
    for (const auto& s : Projectiles) n += s.has_value();
    return n;
}

void Turret::Muzzle(double angle, int16_t bx, int16_t by, int16_t& mx, int16_t& my) const {
    const TurretKindInfo& k = kTurretKinds[Kind];
    // Adding a quarter turn makes angle 0 point along +y. For tkLight at angle 0, cos is 0 and sin
    // is 1, so mx = bx-5 and my = by-20+60 = by+40.
    const long double a = static_cast<long double>(angle) + kHalfPi;
    mx = int16_t(bx - k.CorrectionX + RoundHalfEven(cosl(a) * k.Barrel));
    my = int16_t(by - k.CorrectionY + RoundHalfEven(sinl(a) * k.Barrel));
}

bool Turret::AddProjectile(uint8_t kind, int16_t x, int16_t y, double angle) {
    for (auto& slot : Projectiles) {
        if (slot) continue;
        slot.emplace(kind, x, y, angle);
        return true;
    }
    return false;
}

void Turret::KeepWithinLimits() {
    // The lower bound is applied last, so if MinAngle exceeds MaxAngle, MinAngle wins.
    if (Angle > MaxAngle) Angle = MaxAngle;
    if (Angle < MinAngle) Angle = MinAngle;
}

void Turret::StepAndDraw(Surface& surface, uint8_t facing) {
    for (auto& shell : Projectiles) {
        if (!shell) continue;
        // A shell whose HitTest returns false frees its slot before it is drawn, and the next Fire
        // can reuse that slot.
        if (!shell->HitTest(game_, *this)) {
            shell.reset();
            continue;
        }
        shell->StepAndDraw(game_, surface);
    }
    // Shells are drawn first, so the turret's picture lands on top of them. A missing sprite skips
    // only the picture.
    if (Kind < kDrawnTurretKinds) {
        if (Surface* picture = game_.Sprite(kSpriteTurret + Kind)) {
            game_.Rotations().DrawRotated(*picture, surface, kTurretKinds[Kind].Pivot, Angle, Width, Height,
                                          uint16_t(BaseX(facing)), uint16_t(BaseY()));
        }
    }
}

bool Turret::Fire(uint8_t facing) {
    const TurretKindInfo& k = kTurretKinds[Kind];
    const int16_t bx = BaseX(facing), by = BaseY();
    // The muzzle points are refreshed before the reload check, so they follow the barrel even on
    // attempts that do not fire.
    Muzzle(Angle, bx, by, MuzzleX, MuzzleY);
    // The twin barrel's second muzzle is 0.2 rad further round, on the same base.
    if (Mode == fmTwinMedium) Muzzle(Angle + 0.2, bx, by, MuzzleX2, MuzzleY2);

    const uint32_t now = game_.Ticks();
    // Unsigned subtraction survives the tick wrapping. With Reload 100 and LastShot 1000, a shot
    // needs now to be at least 1101.
    if (uint32_t(k.Reload) >= now - LastShot) return false;

    // FlashFrame cycles 0 to 9 and picks a 64-pixel-wide cell of the flash sprite, for example
    // cell 3 starting at x 192.
    FlashFrame = FlashFrame >= 9 ? 0 : uint8_t(FlashFrame + 1);
    if (Mode < fmBomb) {  // barrels flash; bomb bays and crates do not
        if (Surface* flash = game_.Sprite(kSpriteMuzzleFlash)) {
            const long double a = static_cast<long double>(Angle) + kHalfPi;
            // The flash sits 30 pixels short of the barrel's tip along the same angle, shifted by
            // the kind's flash offset.
            const int32_t fx = bx + k.FlashX + int32_t(RoundHalfEven(cosl(a) * (k.Barrel - 30)));
            const int32_t fy = by + k.FlashY + int32_t(RoundHalfEven(sinl(a) * (k.Barrel - 30)));
            game_.Rotations().DrawRotatedPart(*flash, game_.Services().BackBuffer, {32, 32}, Angle,
                                              uint16_t(64 * FlashFrame), 0, 64, 64, uint16_t(fx), uint16_t(fy));
        }
    }
    // Each shot that gets past the reload check hands the owner's position to PlaceSound for all
    // three sound indices, before the mode picks which one to play.
    for (int index : {int(sndLightGun), int(sndHeavyGun), int(sndBomb)}) game_.PlaceSound(*OwnerX, *OwnerY, index);

    switch (Mode) {
        case fmLight:
            if (AddProjectile(pkLight, MuzzleX, MuzzleY, Angle)) game_.PlaySoundAt(MuzzleX, MuzzleY, sndLightGun);
            break;
        case fmMedium:
            if (AddProjectile(pkMedium, MuzzleX, MuzzleY, Angle)) game_.PlaySoundAt(MuzzleX, MuzzleY, sndHeavyGun);
            break;
        case fmTwinMedium:
            if (AddProjectile(pkMedium, MuzzleX, MuzzleY, Angle)) game_.PlaySoundAt(MuzzleX, MuzzleY, sndHeavyGun);
            // Only the first barrel's shell decides the sound; the second is added silently and
            // may find no slot.
            AddProjectile(pkMedium, MuzzleX2, MuzzleY2, Angle);
            break;
        case fmHeavy:
            if (AddProjectile(pkHeavy, MuzzleX, MuzzleY, Angle)) game_.PlaySoundAt(MuzzleX, MuzzleY, sndHeavyGun);
            break;
        case fmHeavyFan:
            if (AddProjectile(pkHeavy, MuzzleX, MuzzleY, Angle)) game_.PlaySoundAt(MuzzleX, MuzzleY, sndHeavyGun);
            // The fan puts three heavy shells at the same muzzle, 0.5 rad apart.
            AddProjectile(pkHeavy, MuzzleX, MuzzleY, Angle - 0.5);
            AddProjectile(pkHeavy, MuzzleX, MuzzleY, Angle + 0.5);
            break;
        case fmBomb:
            // Bombs are given angle 0, which is straight down in the mount's convention.
            if (AddProjectile(pkBomb, MuzzleX, MuzzleY, 0.0)) game_.PlaySoundAt(MuzzleX, MuzzleY, sndBomb);
            break;
        case fmSupplyDrop:
            // A supply drop takes the lowest empty bonus slot at the muzzle's x. With every slot
            // full nothing is made, yet the shot still counts and the reload starts.
            for (int i = 0; i < Game::kBonusSlots; ++i) {
                if (game_.Bonuses[i]) continue;
                game_.Bonuses[i].emplace(game_, uint8_t(i), MuzzleX);
                break;
            }
            break;
        case fmBombPair: {
            // Of the pair, only the second bomb's slot decides whether the bomb sound plays.
            AddProjectile(pkBomb, int16_t(MuzzleX - 50), int16_t(MuzzleY - 80), 0.0);
            if (AddProjectile(pkBomb, int16_t(MuzzleX - 150), int16_t(MuzzleY - 80), 0.0))
                game_.PlaySoundAt(MuzzleX, MuzzleY, sndBomb);
            break;
        }
        default:
            break;
    }
    // The reload is measured from this second clock reading, taken after the shot's work, not from
    // now.
    LastShot = game_.Ticks();
    return true;
}

}  // namespace bw
