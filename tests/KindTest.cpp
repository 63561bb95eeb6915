#include <gtest/gtest.h>

#include <set>

#include "GameFixture.h"

namespace bw {
namespace {

using testing::GameWorld;

TEST(RollKind, SharesOverManyDraws) {
    struct Case {
        int32_t a, b;
        double warship, land, air;
    } cases[] = {{70, 10, 0.71, 0.09, 0.20}, {10, 70, 0.11, 0.69, 0.20}};
    for (const auto& c : cases) {
        GameWorld w;
        const int n = 40000;
        int counts[9] = {};
        for (int i = 0; i < n; ++i) {
            if (i % 7 == 0) w.clock.AdvanceMicros(13);
            const uint8_t k = w.game().RollKind(c.a, c.b);
            ASSERT_LE(k, 8);
            ++counts[k];
        }
        const double warship = double(counts[0] + counts[1] + counts[2] + counts[3]) / n;
        const double land = double(counts[4] + counts[5] + counts[6]) / n;
        const double air = double(counts[7] + counts[8]) / n;
        EXPECT_NEAR(warship, c.warship, 0.015) << c.a;
        EXPECT_NEAR(land, c.land, 0.015) << c.a;
        EXPECT_NEAR(air, c.air, 0.015) << c.a;
        for (int k = 0; k < 9; ++k) EXPECT_GT(counts[k], 0) << k;
    }
}

TEST(ChooseKind, AcceptedKindsPerLevelPlusTheSupplyPlane) {
    const std::set<int> any{0, 1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        uint8_t level;
        std::set<int> kinds;
    } cases[] = {
        {1, {0, 4}},          {2, {0, 1, 4, 5, 7}}, {3, {4, 5, 6, 7, 8}}, {4, {0, 1, 2, 4, 5, 6}},
        {5, any},             {6, {4, 5, 6, 7, 8}}, {7, any},             {8, any},
        {9, {4, 5, 6, 7, 8}}, {10, any},            {11, {0, 4}},         {13, {4, 5, 6, 7, 8}},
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
            if (k == 9) {
                ++planes;
                continue;
            }
            EXPECT_TRUE(c.kinds.count(k)) << "level " << int(c.level) << " gave kind " << k;
            seen.insert(k);
        }
        EXPECT_EQ(seen, c.kinds) << int(c.level);
        EXPECT_NEAR(double(planes) / n, 0.1, 0.03) << int(c.level);
    }
}

TEST(ChooseKind, EndsWithAFrozenClock) {
    // Reseeding from a counter that has not moved would repeat the same roll for ever.
    GameWorld w;
    w.game().Level = 1;
    for (int i = 0; i < 100; ++i) {
        const int k = w.game().ChooseKind();
        EXPECT_TRUE(k == 0 || k == 4 || k == 9);
    }
}

}  // namespace
}  // namespace bw
