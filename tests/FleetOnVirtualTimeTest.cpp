// The fleet's random choices on virtual time, as headless runs and game tests see them. The game
// reseeds many times a frame, so these hold only while the counter behind the seed moves between
// readings as a real one does.
#include <gtest/gtest.h>

#include <map>

#include "GameFixture.h"

namespace bw {
namespace {

using testing::GameWorld;

TEST(FleetOnVirtualTime, SpawnedUnitsHoldThreeTimesInTenAndFollowTheLevelsMix) {
    struct Case {
        uint8_t level;
        std::map<int, double> kinds;  // share of each kind among the spawned units
    } cases[] = {
        {1, {{ukPatrolBoat, 0.770}, {ukFlakCar, 0.130}, {ukSupplyPlane, 0.100}}},
        {3, {{ukFlakCar, 0.233}, {ukTank, 0.233}, {ukFieldGun, 0.233}, {ukBomber, 0.101}, {ukHelicopter, 0.101}, {ukSupplyPlane, 0.100}}},
        {5, {{ukPatrolBoat, 0.160}, {ukCorvette, 0.160}, {ukDestroyer, 0.160}, {ukCruiser, 0.160}, {ukFlakCar, 0.027}, {ukTank, 0.027}, {ukFieldGun, 0.027}, {ukBomber, 0.090},
             {ukHelicopter, 0.090}, {ukSupplyPlane, 0.100}}},
    };
    for (const auto& c : cases) {
        GameWorld w;
        w.game().Level = c.level;
        w.ToPlay();
        int units = 0, holds = 0;
        std::map<int, int> kinds;
        for (int i = 0; i < 8000; ++i) {
            Game& g = w.game();
            g.Health = 100;
            g.Kills = 0;
            g.Fleet.LastSpawnCheck = 0;  // a spawn check every frame, for many units in few frames
            // The shell draws a frame every other tick.
            w.clock.WaitForNextTick();
            w.Frame();
            // Each unit's first decision comes in the frame after the one that spawned it; the
            // unit then leaves so that the slots stay free.
            for (auto& u : g.Fleet.Ships) {
                if (!u || u->LastDecision == 0) continue;
                ++units;
                ++kinds[u->Kind];
                holds += u->Decision <= 2;
                u.reset();
            }
        }
        ASSERT_GT(units, 350) << int(c.level);
        EXPECT_NEAR(double(holds) / units, 0.3, 0.06) << "level " << int(c.level) << ", " << units << " units";
        for (const auto& [kind, n] : kinds) EXPECT_TRUE(c.kinds.count(kind)) << "level " << int(c.level) << ": " << kind;
        for (const auto& [kind, share] : c.kinds)
            EXPECT_NEAR(double(kinds[kind]) / units, share, share > 0.05 ? 0.05 : 0.025)
                << "level " << int(c.level) << ", kind " << kind;
    }
}

}  // namespace
}  // namespace bw
