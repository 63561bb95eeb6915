/*
 * Implements a gun mount that follows its owner's position, turns within an angle range, fires
 * according to its mode and keeps its own shells in flight. Fire computes the muzzle from Angle
 * and the kind's table row, checks the reload against the game's clock and fills shell slots.
 * StepAndDraw moves or drops those shells each frame, then draws the mount.
 */
#include "game/Gunner.h"

#include <cmath>

#include "draw/Rotate.h"
#include "draw/Surface.h"
#include "game/AppContext.h"
#include "game/Game.h"
#include "resources/SoundSystem.h"

namespace bw {

const TurretKindInfo kTurretKinds[8] = {
    {16, 32, {8, 25}, 60, 100, 5, 20, 25, 10},  // light
    {26, 47, {12, 34}, 70, 400, 10, 32, 21, 0},  // medium
    {26, 35, {13, 22}, 50, 700, 10, 8, 18, 6},   // heavy
    {9, 22, {4, 17}, 44, 100, 2, 10, 28, 14},    // land unit 4
    {11, 28, {5, 22}, 50, 400, 3, 14, 28, 9},    // land unit 5
    {20, 51, {10, 25}, 52, 700, 6, 14, 22, 7},   // land unit 6
    {9, 22, {4, 17}, 0, 700, 2, 10, 28, 14},     // bomber, supply plane: not drawn
    {11, 28, {5, 22}, 0, 700, 3, 14, 28, 9},     // helicopter, support bomber: not drawn
};

// Stores the addresses of ownerX and ownerY, so the mount follows its owner, and both must outlive
// it.
TGunner::TGunner(TGame& game, uint8_t kind, bool friendly, double minAngle, double maxAngle, uint8_t offsetX,
                 uint8_t offsetY, int16_t mirrorOffsetX, const int16_t& ownerX, const int16_t& ownerY, uint8_t mode)
    : OwnerX(&ownerX),
      OwnerY(&ownerY),
      MinAngle(minAngle),
      MaxAngle(maxAngle),
      Width(kTurretKinds[kind].Width),
      Height(kTurretKinds[kind].Height),
      Kind(kind),
      Mode(mode),
      OffsetX(offsetX),
      OffsetY(offsetY),
      MirrorOffsetX(mirrorOffsetX),
      Friendly(friendly ? 1 : 0),
      game_(game) {}

int16_t TGunner::BaseX(uint8_t facing) const {
    return int16_t(*OwnerX + (facing == 0 ? int16_t(OffsetX) : MirrorOffsetX));
}

int16_t TGunner::BaseY() const { return int16_t(*OwnerY + OffsetY); }

int TGunner::ShellCount() const {
    int n = 0;
    for (const auto& s : Shells) n += s.has_value();
    return n;
}

void TGunner::Muzzle(double angle, int16_t bx, int16_t by, int16_t& mx, int16_t& my) const {
    const TurretKindInfo& k = kTurretKinds[Kind];
    // Adding pi/2 makes angle 0 give mx = bx - CorrectionX and my = by - CorrectionY + Barrel,
    // since the cosine rounds to 0.
    const long double a = (long double)angle + kHalfPi;
    mx = int16_t(bx - k.CorrectionX + RoundHalfEven(cosl(a) * k.Barrel));
    my = int16_t(by - k.CorrectionY + RoundHalfEven(sinl(a) * k.Barrel));
}

bool TGunner::AddShell(uint8_t kind, int16_t x, int16_t y, double angle) {
    for (auto& slot : Shells) {
        if (slot) continue;
        slot.emplace(kind, x, y, angle);
        return true;
    }
    return false;
}

void TGunner::StepAndDraw(Surface& surface, uint8_t facing) {
    for (auto& shell : Shells) {
        if (!shell) continue;
        // A shell whose hit test returns false is removed before drawing, which frees its slot for
        // the next Fire.
        if (!shell->HitTest(game_, *this)) {
            shell.reset();
            continue;
        }
        shell->StepAndDraw(game_, surface);
    }
    // Clamped each frame after the shells move and before drawing; kinds 6 and 7 are clamped but
    // never drawn.
    if (Angle > MaxAngle) Angle = MaxAngle;
    if (Angle < MinAngle) Angle = MinAngle;
    if (Kind < 6) {
        if (Surface* picture = game_.Sprite(19 + Kind)) {
            game_.Rotations().DrawRotated(*picture, surface, kTurretKinds[Kind].Pivot, Angle, Width, Height,
                                          uint16_t(BaseX(facing)), uint16_t(BaseY()));
        }
    }
}

bool TGunner::Fire(uint8_t facing) {
    const TurretKindInfo& k = kTurretKinds[Kind];
    const int16_t bx = BaseX(facing), by = BaseY();
    // The muzzle points are refreshed on every call, even when the reload then refuses the shot.
    Muzzle(Angle, bx, by, MuzzleX, MuzzleY);
    if (Mode == 2) Muzzle(Angle + 0.2, bx, by, MuzzleX2, MuzzleY2);

    const uint32_t now = game_.Ticks();
    // The elapsed time is unsigned, so it stays right across a clock wrap. With a Reload of 100
    // and LastShot 1000, a shot is refused up to 1100 and allowed from 1101.
    if (uint32_t(k.Reload) >= now - LastShot) return false;

    // FlashFrame cycles 1 to 9 and then 0, and selects a 64-pixel cell of the flash sprite.
    FlashFrame = FlashFrame >= 9 ? 0 : uint8_t(FlashFrame + 1);
    if (Mode < 5) {
        if (Surface* flash = game_.Sprite(31)) {
            const long double a = (long double)Angle + kHalfPi;
            const int32_t fx = bx + k.FlashX + int32_t(RoundHalfEven(cosl(a) * (k.Barrel - 30)));
            const int32_t fy = by + k.FlashY + int32_t(RoundHalfEven(sinl(a) * (k.Barrel - 30)));
            game_.Rotations().DrawRotatedPart(*flash, game_.Context().BackBuffer, {32, 32}, Angle,
                                              uint16_t(64 * FlashFrame), 0, 64, 64, uint16_t(fx), uint16_t(fy));
        }
    }
    // Sets the pan and volume of all three shot sounds from the owner's position, whichever one
    // this mode plays.
    for (int index : {int(sndShot), int(sndSnarad), int(sndBomba)}) game_.PlaceSound(*OwnerX, *OwnerY, index);

    switch (Mode) {
        case 0:
            if (AddShell(0, MuzzleX, MuzzleY, Angle)) game_.PlaySoundAt(MuzzleX, MuzzleY, sndShot);
            break;
        case 1:
            if (AddShell(1, MuzzleX, MuzzleY, Angle)) game_.PlaySoundAt(MuzzleX, MuzzleY, sndSnarad);
            break;
        case 2:
            if (AddShell(1, MuzzleX, MuzzleY, Angle)) game_.PlaySoundAt(MuzzleX, MuzzleY, sndSnarad);
            AddShell(1, MuzzleX2, MuzzleY2, Angle);
            break;
        case 3:
            if (AddShell(2, MuzzleX, MuzzleY, Angle)) game_.PlaySoundAt(MuzzleX, MuzzleY, sndSnarad);
            break;
        case 4:
            if (AddShell(2, MuzzleX, MuzzleY, Angle)) game_.PlaySoundAt(MuzzleX, MuzzleY, sndSnarad);
            AddShell(2, MuzzleX, MuzzleY, Angle - 0.5);
            AddShell(2, MuzzleX, MuzzleY, Angle + 0.5);
            break;
        case 5:
            if (AddShell(3, MuzzleX, MuzzleY, 0.0)) game_.PlaySoundAt(MuzzleX, MuzzleY, sndBomba);
            break;
        case 6:
            // The crate takes the lowest free bonus slot and that slot's index; if every slot is
            // full, nothing is dropped.
            for (int i = 0; i < TGame::kBonusSlots; ++i) {
                if (game_.Bonuses[i]) continue;
                game_.Bonuses[i].emplace(game_, uint8_t(i), MuzzleX);
                break;
            }
            break;
        // Bombs go at x offsets -50 and -150 and y offset -80 from the muzzle; the sound plays
        // only if the second one fits.
        case 7: {
            AddShell(3, int16_t(MuzzleX - 50), int16_t(MuzzleY - 80), 0.0);
            if (AddShell(3, int16_t(MuzzleX - 150), int16_t(MuzzleY - 80), 0.0))
                game_.PlaySoundAt(MuzzleX, MuzzleY, sndBomba);
            break;
        }
        default:
            break;
    }
    // The reload restarts from a fresh clock reading, which a recorder also stores. True is
    // returned even when no shell found a slot.
    LastShot = game_.Ticks();
    return true;
}

}  // namespace bw
