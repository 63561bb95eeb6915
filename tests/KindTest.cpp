/*
 * Checks Game's two kind draws on a fresh GameWorld. RollKind must split warships, land units and
 * aircraft in set shares over many draws. ChooseKind must give only the kinds allowed for each
 * level, with about one supply plane in ten. ChooseKind must also keep to its set when the virtual
 * clock never moves.
 */
#include <gtest/gtest.h>

#include <set>

#include "GameFixture.h"

namespace bw {
namespace {

using testing::GameWorld;

TEST(RollKind, SharesOverManyDraws) {
    // The expected share of each class for the arguments a and b, each allowed 0.015 either way
    // over 40000 draws; swapping a and b moves the share between warships and land units.
    struct Case {
        int32_t a, b;
        double warship, land, air;
    } cases[] = {{70, 10, 0.71, 0.09, 0.20}, {10, 70, 0.11, 0.69, 0.20}};
    for (const auto& c : cases) {
        GameWorld w;
        const int n = 40000;
        int counts[ukSupplyPlane] = {};  // a roll never gives the supply plane or the support bomber
        for (int i = 0; i < n; ++i) {
            // Every seventh draw moves the clock by 13 microseconds, so the draws do not all come
            // from one clock reading.
            if (i % 7 == 0) w.clock.AdvanceMicros(13);
            const uint8_t k = w.game().RollKind(c.a, c.b);
            ASSERT_LT(k, ukSupplyPlane);
            ++counts[k];
        }
        double warship = 0, land = 0, air = 0;
        for (int k = 0; k < ukSupplyPlane; ++k)
            (IsWarship(k) ? warship : IsAircraft(k) ? air : land) += double(counts[k]) / n;
        EXPECT_NEAR(warship, c.warship, 0.015) << c.a;
        EXPECT_NEAR(land, c.land, 0.015) << c.a;
        EXPECT_NEAR(air, c.air, 0.015) << c.a;
        for (int k = 0; k < ukSupplyPlane; ++k) EXPECT_GT(counts[k], 0) << k;
    }
}

TEST(ChooseKind, AcceptedKindsPerLevelPlusTheSupplyPlane) {
    const std::set<int> any{ukPatrolBoat, ukCorvette, ukDestroyer, ukCruiser, ukFlakCar,
                            ukTank,       ukFieldGun, ukBomber,    ukHelicopter};
    const std::set<int> landAndAir{ukFlakCar, ukTank, ukFieldGun, ukBomber, ukHelicopter};
    const std::set<int> boatAndFlak{ukPatrolBoat, ukFlakCar};
    struct Case {
        uint8_t level;
        std::set<int> kinds;
    } cases[] = {
        {1, boatAndFlak},
        {2, {ukPatrolBoat, ukCorvette, ukFlakCar, ukTank, ukBomber}},
        {3, landAndAir},
        {4, {ukPatrolBoat, ukCorvette, ukDestroyer, ukFlakCar, ukTank, ukFieldGun}},
        {5, any},
        {6, landAndAir},
        {7, any},
        {8, any},
        {9, landAndAir},
        {10, any},
        {11, boatAndFlak},
        {13, landAndAir},
    };
    for (const auto& c : cases) {
        GameWorld w;
        w.game().Level = c.level;
        std::set<int> seen;
        int planes = 0;
        const int n = 3000;
        for (int i = 0; i < n; ++i) {
            w.clock.AdvanceMicros(101);
            const int k = w.game().ChooseKind();
            if (k == ukSupplyPlane) {
                ++planes;
                continue;
            }
            EXPECT_TRUE(c.kinds.count(k)) << "level " << int(c.level) << " gave kind " << k;
            seen.insert(k);
        }
        // Every kind allowed on the level must turn up within 3000 draws, not only no others.
        EXPECT_EQ(seen, c.kinds) << int(c.level);
        // Supply planes come on top of the level's set at a share of 0.1, allowed 0.03 either way.
        EXPECT_NEAR(double(planes) / n, 0.1, 0.03) << int(c.level);
    }
}

TEST(ChooseKind, EndsWithAFrozenClock) {
    // Reseeding from a counter that has not moved would repeat the same roll for ever.
    GameWorld w;
    w.game().Level = 1;
    for (int i = 0; i < 100; ++i) {
        const int k = w.game().ChooseKind();
        EXPECT_TRUE(k == ukPatrolBoat || k == ukFlakCar || k == ukSupplyPlane);
    }
}

}  // namespace
}  // namespace bw
