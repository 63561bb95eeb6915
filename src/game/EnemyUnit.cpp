/*
 * Creates, moves and draws the enemy units, and runs the fleet that holds them. Create fills a
 * unit from its kUnitKinds row and picks its side, a height accepted by CanStand, and a velocity;
 * aircraft then get fixed entry points; last it gives the unit a Turret. Each frame
 * EnemyFleet::StepAndDraw steps the surface units, then the player's ship, the effects, the
 * airborne units (so aircraft are drawn over the rest) and the support bombers. It also spawns a
 * new enemy now and then. A unit whose StepAndDraw returns false has been scored, and the fleet
 * empties its slot.
 */
#include "game/EnemyUnit.h"

#include <cmath>

#include "draw/PackSlots.h"
#include "draw/Rotate.h"
#include "draw/Surface.h"
#include "game/Game.h"
#include "draw/Shapes.h"
#include "resources/SoundSystem.h"

namespace bw {

// The support bomber (kind 10) has no turret of its own in the unit table. Its muzzle sits
// 136 px right of and 130 px below its top-left corner, so the bombs it drops 50 and 150 px to the
// left of and 80 px above the muzzle turn about points 50 px either side of its centre line, at
// the height of its wings.
const UnitKindInfo kUnitKinds[kUnitKindCount] = {
    // ukPatrolBoat
    {.Width = 94, .Height = 29, .HitPoints = 10, .Frames = 1, .TurretKind = tkLight, .FireMode = fmLight,
     .OffsetX = 32, .OffsetY = 36, .MirrorOffsetX = 75},
    // ukCorvette
    {.Width = 115, .Height = 38, .HitPoints = 15, .Frames = 1, .TurretKind = tkMedium, .FireMode = fmMedium,
     .OffsetX = 90, .OffsetY = 47, .MirrorOffsetX = 48},
    // ukDestroyer
    {.Width = 155, .Height = 41, .HitPoints = 30, .Frames = 1, .TurretKind = tkMedium, .FireMode = fmTwinMedium,
     .OffsetX = 122, .OffsetY = 52, .MirrorOffsetX = 58},
    // ukCruiser
    {.Width = 181, .Height = 52, .HitPoints = 50, .Frames = 1, .TurretKind = tkHeavy, .FireMode = fmHeavy,
     .OffsetX = 152, .OffsetY = 45, .MirrorOffsetX = 60},
    // ukFlakCar
    {.Width = 40, .Height = 32, .HitPoints = 10, .Frames = 1, .TurretKind = tkFlakCar, .FireMode = fmLight,
     .OffsetX = 28, .OffsetY = 30, .MirrorOffsetX = 20},
    // ukTank
    {.Width = 44, .Height = 27, .HitPoints = 15, .Frames = 1, .TurretKind = tkTank, .FireMode = fmMedium,
     .OffsetX = 30, .OffsetY = 32, .MirrorOffsetX = 25},
    // ukFieldGun
    {.Width = 39, .Height = 30, .HitPoints = 15, .Frames = 1, .TurretKind = tkFieldGun, .FireMode = fmHeavy,
     .OffsetX = 26, .OffsetY = 38, .MirrorOffsetX = 28},
    // ukBomber
    {.Width = 66, .Height = 76, .HitPoints = 10, .Frames = 1, .TurretKind = tkBombBay, .FireMode = fmBomb,
     .OffsetX = 44, .OffsetY = 27, .MirrorOffsetX = 25},
    // ukHelicopter: four rotor frames side by side
    {.Width = 62, .Height = 74, .HitPoints = 25, .Frames = 4, .TurretKind = tkAirMount, .FireMode = fmHeavy,
     .OffsetX = 39, .OffsetY = 30, .MirrorOffsetX = 15},
    // ukSupplyPlane
    {.Width = 99, .Height = 96, .HitPoints = 15, .Frames = 1, .TurretKind = tkBombBay, .FireMode = fmSupplyDrop,
     .OffsetX = 30, .OffsetY = 0, .MirrorOffsetX = 0},
    // ukSupportBomber
    {.Width = 66, .Height = 76, .HitPoints = 15, .Frames = 1, .TurretKind = tkAirMount, .FireMode = fmBombPair,
     .OffsetX = 139, .OffsetY = 144, .MirrorOffsetX = 139},
};

namespace {
constexpr Rgb kHealthColour{255, 0, 0};
// A valid height exists for every layout; the bound only keeps a broken map from hanging a frame.
constexpr int kMaxPlacementTries = 100000;
}  // namespace

// The game's random generator is reseeded here, and every later choice of side, height and
// velocity is drawn from it.
std::unique_ptr<EnemyUnit> EnemyUnit::Create(Game& game, uint8_t kind) {
    auto unit = std::make_unique<EnemyUnit>(game);
    EnemyUnit& u = *unit;
    const UnitKindInfo& info = kUnitKinds[kind];
    game.Reseed();
    u.Kind = kind;
    u.HitPoints = info.HitPoints;
    u.Naval = IsWarship(kind);
    u.Airborne = IsAircraft(kind);
    // Only rolls above 2 face left. The two checks below then overrule the roll from which map
    // pieces are present: if pieces 0, 1 and 3 are all absent, the second check wins and the unit
    // faces left.
    u.FacingLeft = game.Random(6) > 2;
    const auto& pieces = game.Map.Pieces;
    if (!pieces[3].Present && !pieces[0].Present && u.FacingLeft) u.FacingLeft = 0;
    if (!pieces[1].Present && !pieces[0].Present && !u.FacingLeft) u.FacingLeft = 1;
    u.X = int16_t(u.FacingLeft ? 790 - info.Width : 2 - info.Width);
    // A unit facing right is tested for standing at x = 2, where it will be once slid in, not at
    // its starting X.
    const int32_t placeX = u.FacingLeft ? 790 - info.Width : 2;
    if (!u.Airborne) {
        int tries = 0;
        do {
            // Gives up after kMaxPlacementTries rolls and returns nullptr, leaving the caller's
            // slot empty.
            if (++tries > kMaxPlacementTries) return nullptr;
            u.Y = int16_t(game.Random(398) + 72);
        } while (!u.CanStand(placeX, u.Y));
    }
    {
        // Each velocity component is a random sign times Random(3), so both may be zero;
        // StepAndDraw picks a new nonzero velocity when that happens.
        const int32_t s = game.RandomSign();
        u.DX = int8_t(s * int32_t(game.Random(3)));
    }
    {
        const int32_t s = game.RandomSign();
        u.DY = int8_t(s * int32_t(game.Random(3)));
    }
    // Aircraft ignore the side chosen above. Bombers and helicopters enter at the top and move
    // down. Supply planes and support bombers enter at Y = 600 and climb. A support bomber keeps
    // the X computed above until CallSupport overwrites it.
    switch (kind) {
        case ukBomber:
        case ukHelicopter:
            u.Y = 0;
            u.X = int16_t(game.Random(660) + 80);
            u.DX = 0;
            u.DY = kind == ukBomber ? 3 : 1;
            break;
        case ukSupplyPlane:
            u.Y = 600;
            u.X = int16_t(game.Random(660) + 80);
            u.DX = 0;
            u.DY = -1;
            break;
        case ukSupportBomber:
            u.Y = 600;
            u.DX = 0;
            u.DY = -3;
            break;
        default:
            break;
    }
    const TurretMount mount{.Kind = info.TurretKind,
                            .Mode = info.FireMode,
                            .Friendly = !IsHostile(kind),
                            .MinAngle = -1.14,
                            .MaxAngle = 1.14,
                            .OffsetX = info.OffsetX,
                            .OffsetY = info.OffsetY,
                            .MirrorOffsetX = info.MirrorOffsetX};
    // The turret gets the unit's position as it stands now, after the aircraft overrides.
    u.Gun = std::make_unique<Turret>(game, mount, u.X, u.Y);
    u.Gun->Angle = 0.0;
    return unit;
}

Rect EnemyUnit::GetRect() const {
    const UnitKindInfo& info = Info();
    return {X, Y, X + info.Width, Y + info.Height};
}

// Accepts y from 72 to 482 and x from one pixel left of a whole-width overhang up to 801. Warships
// are then rejected where any present piece's land touches the rectangle; every other kind is
// rejected where it touches OpenRegion.
bool EnemyUnit::CanStand(int32_t x, int32_t y) const {
    const UnitKindInfo& info = Info();
    if (y < 72 || y > 482) return false;
    if (x < -int32_t(info.Width) - 1 || x > 801) return false;
    const Rect r{x, y, x + info.Width, y + info.Height};
    const LevelMap& map = game_.Map;
    if (Naval) {
        for (const MapPiece& piece : map.Pieces)
            if (piece.Present && piece.Land && piece.Land->IntersectsRect(r)) return false;
    } else if (map.OpenRegion && map.OpenRegion->IntersectsRect(r)) {
        return false;
    }
    return true;
}

bool EnemyUnit::StepAndDraw(Surface& surface, int /*slot*/) {
    Game& game = game_;
    const UnitKindInfo& info = Info();
    Now = game.Ticks();
    // A support bomber that has flown out over the top is done: left moving, its 16-bit Y would
    // wrap round and bring it back from the bottom, and it would go on bombing out of sight. It
    // keeps its slot; the bombs it has already dropped fall on.
    if (Kind == ukSupportBomber && Y < -int32_t(info.Height)) {
        Gun->StepAndDraw(surface, FacingLeft);
        return true;
    }
    game.Reseed();

    // Frame runs from 0 to Frames - 1. A helicopter cycles 0 to 3; every one-frame kind stays at
    // 0.
    Frame = uint8_t(Frame + 1);
    if (Frame == info.Frames) Frame = 0;

    if (Kind == ukHelicopter) game.PlaceSound(X, Y, sndRotor);

    if (Now - LastDecision > 1000) {
        if (Kind == ukHelicopter) game.PlaySoundAt(X, Y, sndRotor);
        Decision = uint8_t(game.Random(10));
        LastDecision = game.Ticks();
        if (Decision <= 2) {
            const int32_t s = game.RandomSign();
            Gun->Angle += s * 0.05 * double(game.Random(10));
            Gun->KeepWithinLimits();
        }
    }

    // Frames sit side by side in the sprite, so a helicopter's frame 2 is columns 124 to 186.
    const Rect src{Frame * info.Width, 0, (Frame + 1) * info.Width, info.Height};
    const bool active = game.Fleet.Active != 0;
    // While the fleet is active, a unit off the left edge gains 2 px a frame on top of its own DX.
    if (X < 0 && active) X = int16_t(X + 2);

    if (Surface* picture = FacingLeft ? game.Sprite(kSpriteUnit + Kind) : game.MirroredSprite(kSpriteUnit + Kind))
        ClippedBlit(*picture, surface, src, X, Y);

    Gun->StepAndDraw(surface, FacingLeft);

    if (IsHostile(Kind)) {
        // The bar is 30 px wide at full strength. For example, 7 of 10 hit points gives 21 px, and
        // 5 of 15 gives 10 px.
        const int32_t w = int32_t(RoundHalfEven(double(HitPoints) / double(info.HitPoints) * 30.0));
        // A unit beaten below zero shows an empty bar rather than one growing to the left.
        if (w > 0) FillRoundRect(X, Y - 15, w, 3, kHealthColour, surface);
    }

    if ((Decision > 2 || Airborne) && (active || !IsHostile(Kind))) {
        // Airborne units always move. A surface unit moves only if its next spot passes CanStand
        // and it has some velocity. Otherwise it gets new components of ±1 or ±2, never zero,
        // which are tried next frame. DX = 0 leaves the unit facing right.
        if (Airborne || (CanStand(X + DX, Y + DY) && (DX != 0 || DY != 0))) {
            FacingLeft = DX < 0;
            X = int16_t(X + DX);
            Y = int16_t(Y + DY);
        } else {
            {
                const int32_t s = game.RandomSign();
                DX = int8_t(s * int32_t(game.Random(2) + 1));
            }
            const int32_t s = game.RandomSign();
            DY = int8_t(s * int32_t(game.Random(2) + 1));
        }
    }

    if (active) {
        // A bomber fires once below Y 560, and a support bomber above Y 500 on a one-in-six roll.
        // A supply plane fires only at Y exactly 500, which its 1 px climb reaches once. A
        // helicopter fires every frame.
        const bool fire = (Decision <= 2 && !IsAircraft(Kind)) || (Kind == ukBomber && Y > 560) ||
                          (Kind == ukSupportBomber && Y < 500 && game.Random(6) == 5) ||
                          (Kind == ukSupplyPlane && Y == 500) || Kind == ukHelicopter;
        if (fire) Gun->Fire(FacingLeft);
    }

    // While every effect slot is taken, the dead unit stays and returns true, so score and kill
    // are counted once, on the frame its explosion can be shown. The score gained is the kind's
    // full hit points.
    if (HitPoints <= 0) {
        if (game.FreeEffectSlot() < 0) return true;  // tried again next step
        game.PlaySoundAt(X, Y, sndExplosion);
        game.AddEffect(ekExplosion, X, Y);
        game.Score += info.HitPoints;
        game.Kills = uint16_t(game.Kills + 1);
        return false;
    }
    return true;
}

void EnemyFleet::StepAndDraw(Surface& surface) {
    Game& game = game_;
    Now = game.Ticks();
    game.Reseed();
    // Only slots up to MaxEnemySlot, capped at the last ship slot, are stepped, cleared or filled.
    const int last = std::min<int>(game.MaxEnemySlot, kShipSlots - 1);
    for (int k = 0; k <= last; ++k) {
        auto& unit = Ships[k];
        if (unit && !unit->Airborne && !unit->StepAndDraw(surface, k)) unit.reset();
    }
    game.Ship.StepAndDraw(surface);
    for (auto& effect : game.Effects)
        if (effect && !effect->StepAndDraw(game, surface)) effect.reset();
    for (int k = 0; k <= last; ++k) {
        auto& unit = Ships[k];
        if (!unit || !unit->Airborne) continue;
        // Aircraft more than 100 px above the top or past Y 601 are dropped unscored. Support
        // bombers live in Support and are not culled here.
        if (unit->Y < -100 || unit->Y > 601) {
            unit.reset();
            continue;
        }
        if (!unit->StepAndDraw(surface, k)) unit.reset();
    }
    for (int k = 0; k < kSupportSlots; ++k) {
        auto& unit = Support[k];
        if (unit && !unit->StepAndDraw(surface, k)) unit.reset();
    }
    // More than 100 ticks after the last check, a one-in-fifteen roll spawns one unit into the
    // lowest empty slot. If Create returns null, that slot stays empty.
    if (Now - LastSpawnCheck > 100) {
        if (game.Random(15) == 3) {
            for (int k = 0; k <= last; ++k) {
                if (Ships[k]) continue;
                Ships[k] = EnemyUnit::Create(game, game.ChooseKind());
                break;
            }
        }
        LastSpawnCheck = game.Ticks();
    }
}

void EnemyFleet::Clear() {
    const int last = std::min<int>(game_.MaxEnemySlot, kShipSlots - 1);
    for (int k = 0; k <= last; ++k) Ships[k].reset();
    for (auto& unit : Support) unit.reset();
}

// Returns true as soon as a free slot is found. The support bomber's X is then set to x over the
// one Create chose.
bool EnemyFleet::CallSupport(int16_t x) {
    for (auto& slot : Support) {
        if (slot) continue;
        slot = EnemyUnit::Create(game_, ukSupportBomber);
        if (slot) slot->X = x;
        return true;
    }
    return false;
}

}  // namespace bw
