// The random choice of the next enemy's kind by level.
#include <cstdint>
#include <initializer_list>

#include "game/Game.h"
#include "game/Kinds.h"

namespace bw {

namespace {
// Per-level odds for RollKind, plus the kinds ChooseKind keeps. A roll outside accept is thrown
// away and rolled again.
struct LevelMix {
    int32_t a, b;     // warship and land shares of RollKind
    uint16_t accept;  // bit k set: kind k accepted
};
constexpr uint16_t kAny = (1u << ukSupplyPlane) - 1;  // every hostile kind
constexpr uint16_t Kinds(std::initializer_list<int> kinds) {
    uint16_t m = 0;
    for (int k : kinds) m = uint16_t(m | (1u << k));
    return m;
}
constexpr LevelMix kLevelMix[10] = {
    {70, 10, kAny},
    {70, 10, Kinds({ukPatrolBoat, ukFlakCar})},
    {70, 10, Kinds({ukPatrolBoat, ukCorvette, ukFlakCar, ukTank, ukBomber})},
    {10, 70, Kinds({ukFlakCar, ukTank, ukFieldGun, ukBomber, ukHelicopter})},
    {70, 10, Kinds({ukPatrolBoat, ukCorvette, ukDestroyer, ukFlakCar, ukTank, ukFieldGun})},
    {70, 10, kAny},
    {10, 70, Kinds({ukFlakCar, ukTank, ukFieldGun, ukBomber, ukHelicopter})},
    {70, 10, kAny},
    {70, 10, kAny},
    {10, 70, Kinds({ukFlakCar, ukTank, ukFieldGun, ukBomber, ukHelicopter})},
};
}  // namespace

// The three tests split r without overlap: r <= a gives a warship, a < r < a + b a land unit, r >=
// a + b an aircraft. With a = 70 and b = 10, r = 70 is a warship and r = 80 an aircraft.
uint8_t Game::RollKind(int32_t a, int32_t b) {
    Reseed();
    const int32_t r = int32_t(Random(100));
    uint8_t result = 0;
    if (r <= a) result = uint8_t(ukPatrolBoat + Random(4));
    if (r > a && r < a + b) result = uint8_t(Random(3) + ukFlakCar);
    if (r >= a + b) result = uint8_t(Random(2) + ukBomber);
    return result;
}

uint8_t Game::ChooseKind() {
    // Levels past 9 reuse the table by their last digit, so level 12 uses row 2.
    const int level = Level <= 9 ? Level : Level % 10;
    Reseed();
    const LevelMix& mix = kLevelMix[level];
    uint8_t kind;
    do {
        kind = RollKind(mix.a, mix.b);
    } while (!(mix.accept & (1u << kind)));
    // This comes after the mask loop, so the supply plane can appear at any level.
    if (Random(10) == 5) kind = ukSupplyPlane;
    return kind;
}

}  // namespace bw
