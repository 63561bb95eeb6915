/*
 * Tests the turrets' firing and aiming in a generated level-1 world. The cases cover the strict
 * reload time, where the muzzle lies and what projectile and sound a shot makes, and fans of
 * shells, bonus drops and bombs. They also cover angle clamping and what happens when the
 * projectile or bonus slots are full. GunWorld builds on GameWorld and records sound calls and
 * screen pixels, so the tests can read effects without playing or showing anything.
 */
#include "game/Turret.h"

#include <gtest/gtest.h>

#include "GameFixture.h"

namespace bw {
namespace {

using testing::GameWorld;

// Level and map are set up in the constructor so that the ship's turrets exist before any test
// touches them.
struct GunWorld : GameWorld {
    GunWorld() {
        game().Level = 1;
        game().Map.Generate();
    }
    // Player(i) dereferences the turret pointer without a check.
    Turret& Player(int i) { return *game().Ship.Turrets[i]; }
};

TEST(TurretFire, ReloadBoundaryIsStrict) {
    struct Case {
        uint32_t since;
        bool fires;
    } cases[] = {{99, false}, {100, false}, {101, true}, {5000, true}};
    for (const auto& c : cases) {
        // A fresh world per case, so the projectile count starts at zero.
        GunWorld w;
        Turret& t = w.Player(0);
        // LastShot is placed `since` ticks before the world clock's current tick.
        t.LastShot = w.clock.Ticks() - c.since;
        EXPECT_EQ(t.Fire(0), c.fires) << c.since;
        EXPECT_EQ(t.ProjectileCount(), c.fires ? 1 : 0);
    }
    GunWorld w;
    EXPECT_TRUE(w.Player(2).Fire(0)) << "LastShot starts at 0: the first attempt fires";
}

// With the ship at X 300 the shot leaves from BaseX(1), 390, and 80 px above BaseY, at 483.
TEST(TurretFire, MuzzleOfThePlayersLightGun) {
    GunWorld w;
    w.game().Ship.X = 300;
    Turret& t = w.Player(0);
    EXPECT_EQ(t.BaseX(0), 394);
    EXPECT_EQ(t.BaseY(), 563);
    EXPECT_EQ(t.BaseX(1), 390);
    ASSERT_TRUE(t.Fire(0));
    EXPECT_EQ(t.MuzzleX, 390);
    EXPECT_EQ(t.MuzzleY, 483);
    ASSERT_TRUE(t.Projectiles[0]);
    EXPECT_EQ(t.Projectiles[0]->X, 390.0f);
    EXPECT_EQ(t.Projectiles[0]->Y, 483.0f);
    EXPECT_EQ(t.Projectiles[0]->Kind, 0);
    // "Shot" at the muzzle: pan 10 x - 4000, volume y - 800.
    ASSERT_FALSE(w.sound.calls.empty());
    const auto& call = w.sound.calls.back();
    EXPECT_EQ(call.index, sndLightGun);
    // Worked: pan 390 * 10 - 4000 = -100, volume 483 - 800 = -317.
    EXPECT_EQ(call.pan, 390 * 10 - 4000);
    EXPECT_EQ(call.volume, 483 - 800);
    // An attempt inside the reload time still recomputes the muzzle.
    w.game().Ship.X = 310;
    // Moving the ship 10 px moves the muzzle 10 px, from 390 to 400, although the refused shot
    // makes nothing.
    EXPECT_FALSE(t.Fire(0));
    EXPECT_EQ(t.MuzzleX, 400);
}

TEST(TurretFire, SilentWhenSoundIsOff) {
    GunWorld w;
    // Turning sound off silences the shot but does not stop it.
    w.options.Sound = false;
    ASSERT_TRUE(w.Player(0).Fire(0));
    EXPECT_TRUE(w.sound.calls.empty());
}

// Mode 4 fires three shells of kind 2: one at the turret's angle and two 0.5 either side.
TEST(TurretFire, Mode4FanKeepsTheShellsAnglesWhileTheTurretIsClamped) {
    GunWorld w;
    Turret& t = w.Player(2);
    t.Mode = 4;
    t.Angle = 4.5;
    ASSERT_TRUE(t.Fire(0));
    ASSERT_EQ(t.ProjectileCount(), 3);
    EXPECT_DOUBLE_EQ(t.Projectiles[0]->Angle, 4.5);
    EXPECT_DOUBLE_EQ(t.Projectiles[1]->Angle, 4.0);
    EXPECT_DOUBLE_EQ(t.Projectiles[2]->Angle, 5.0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.Projectiles[i]->Kind, 2);
    t.Angle = 4.9;
    t.KeepWithinLimits();
    // Clamping moves only the turret: the shell already fired at 5.0 keeps its angle beyond the
    // 4.6 limit.
    EXPECT_DOUBLE_EQ(t.Angle, 4.6);
    EXPECT_DOUBLE_EQ(t.Projectiles[2]->Angle, 5.0);
}

TEST(TurretFire, FullShellTableSwallowsTheShotButCountsIt) {
    GunWorld w;
    Turret& t = w.Player(0);
    // Every shell slot is filled before the shot, so there is no room for a new shell.
    for (int i = 0; i < Turret::kProjectileSlots; ++i) t.Projectiles[i].emplace(0, 300, 300, 3.15);
    w.sound.calls.clear();
    EXPECT_TRUE(t.Fire(0));
    EXPECT_TRUE(w.sound.calls.empty()) << "no sound for a shell that was not made";
}

TEST(TurretStep, UnitTurretClampedToItsRange) {
    struct Case {
        double angle, clamped;
    } cases[] = {{1.3, 1.14}, {-2.0, -1.14}, {0.5, 0.5}, {1.14, 1.14}};
    for (const auto& c : cases) {
        GunWorld w;
        auto unit = EnemyUnit::Create(w.game(), ukPatrolBoat);
        unit->Gun->Angle = c.angle;
        unit->Gun->KeepWithinLimits();
        EXPECT_DOUBLE_EQ(unit->Gun->Angle, c.clamped);
    }
}

// The supply plane's gun drops bonuses into the game's bonus slots rather than firing shells.
TEST(TurretFire, Mode6WithFullBonusSlotsReturnsTrueAndDropsNothing) {
    GunWorld w;
    auto plane = EnemyUnit::Create(w.game(), ukSupplyPlane);
    plane->X = 200;
    plane->Y = 500;
    for (int i = 0; i < Game::kBonusSlots; ++i) w.game().Bonuses[i].emplace(w.game(), uint8_t(i), int16_t(10 * i));
    EXPECT_TRUE(plane->Gun->Fire(0));
    // With every slot taken the existing bonuses are left where they were, at X 10 * i.
    for (int i = 0; i < Game::kBonusSlots; ++i) EXPECT_EQ(w.game().Bonuses[i]->X, 10 * i);
    w.game().Bonuses[2].reset();
    w.AdvanceMs(800);
    EXPECT_TRUE(plane->Gun->Fire(0));
    ASSERT_TRUE(w.game().Bonuses[2]);
    // Worked: a plane at X 200 drops at 200 + 30 - 2 = 228, into the freed slot 2, which the bonus
    // records.
    EXPECT_EQ(w.game().Bonuses[2]->X, 200 + 30 - 2);
    EXPECT_EQ(w.game().Bonuses[2]->Slot, 2);
}

// The bomber's gun draws nothing: the pixel at (300, 300) is unchanged after StepAndDraw.
TEST(TurretFire, UndrawnTurretsStillHaveAMuzzle) {
    GunWorld w;
    auto bomber = EnemyUnit::Create(w.game(), ukBomber);
    bomber->X = 300;
    bomber->Y = 570;
    const uint32_t before = w.screen().At(300, 300);
    bomber->Gun->StepAndDraw(w.screen(), 0);
    EXPECT_EQ(w.screen().At(300, 300), before);
    ASSERT_TRUE(bomber->Gun->Fire(0));
    // Its muzzle is still computed from the bomber's position: 342, 587.
    EXPECT_EQ(bomber->Gun->MuzzleX, 300 + 44 - 2);
    EXPECT_EQ(bomber->Gun->MuzzleY, 570 + 27 - 10);
    ASSERT_TRUE(bomber->Gun->Projectiles[0]);
    EXPECT_EQ(bomber->Gun->Projectiles[0]->Kind, 3);
    EXPECT_EQ(bomber->Gun->Projectiles[0]->Angle, 0.0);
}

TEST(TurretFire, SupportBomberDropsTwoBombsUnderItsWings) {
    GunWorld w;
    // CallSupport(300) places the support bomber in the first support slot.
    ASSERT_TRUE(w.game().Fleet.CallSupport(300));
    EnemyUnit& b = *w.game().Fleet.Support[0];
    b.Y = 400;
    ASSERT_TRUE(b.Gun->Fire(0));
    ASSERT_EQ(b.Gun->ProjectileCount(), 2);
    const Projectile& first = *b.Gun->Projectiles[0];
    const Projectile& second = *b.Gun->Projectiles[1];
    // The two bombs fall 50 px and 150 px left of the muzzle, 80 px above it.
    EXPECT_EQ(first.X, b.Gun->MuzzleX - 50);
    EXPECT_EQ(second.X, b.Gun->MuzzleX - 150);
    EXPECT_EQ(first.Y, b.Gun->MuzzleY - 80);
    // A bomb turns about the point 3 px left of and 12 px above its position: the two pivots lie
    // symmetrically either side of the bomber's centre line, at its middle height.
    const float centre = b.X + 66 / 2.0f;
    EXPECT_EQ((first.X - 3) - centre, centre - (second.X - 3));
    // With the bomber at Y 400 the pivots lie at 400 + 38 = 438.
    EXPECT_EQ(first.Y - 12, b.Y + 76 / 2);
}

}  // namespace
}  // namespace bw
