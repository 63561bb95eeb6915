/*
 * Tests the player's ship one game step at a time: each test builds a ShipWorld, sets keys, mouse
 * and ship fields, calls ShipStep and checks position, gun angles, ammunition, shells, score or
 * the drawn hull. ShipWorld extends GameWorld with a key array and a mouse state that ShipStep
 * hands to the game on every step. Inputs changed between steps therefore only take effect on the
 * next ShipStep. Table-driven tests build a fresh world for each row, so no state carries over
 * between rows.
 */
#include "game/PlayerShip.h"

#include <gtest/gtest.h>

#include "GameFixture.h"

namespace bw {
namespace {

using testing::GameWorld;

// A world in Play with an empty fleet that spawns nothing during the test.
struct ShipWorld : GameWorld {
    // Level is set before Map.Generate runs, so the map is generated for level 1.
    ShipWorld() {
        game().State = gsPlay;
        game().Level = 1;
        game().Map.Generate();
        game().Fleet.Active = 1;
    }
    // Waits for the next clock tick first, then copies keys and mouse into the game, so
    // StepAndDraw sees the inputs set since the previous step.
    void ShipStep() {
        clock.WaitForNextTick();
        game().KeyState = keys;
        game().Mouse = mouse;
        game().Ship.StepAndDraw(screen());
    }
    // Key bytes indexed by dik codes, all zero until a test sets one; tests use 0x80 for a held
    // key.
    std::array<uint8_t, 256> keys{};
    MouseState mouse{};
};

// Each row starts at X = start and holds one arrow key for one step, which moves 6 and clamps to
// 0..630. For example, 7 LEFT gives 1, 3 LEFT gives 0, 623 RIGHT gives 629, 624 RIGHT gives 630,
// and 300 LEFT moves freely to 294.
TEST(MyShipControls, ClampAtBothEnds) {
    struct Case {
        int16_t start;
        uint8_t key;
        int16_t end;
    } cases[] = {{3, dik::LEFT, 0}, {6, dik::LEFT, 0}, {7, dik::LEFT, 1}, {628, dik::RIGHT, 630},
                 {624, dik::RIGHT, 630}, {623, dik::RIGHT, 629}, {300, dik::LEFT, 294}};
    for (const auto& c : cases) {
        ShipWorld w;
        w.game().Ship.X = c.start;
        w.keys[c.key] = 0x80;
        w.ShipStep();
        EXPECT_EQ(w.game().Ship.X, c.end) << c.start;
    }
}

// The limit holds once the step's turning is done: Up and Down held together at a limit cancel
// out there, as recorded games expect, rather than leaving the limit.
TEST(MyShipControls, TheGunStaysWithinItsLimitsAfterTheStepsTurning) {
    // The rows pin the gun limits at 1.7 and 4.6. Up from 4.59 stops at 4.6 and Down from 1.71
    // stops at 1.7. At 3.0 with both keys held the gun stays put, so the two keys cancel away from
    // the limits too.
    struct Case {
        double start;
        bool up, down;
        double end;
    } cases[] = {{4.6, true, false, 4.6}, {4.59, true, false, 4.6}, {4.6, true, true, 4.6},
                 {1.7, false, true, 1.7}, {1.71, false, true, 1.7}, {3.0, true, true, 3.0}};
    for (const auto& c : cases) {
        ShipWorld w;
        w.game().Ship.Turrets[0]->Angle = c.start;
        if (c.up) w.keys[dik::UP] = 0x80;
        if (c.down) w.keys[dik::DOWN] = 0x80;
        w.ShipStep();
        EXPECT_NEAR(w.game().Ship.Turrets[0]->Angle, c.end, 1e-9) << c.start << " " << c.up << c.down;
    }
}

// With X at 300 and the gun at its default 3.15, any nonzero dx moves exactly 6 in its sign's
// direction (-500 gives 294, 1000 gives 306). Any nonzero dy turns by 0.03 (250 gives 3.18, -7
// gives 3.12); zero motion changes neither.
TEST(MyShipControls, MouseMotionOfAnySizeMovesSixAndTurnsByItsSign) {
    struct Case {
        int32_t dx, dy;
        int16_t x;
        double angle;
    } cases[] = {{-1, 0, 294, 3.15},     {-500, 0, 294, 3.15}, {1, 0, 306, 3.15},   {1000, 0, 306, 3.15},
                 {0, 1, 300, 3.18},      {0, 250, 300, 3.18},  {0, -7, 300, 3.12},  {0, 0, 300, 3.15}};
    for (const auto& c : cases) {
        ShipWorld w;
        w.game().Ship.X = 300;
        w.mouse.X = c.dx;
        w.mouse.Y = c.dy;
        w.ShipStep();
        EXPECT_EQ(w.game().Ship.X, c.x) << c.dx;
        EXPECT_NEAR(w.game().Ship.Turrets[0]->Angle, c.angle, 1e-9) << c.dy;
    }
}

// The Left key and a mouse dx of 5 cancel, so X stays at 300. On the second step a key byte of
// 0x81 is not taken as held, and with the mouse at rest X again stays at 300.
TEST(MyShipControls, KeyboardAndMouseCancelAndOnlyAKeyByteOf0x80Counts) {
    ShipWorld w;
    w.game().Ship.X = 300;
    w.keys[dik::LEFT] = 0x80;
    w.mouse.X = 5;
    w.ShipStep();
    EXPECT_EQ(w.game().Ship.X, 300);
    w.keys[dik::LEFT] = 0x81;
    w.mouse.X = 0;
    w.ShipStep();
    EXPECT_EQ(w.game().Ship.X, 300);
}

// In each non-Play state the ship's X, turret 1's angle of 3.15, its shells and the ammunition all
// ignore the held keys and mouse button. The bonus at x 320 is still collected (score 100, slot
// emptied), and turret 2 still swings from 3.0 by 0.05 to 3.05.
TEST(MyShipControls, IgnoredOutsidePlayButBonusesAndSwingBackGoOn) {
    for (int8_t state : {gsSailIn, gsBanner, gsClearing}) {
        ShipWorld w;
        Game& g = w.game();
        g.State = state;
        g.Ship.X = 300;
        g.Ammo[wpMedium] = 5;
        g.Weapon = wpMedium;
        g.Ship.Turrets[2]->Angle = 3.0;
        g.Bonuses[0].emplace(g, 0, 320);
        g.Bonuses[0]->Kind = bkPoints;
        w.keys[dik::LEFT] = w.keys[dik::UP] = w.keys[dik::RCONTROL] = 0x80;
        w.mouse.Buttons[0] = 0x80;
        w.ShipStep();
        EXPECT_EQ(g.Ship.X, 300);
        EXPECT_DOUBLE_EQ(g.Ship.Turrets[1]->Angle, 3.15);
        EXPECT_EQ(g.Ship.Turrets[1]->ProjectileCount(), 0);
        EXPECT_EQ(g.Ammo[wpMedium], 5);
        EXPECT_EQ(g.Score, 100) << "bonus collected";
        EXPECT_FALSE(g.Bonuses[0]);
        EXPECT_NEAR(g.Ship.Turrets[2]->Angle, 3.05, 1e-9);
    }
}

// One shot of wpTwinMedium puts two kind 1 shells on turret 1 with equal angles but different X,
// and costs one unit of ammunition, 10 to 9.
TEST(MyShipWeapons, Weapon2FiresTwoParallelMediumShellsForOneShot) {
    ShipWorld w;
    Game& g = w.game();
    g.Weapon = wpTwinMedium;
    g.Ammo[wpTwinMedium] = 10;
    w.keys[dik::RCONTROL] = 0x80;
    w.ShipStep();
    Turret& t = *g.Ship.Turrets[1];
    ASSERT_EQ(t.ProjectileCount(), 2);
    EXPECT_EQ(g.Ammo[wpTwinMedium], 9);
    EXPECT_EQ(t.Projectiles[0]->Kind, 1);
    EXPECT_EQ(t.Projectiles[1]->Kind, 1);
    EXPECT_DOUBLE_EQ(t.Projectiles[0]->Angle, t.Projectiles[1]->Angle);
    EXPECT_NE(t.Projectiles[0]->X, t.Projectiles[1]->X);
    // Held trigger: the reload time decides, no shot and no ammunition spent inside 400 ms.
    w.ShipStep();
    EXPECT_EQ(g.Ammo[wpTwinMedium], 9);
}

// While wpMedium is chosen, turret 1 holds its 3.0. After switching to wpHeavy it swings 0.05 in
// one step to 3.05, and turret 2's Mode follows the chosen weapon: 3 for wpHeavy, 4 for
// wpHeavyFan.
TEST(MyShipWeapons, SwitchingAwayLeavesTheTurretToSwingBack) {
    ShipWorld w;
    Game& g = w.game();
    g.Weapon = wpMedium;
    g.Ammo[wpMedium] = g.Ammo[wpHeavy] = 5;
    g.Ship.Turrets[1]->Angle = 3.0;
    w.ShipStep();
    EXPECT_DOUBLE_EQ(g.Ship.Turrets[1]->Angle, 3.0) << "the active turret stays";
    g.Weapon = wpHeavy;
    w.ShipStep();
    EXPECT_NEAR(g.Ship.Turrets[1]->Angle, 3.05, 1e-9);
    EXPECT_EQ(g.Ship.Turrets[2]->Mode, 3);
    g.Weapon = wpHeavyFan;
    w.ShipStep();
    EXPECT_EQ(g.Ship.Turrets[2]->Mode, 4);
}

// The hull frame keeps its value after 150 ms and flips to 1 - f once 250 ms have passed. The
// pixel at (110, 520), 10 right of X, is then expected in mirrored colour 11.
TEST(MyShipDraw, HullFrameSwitchesAfter200ms) {
    ShipWorld w;
    Game& g = w.game();
    g.Ship.X = 100;
    w.ShipStep();
    const uint8_t f = g.Ship.Frame;
    w.AdvanceMs(150);
    w.ShipStep();
    EXPECT_EQ(g.Ship.Frame, f);
    w.AdvanceMs(100);
    w.ShipStep();
    EXPECT_EQ(g.Ship.Frame, 1 - f);
    EXPECT_EQ(w.screen().At(110, 520), testing::MirroredColour(11));
}

}  // namespace
}  // namespace bw
