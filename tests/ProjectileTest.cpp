/*
 * Tests shells, bombs, bonuses and hit effects one call at a time in a world on level 1 with the
 * player ship at X 300. ShellWorld supplies a friendly turret (ship turret 0) and a hostile one,
 * the gun of a patrol boat that the world creates on first use and keeps. The tests read HitTest's
 * result as "the projectile flies on": it is false once the projectile leaves the field, hits or
 * bursts. They then check health, hit points, score, ammunition, sounds and which effect slot was
 * filled with what.
 */
#include "game/Projectile.h"

#include <gtest/gtest.h>

#include <cmath>

#include "GameFixture.h"

namespace bw {
namespace {

using testing::GameWorld;

struct ShellWorld : GameWorld {
    ShellWorld() {
        game().Level = 1;
        game().Map.Generate();
        game().Ship.X = 300;  // hit box (300, 510)-(468, 595)
    }
    Turret& Friendly() { return *game().Ship.Turrets[0]; }
    // Creates the patrol boat only once and keeps it in enemy, so repeated calls return the same
    // gun and it stays valid while the world lives.
    Turret& Hostile() {
        if (!enemy) enemy = EnemyUnit::Create(game(), ukPatrolBoat);
        return *enemy->Gun;
    }
    std::unique_ptr<EnemyUnit> enemy;
};

TEST(ShellHitTest, LeavingTheField) {
    struct Case {
        float x, y;
        bool stays;
    } cases[] = {{300, 598.0f, true}, {300, 598.5f, false}, {-5.0f, 300, true}, {-5.5f, 300, false},
                 {802.0f, 300, true}, {802.5f, 300, false}, {300, 72.0f, true},  {300, 71.5f, false}};
    for (const auto& c : cases) {
        ShellWorld w;
        Projectile p(0, 0, 0, 3.15);
        p.X = c.x;
        p.Y = c.y;
        EXPECT_EQ(p.HitTest(w.game(), w.Friendly()), c.stays) << c.x << "," << c.y;
    }
}

// A kind 0 shell at angle pi moves 20 up per step with X fixed, so after step i its Y is 500 - 20i
// (400 after five steps). The lround check confirms X rounds to 400 on every step.
TEST(ShellMove, LightShellStraightUp) {
    ShellWorld w;
    Projectile p(0, 400, 500, M_PI);
    for (int i = 1; i <= 5; ++i) {
        p.StepAndDraw(w.game(), w.screen());
        EXPECT_NEAR(p.Y, 500 - 20 * i, 1e-3);
        EXPECT_NEAR(p.X, 400, 1e-3);
        EXPECT_EQ(std::lround(p.X), 400);
    }
}

// The bomb at (350, 560) lies inside the ship's box set up by ShellWorld. The first HitTest ends
// it, takes 20 from health (100 to 80) and puts a kind 4 effect at the bomb's own position into
// slot 0.
TEST(ShellBomb, HostileBombInsideTheShipCosts20NextStep) {
    ShellWorld w;
    Projectile bomb(3, 350, 560, 0.0);
    EXPECT_FALSE(bomb.HitTest(w.game(), w.Hostile()));
    EXPECT_EQ(w.game().Health, 80);
    ASSERT_TRUE(w.game().Effects[0]);
    EXPECT_EQ(w.game().Effects[0]->Kind, 4);
    EXPECT_EQ(w.game().Effects[0]->X, 350);
    EXPECT_EQ(w.game().Effects[0]->Y, 560);
}

// Outside the ship, each round tests the bomb and then steps it. HitTest first returns false on
// the eleventh round, when Fuse has passed 1.0; health stays at 100 and a kind 2 effect appears at
// x - 24, y - 64.
TEST(ShellBomb, OutsideItBurstsInTheEleventhStepWithoutDamage) {
    struct Case {
        int16_t x, y;
        uint8_t effect;
    } cases[] = {{100, 560, 2}, {700, 580, 2}};
    for (const auto& c : cases) {
        ShellWorld w;
        Projectile bomb(3, c.x, c.y, 0.0);
        int step = 1;
        for (; step <= 20; ++step) {
            if (!bomb.HitTest(w.game(), w.Hostile())) break;
            bomb.StepAndDraw(w.game(), w.screen());
        }
        EXPECT_EQ(step, 11);
        EXPECT_GT(bomb.Fuse, 1.0f);
        EXPECT_EQ(w.game().Health, 100);
        ASSERT_TRUE(w.game().Effects[0]);
        EXPECT_EQ(w.game().Effects[0]->Kind, c.effect);
        EXPECT_EQ(w.game().Effects[0]->X, c.x - 24);
        EXPECT_EQ(w.game().Effects[0]->Y, c.y - 64);
    }
}

// With Fuse already at 1.5, each bomb bursts on its first HitTest. The one at y 200 on level 3's
// land shows effect kind 3; the one at y 400 shows kind 2 in the next slot.
TEST(ShellBomb, BurstOnLandShowsTheLandEffect) {
    ShellWorld w;
    w.game().Level = 3;
    w.game().Map.Generate();  // harbour (0,72) down to y ~220 at the left
    Projectile bomb(3, 124, 200, 0.0);
    bomb.Fuse = 1.5f;
    EXPECT_FALSE(bomb.HitTest(w.game(), w.Hostile()));
    EXPECT_EQ(w.game().Effects[0]->Kind, 3);
    Projectile water(3, 124, 400, 0.0);
    water.Fuse = 1.5f;
    EXPECT_FALSE(water.HitTest(w.game(), w.Hostile()));
    EXPECT_EQ(w.game().Effects[1]->Kind, 2);
}

// A patrol boat at (200, 200) is hit only strictly inside its box: x 201..293 and y 201..228 hit,
// while x 200 and 294 and y 200 and 229 miss. A hit takes 5 of the boat's 10 hit points and puts a
// kind 1 effect at the boat's X.
TEST(ShellHitTest, StrictHitBoxEdges) {
    struct Case {
        int16_t x, y;
        bool hit;
    } cases[] = {{200, 220, false}, {201, 220, true}, {293, 220, true}, {294, 220, false},
                 {250, 200, false}, {250, 201, true}, {250, 228, true}, {250, 229, false}};
    for (const auto& c : cases) {
        ShellWorld w;
        w.game().Fleet.Ships[0] = EnemyUnit::Create(w.game(), ukPatrolBoat);
        EnemyUnit& u = *w.game().Fleet.Ships[0];
        u.X = 200;
        u.Y = 200;  // box (200, 200)-(294, 229)
        Projectile p(1, c.x, c.y, M_PI);
        // HitTest returns whether the shell flies on, so its negation means a hit.
        EXPECT_EQ(!p.HitTest(w.game(), w.Friendly()), c.hit) << c.x << "," << c.y;
        EXPECT_EQ(u.HitPoints, c.hit ? 10 - 5 : 10);
        if (c.hit) {
            EXPECT_EQ(w.game().Effects[0]->X, 200);
            EXPECT_EQ(w.game().Effects[0]->Kind, 1);
        }
    }
}

// A friendly kind 2 shell passes a supply plane. With every effect slot taken, the overlapping
// patrol boat at (230, 240) is not hit: the shell flies on and the boat keeps 10 points. After
// slot 19 is freed, the same call hits, costs 15 and puts a kind 5 effect in that slot.
TEST(ShellHitTest, FriendlyShellsPassSupplyPlanesAndFlyOnWhenEffectsAreFull) {
    ShellWorld w;
    w.game().Fleet.Ships[0] = EnemyUnit::Create(w.game(), ukSupplyPlane);
    EnemyUnit& plane = *w.game().Fleet.Ships[0];
    plane.X = 200;
    plane.Y = 200;
    Projectile p(2, 250, 250, M_PI);
    EXPECT_TRUE(p.HitTest(w.game(), w.Friendly()));
    w.game().Fleet.Ships[1] = EnemyUnit::Create(w.game(), ukPatrolBoat);
    w.game().Fleet.Ships[1]->X = 230;
    w.game().Fleet.Ships[1]->Y = 240;
    for (int i = 0; i < Game::kEffectSlots; ++i) w.game().AddEffect(ekSparks, 0, 0);
    EXPECT_TRUE(p.HitTest(w.game(), w.Friendly()));
    EXPECT_EQ(w.game().Fleet.Ships[1]->HitPoints, 10);
    w.game().Effects[19].reset();
    EXPECT_FALSE(p.HitTest(w.game(), w.Friendly()));
    EXPECT_EQ(w.game().Fleet.Ships[1]->HitPoints, 10 - 15);
    EXPECT_EQ(w.game().Effects[19]->Kind, 5);
}

// Three bomb hits of 20 starting from -100 would reach -160; health stops at -128, the lowest
// int8_t, rather than wrapping to a positive value.
TEST(ShellHitTest, HealthNeverWrapsUnderManyHits) {
    ShellWorld w;
    w.game().Health = -100;
    for (int i = 0; i < 3; ++i) {
        Projectile bomb(3, 350, 560, 0.0);
        EXPECT_FALSE(bomb.HitTest(w.game(), w.Hostile()));
    }
    EXPECT_EQ(w.game().Health, -128);
}

// Each row collects a bonus in slot 1 with a single StepAndDraw, which returns false once it is
// collected, and expects sndBonus as the last sound. Shell bonuses add 10 to their weapon's
// ammunition, so the twin bonus gives 3 + 10. Repair gives 100 from 60, 50 or -60 but 80 from 30,
// and the points bonus adds 100 to the score.
TEST(BonusEffect, ByKind) {
    struct Case {
        uint8_t kind;
        int8_t health;
        int weapon;  // ammo filled, -1 none
        int8_t healthAfter;
        int32_t score;
    } cases[] = {
        {bkHeavyShells, 100, wpHeavy, 100, 0}, {bkMediumShells, 100, wpMedium, 100, 0},
        {bkFanShells, 100, wpHeavyFan, 100, 0}, {bkTwinShells, 100, wpTwinMedium, 100, 0},
        {bkRepair, 60, -1, 100, 0},              {bkRepair, 30, -1, 80, 0},
        {bkRepair, -60, -1, 100, 0},             {bkRepair, 50, -1, 100, 0},
        {bkPoints, 100, -1, 100, 100},
    };
    for (const auto& c : cases) {
        ShellWorld w;
        Game& g = w.game();
        g.Health = c.health;
        g.Ammo[wpTwinMedium] = 3;
        g.Bonuses[1].emplace(g, 1, 320);
        g.Bonuses[1]->Kind = c.kind;
        EXPECT_FALSE(g.Bonuses[1]->StepAndDraw(g, w.screen()));
        EXPECT_EQ(g.Health, c.healthAfter) << int(c.kind) << " " << int(c.health);
        EXPECT_EQ(g.Score, c.score);
        for (int i = 1; i < 5; ++i) EXPECT_EQ(g.Ammo[i], (i == c.weapon ? 10 : 0) + (i == wpTwinMedium ? 3 : 0)) << i;
        EXPECT_EQ(w.sound.calls.back().index, sndBonus);
    }
}

// A freeze bonus clears Fleet.Active and stores the current tick in FreezeStart. Six air-support
// bonuses are all consumed. The first five fill Support slots 0..4 with kind 10 units at the bonus
// X and y 600; the sixth, per its failure message, finds no support slot left.
TEST(BonusEffect, FreezeAndAirSupport) {
    ShellWorld w;
    Game& g = w.game();
    g.Fleet.Active = 1;
    Bonus freeze(g, 0, 300);
    freeze.Kind = bkFreeze;
    EXPECT_FALSE(freeze.StepAndDraw(g, w.screen()));
    EXPECT_FALSE(g.Fleet.Active);
    EXPECT_EQ(g.FreezeStart, w.clock.Ticks());
    for (int i = 0; i < 6; ++i) {
        Bonus support(g, 0, int16_t(300 + i));
        support.Kind = bkAirSupport;
        EXPECT_FALSE(support.StepAndDraw(g, w.screen())) << "consumed even with no support slot left";
    }
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(g.Fleet.Support[i]);
        EXPECT_EQ(g.Fleet.Support[i]->Kind, 10);
        EXPECT_EQ(g.Fleet.Support[i]->X, 300 + i);
        EXPECT_EQ(g.Fleet.Support[i]->Y, 600);
    }
}

// With the ship at X 0, far from x 500, the bonus still lives after 8000 ms and expires on the
// step 16 ms later.
TEST(BonusLife, MissedBonusExpiresAfter8000ms) {
    ShellWorld w;
    Game& g = w.game();
    g.Ship.X = 0;
    Bonus b(g, 0, 500);
    w.AdvanceMs(8000);
    EXPECT_TRUE(b.StepAndDraw(g, w.screen()));
    w.AdvanceMs(16);
    EXPECT_FALSE(b.StepAndDraw(g, w.screen()));
    // The ship's box reaches x 167: a bonus at 168 is not touched, one at 167 is.
    Bonus edge(g, 0, 168);
    EXPECT_TRUE(edge.StepAndDraw(g, w.screen()));
    Bonus touching(g, 0, 167);
    EXPECT_FALSE(touching.StepAndDraw(g, w.screen()));
}

// The effect at (-10, 570) is clipped to the screen: sprite colour 29 fills x 0..53 and y
// 570..598, while (54, 570) and (0, 599) stay 0. Its first step leaves Frame at 1, and it runs
// until Frame reaches 15.
TEST(HitEffect, FifteenFramesThenGoneAndClippedAtTheEdges) {
    ShellWorld w;
    Game& g = w.game();
    w.screen().BltColorFill(nullptr, 0);
    HitEffect hit(4, 0, -10, 570);
    EXPECT_TRUE(hit.StepAndDraw(g, w.screen()));
    EXPECT_EQ(hit.Frame, 1);
    EXPECT_EQ(w.screen().At(0, 570), testing::SpriteColour(29));
    EXPECT_EQ(w.screen().At(53, 598), testing::SpriteColour(29));
    EXPECT_EQ(w.screen().At(54, 570), 0u);
    EXPECT_EQ(w.screen().At(0, 599), 0u);
    // Counts the first step above; the cap of 100 stops the loop if the effect never ends.
    int steps = 1;
    while (hit.StepAndDraw(g, w.screen())) {
        w.AdvanceMs(16);
        ++steps;
        // Frames advance only after more than 30 ms.
        ASSERT_LT(steps, 100);
    }
    EXPECT_EQ(hit.Frame, 15);
}

// Nine additions of 0.1f stay at or below 1.0f, but the tenth lands just above it in single
// precision. This matches the bomb bursting on the eleventh round once its Fuse has passed 1.0.
TEST(ShellFuse, TenthAdditionInSinglePrecisionIsJustAboveOne) {
    float f = 0.0f;
    for (int i = 0; i < 9; ++i) f = f + 0.1f;
    EXPECT_LE(f, 1.0f);
    f = f + 0.1f;
    EXPECT_GT(f, 1.0f);
}

}  // namespace
}  // namespace bw
