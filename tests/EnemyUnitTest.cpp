/*
 * Tests enemy units: where each kind enters, where ships and ground units may stand, and how a
 * step moves, freezes, destroys and removes them. It also checks how the level limits the fleet
 * and how the helicopter's sound follows it. FleetWorld builds on GameWorld with a game in play on
 * a generated map. SetPieces replaces the map with known land, Put creates a unit in a given slot,
 * and Step runs one tick of the fleet. Random spawning and fresh decisions can be switched off or
 * on per test.
 */
#include "game/EnemyUnit.h"

#include <gtest/gtest.h>

#include "GameFixture.h"

namespace bw {
namespace {

using testing::GameWorld;

// Starts the level in play with a generated map and the fleet active; tests set Active to 0 to
// freeze the fleet.
struct FleetWorld : GameWorld {
    FleetWorld(uint8_t level = 1) {
        game().Level = level;
        game().State = gsPlay;
        game().Map.Generate();
        game().Fleet.Active = 1;
    }
    bool spawns = false;  // let the fleet spawn at random
    bool hold = false;    // keep every unit's current decision
    // Lays the map out by hand: which of the pieces 0-3 are there.
    void SetPieces(bool p0, bool p1, bool p2, bool p3) {
        // Piece i uses outline 2*i + Variant - 1, so pieces 0 to 3 take outlines 0, 1, 3 and 5.
        // Each present piece's outline is moved to its X and Y, stored as its Land and cut out of
        // the open area, which starts as x -100 to 858 by y 0 to 600.
        auto& pieces = game().Map.Pieces;
        const bool want[4] = {p0, p1, p2, p3};
        for (int i = 0; i < 4; ++i) pieces[i].Present = want[i];
        pieces[0].Variant = 1;
        pieces[1].Variant = pieces[2].Variant = pieces[3].Variant = 0;
        pieces[1].Y = 100;
        pieces[2].X = 280;
        pieces[2].Y = 200;
        pieces[3].X = 592;
        pieces[3].Y = 150;
        pieces[0].X = 0;
        pieces[0].Y = 72;
        Region open = Region::FromRect({-100, 0, 858, 600});
        for (int i = 0; i < 4; ++i) {
            pieces[i].Land.reset();
            if (!want[i]) continue;
            const MapOutline o = GetMapOutline(2 * i + pieces[i].Variant - 1);
            Region land = Region::FromPolygon(o.Points, o.Count);
            land.Offset(pieces[i].X, pieces[i].Y);
            open = open.Difference(land);
            pieces[i].Land = std::move(land);
        }
        game().Map.OpenRegion = std::move(open);
    }
    // Advances the clock by one microsecond first, so no two creations see the same clock reading.
    EnemyUnit& Put(int slot, uint8_t kind) {
        clock.AdvanceMicros(1);
        game().Fleet.Ships[slot] = EnemyUnit::Create(game(), kind);
        return *game().Fleet.Ships[slot];
    }
    // Setting LastSpawnCheck to now on each step keeps random spawns away unless spawns is set.
    // With hold, every unit's LastDecision is set to now, so each keeps its current Decision.
    void Step() {
        clock.WaitForNextTick();
        if (!spawns) game().Fleet.LastSpawnCheck = clock.Ticks();
        if (hold)
            for (auto& u : game().Fleet.Ships)
                if (u) u->LastDecision = clock.Ticks();
        game().Fleet.StepAndDraw(screen());
    }
};

// With only the left coast, piece 1, the listed kinds face right and start at x 2 - width. With
// only piece 3 they face left at 790 - width, and with both either side may be taken. The entry
// point must be one CanStand allows, and five creations per kind cover the random parts.
TEST(EnemySpawn, WarshipsEnterAtTheSideTheMapAllows) {
    struct Case {
        bool p1, p3;
        int facingLeft;  // -1: either
    } cases[] = {{true, false, 0}, {false, true, 1}, {true, true, -1}};
    for (const auto& c : cases) {
        for (uint8_t kind : {ukPatrolBoat, ukCorvette, ukDestroyer, ukCruiser, ukFlakCar, ukTank, ukFieldGun}) {
            for (int rep = 0; rep < 5; ++rep) {
                FleetWorld w;
                w.SetPieces(false, c.p1, false, c.p3);
                EnemyUnit& u = w.Put(0, kind);
                const int32_t width = kUnitKinds[kind].Width;
                if (c.facingLeft >= 0) { EXPECT_EQ(u.FacingLeft, c.facingLeft) << int(kind); }
                EXPECT_EQ(u.X, u.FacingLeft ? 790 - width : 2 - width) << int(kind);
                EXPECT_TRUE(u.CanStand(u.FacingLeft ? 790 - width : 2, u.Y)) << int(kind);
                EXPECT_GE(u.Y, 72);
                EXPECT_LE(u.Y, 482);
                EXPECT_EQ(u.HitPoints, kUnitKinds[kind].HitPoints);
                EXPECT_EQ(u.Naval, IsWarship(kind));
                EXPECT_EQ(u.Gun->Angle, 0.0);
                EXPECT_FALSE(u.Gun->IsFriendly());
                EXPECT_LE(std::abs(u.DX), 2);
                EXPECT_LE(std::abs(u.DY), 2);
            }
        }
    }
}

// Enemy aircraft enter at the top moving down, friendly ones at y 600 moving up, and none moves
// sideways.
TEST(EnemySpawn, AircraftEntry) {
    struct Case {
        uint8_t kind;
        int16_t y;
        int8_t dy;
        bool friendly;
    } cases[] = {{ukBomber, 0, 3, false},
                 {ukHelicopter, 0, 1, false},
                 {ukSupplyPlane, 600, -1, true},
                 {ukSupportBomber, 600, -3, true}};
    for (const auto& c : cases) {
        FleetWorld w;
        EnemyUnit& u = w.Put(0, c.kind);
        EXPECT_TRUE(u.Airborne);
        EXPECT_EQ(u.Y, c.y);
        EXPECT_EQ(u.DX, 0);
        EXPECT_EQ(u.DY, c.dy);
        EXPECT_EQ(u.Gun->IsFriendly(), c.friendly);
        if (c.kind != 10) {
            EXPECT_GE(u.X, 80);
            EXPECT_LE(u.X, 739);
        }
    }
}

// With the left coast in place, the patrol boat may stand from y 72 to 482 and, at these points,
// from x -95 to 801. The flak car may stand only on land, such as (2,150). (0,100) fails for both.
TEST(EnemyCanStand, Rules) {
    FleetWorld w;
    w.SetPieces(false, true, false, false);  // left coast (0,100), outline 1
    EnemyUnit& ship = w.Put(0, ukPatrolBoat);
    EnemyUnit& tank = w.Put(1, ukFlakCar);
    struct Case {
        EnemyUnit* unit;
        int32_t x, y;
        bool ok;
    } cases[] = {
        {&ship, 400, 300, true},  {&ship, 400, 71, false}, {&ship, 400, 72, true},  {&ship, 400, 482, true},
        {&ship, 400, 483, false}, {&ship, -95, 300, true}, {&ship, -96, 300, false}, {&ship, 801, 300, true},
        {&ship, 802, 300, false}, {&ship, 0, 100, false},  {&tank, 0, 100, false},  {&tank, 2, 150, true},
        {&tank, 400, 300, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.unit->CanStand(c.x, c.y), c.ok) << int(c.unit->Kind) << " " << c.x << "," << c.y;
}

// The patrol boat, 94 wide, enters at 2 - 94, and holding decision 0 moves it 2 to the right in
// one step with y unchanged. With Active at 0 the next step neither moves it nor fires, even with
// decision 5 and a second gone by.
TEST(EnemyStep, SlidesInWhileHoldingButNotDuringAFreeze) {
    FleetWorld w;
    w.SetPieces(false, true, false, false);
    EnemyUnit& u = w.Put(0, ukPatrolBoat);
    ASSERT_EQ(u.X, 2 - 94);
    u.Decision = 0;
    w.hold = true;
    const int16_t y = u.Y;
    w.Step();
    EXPECT_EQ(u.X, 2 - 94 + 2);
    EXPECT_EQ(u.Y, y);
    const uint32_t lastShot = u.Gun->LastShot;
    w.AdvanceMs(1000);
    w.game().Fleet.Active = 0;
    u.Decision = 5;
    w.Step();
    EXPECT_EQ(u.X, 2 - 94 + 2) << "frozen";
    EXPECT_EQ(u.Y, y);
    EXPECT_EQ(u.Gun->LastShot, lastShot) << "no shot during a freeze";
}

// During a freeze the helicopter stays at y 0 and fires nothing. The friendly supply plane still
// climbs from 501 to 500, but drops no bonus.
TEST(EnemyStep, FreezeStopsFiringButFriendlyAircraftFlyOn) {
    FleetWorld w;
    w.game().Fleet.Active = 0;
    EnemyUnit& heli = w.Put(0, ukHelicopter);
    EnemyUnit& plane = w.Put(1, ukSupplyPlane);
    plane.Y = 501;
    w.Step();
    EXPECT_EQ(plane.Y, 500);
    EXPECT_EQ(heli.Y, 0) << "frozen";
    EXPECT_EQ(heli.Gun->ProjectileCount(), 0);
    for (const auto& b : w.game().Bonuses) EXPECT_FALSE(b) << "no drop during a freeze";
}

// Entering at 600 and climbing 1 per step, the plane is at 501 after 99 steps and at 500 after the
// 100th. That step drops the first bonus at the gun's muzzle x, and 30 more steps add no second
// one.
TEST(EnemyStep, SupplyPlaneDropsOnceAtY500After100Steps) {
    FleetWorld w;
    w.game().MaxEnemySlot = 1;
    EnemyUnit& plane = w.Put(0, ukSupplyPlane);
    plane.X = 100;  // away from the player ship, whose turret would not touch it anyway
    w.game().Ship.X = 500;
    for (int i = 0; i < 99; ++i) w.Step();
    EXPECT_EQ(plane.Y, 501);
    EXPECT_FALSE(w.game().Bonuses[0]);
    w.Step();
    EXPECT_EQ(plane.Y, 500);
    ASSERT_TRUE(w.game().Bonuses[0]);
    EXPECT_EQ(w.game().Bonuses[0]->X, plane.Gun->MuzzleX);
    for (int i = 0; i < 30; ++i) w.Step();
    EXPECT_FALSE(w.game().Bonuses[1]);
}

// A cruiser at 0 hit points is removed in one step. The score goes from 10 to 60 and kills to 1,
// an effect of kind 4 appears at its x, and the explosion sound plays.
TEST(EnemyStep, DestroyedKind3Scores50AndOneKill) {
    FleetWorld w;
    EnemyUnit& u = w.Put(0, ukCruiser);
    u.X = 300;
    u.Y = 200;
    u.HitPoints = 0;
    u.Decision = 0;
    w.hold = true;
    w.game().Score = 10;
    w.sound.calls.clear();
    w.Step();
    EXPECT_FALSE(w.game().Fleet.Ships[0]);
    EXPECT_EQ(w.game().Score, 60);
    EXPECT_EQ(w.game().Kills, 1);
    ASSERT_TRUE(w.game().Effects[0]);
    EXPECT_EQ(w.game().Effects[0]->Kind, 4);
    EXPECT_EQ(w.game().Effects[0]->X, 300);
    bool expl = false;
    for (const auto& c : w.sound.calls) expl |= c.kind == RecordingSoundSystem::Call::Play && c.index == sndExplosion;
    EXPECT_TRUE(expl);
}

// With every effect slot taken, the destroyed boat stays and no kill counts. Freeing slot 7 lets
// the next step remove it, count the kill and put the kind-4 effect in that slot.
TEST(EnemyStep, DestructionWaitsForAFreeEffectSlot) {
    FleetWorld w;
    EnemyUnit& u = w.Put(0, ukPatrolBoat);
    u.X = 300;
    u.Y = 200;
    u.HitPoints = -3;
    for (int i = 0; i < Game::kEffectSlots; ++i) w.game().AddEffect(ekSparks, 0, 100);
    w.Step();
    ASSERT_TRUE(w.game().Fleet.Ships[0]);
    EXPECT_EQ(w.game().Kills, 0);
    w.game().Effects[7].reset();
    w.Step();
    EXPECT_FALSE(w.game().Fleet.Ships[0]);
    EXPECT_EQ(w.game().Kills, 1);
    EXPECT_EQ(w.game().Effects[7]->Kind, 4);
}

// A bomber at 599 moves to 602 and is still present; the next step removes it. A support bomber at
// -200 stays until Fleet.Clear empties its slot.
TEST(EnemyStep, AircraftLeaveButSupportBombersStay) {
    FleetWorld w;
    EnemyUnit& bomber = w.Put(0, ukBomber);
    bomber.Y = 599;
    w.Step();
    ASSERT_TRUE(w.game().Fleet.Ships[0]);
    EXPECT_EQ(bomber.Y, 602);
    w.Step();
    EXPECT_FALSE(w.game().Fleet.Ships[0]);
    ASSERT_TRUE(w.game().Fleet.CallSupport(300));
    w.game().Fleet.Support[0]->Y = -200;
    w.Step();
    EXPECT_TRUE(w.game().Fleet.Support[0]);
    w.game().Fleet.Clear();
    EXPECT_FALSE(w.game().Fleet.Support[0]);
}

// After 300 steps the support bomber sits just past -76, within one 3-pixel step of it. For 2000
// more steps its y stays the same, its bomb count never rises, no bomb sound plays and it keeps
// its slot.
TEST(EnemyStep, SupportBomberStopsOnceItHasLeftOverTheTop) {
    FleetWorld w;
    ASSERT_TRUE(w.game().Fleet.CallSupport(300));
    EnemyUnit& bomber = *w.game().Fleet.Support[0];
    // 3 px a step from the bottom edge: out over the top after about 225 steps.
    for (int i = 0; i < 300; ++i) w.Step();
    const int16_t parked = bomber.Y;
    EXPECT_LT(parked, -76);
    EXPECT_GE(parked, -76 - 3);
    int bombsInFlight = bomber.Gun->ProjectileCount();
    w.sound.calls.clear();
    for (int i = 0; i < 2000; ++i) {
        w.Step();
        ASSERT_EQ(bomber.Y, parked) << "step " << i;
        ASSERT_LE(bomber.Gun->ProjectileCount(), bombsInFlight) << "bombed again at step " << i;
        bombsInFlight = bomber.Gun->ProjectileCount();
    }
    for (const auto& c : w.sound.calls)
        EXPECT_FALSE(c.kind == RecordingSoundSystem::Call::Play && c.index == sndBomb) << "bombing out of sight";
    EXPECT_EQ(w.game().Fleet.Support[0].get(), &bomber) << "keeps its slot";
}

// Each level allows level + 1 slots up to 10, and units take only the lowest of them. Level 1 uses
// slots 0 and 1, and level 12 still uses ten.
TEST(EnemySpawn, LevelLimitsTheSlots) {
    struct Case {
        uint8_t level;
        int slots;
    } cases[] = {{1, 2}, {4, 5}, {9, 10}, {12, 10}};
    for (const auto& c : cases) {
        FleetWorld w(c.level);
        w.spawns = true;
        int most = 0;
        for (int i = 0; i < 3000; ++i) {
            w.AdvanceMs(101);
            w.Step();
            int n = 0;
            for (int k = 0; k < EnemyFleet::kShipSlots; ++k) {
                if (!w.game().Fleet.Ships[k]) continue;
                ++n;
                EXPECT_LE(k, c.slots - 1);
            }
            most = std::max(most, n);
            w.game().Health = 100;
        }
        EXPECT_EQ(most, c.slots) << int(c.level);
    }
}

// At x 150 the rotor pan is expected at 10 × (150 − 400) = −2500, and the volume follows the
// helicopter's y. The first step shows frame 1.
TEST(EnemyStep, HelicopterRotorSoundFollowsIt) {
    FleetWorld w;
    EnemyUnit& heli = w.Put(0, ukHelicopter);
    heli.X = 150;
    w.Step();
    EXPECT_EQ(w.sound.Pan(sndRotor), 10 * (heli.X - 400));
    EXPECT_EQ(w.sound.Volume(sndRotor), heli.Y - 1 - 800);
    EXPECT_EQ(heli.Frame, 1);
}

}  // namespace
}  // namespace bw
