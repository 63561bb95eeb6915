// The random choice of the next enemy's kind by level.
#include <cstdint>
#include <initializer_list>

#include "game/Game.h"

namespace bw {

namespace {
struct LevelMix {
    int32_t a, b;     // warship and land shares of RollKind
    uint16_t accept;  // bit k set: kind k accepted
};
constexpr uint16_t kAny = 0x1FF;
constexpr uint16_t Kinds(std::initializer_list<int> kinds) {
    uint16_t m = 0;
    for (int k : kinds) m = uint16_t(m | (1u << k));
    return m;
}
constexpr LevelMix kLevelMix[10] = {
    {70, 10, kAny},
    {70, 10, Kinds({0, 4})},
    {70, 10, Kinds({0, 1, 4, 5, 7})},
    {10, 70, Kinds({4, 5, 6, 7, 8})},
    {70, 10, Kinds({0, 1, 2, 4, 5, 6})},
    {70, 10, kAny},
    {10, 70, Kinds({4, 5, 6, 7, 8})},
    {70, 10, kAny},
    {70, 10, kAny},
    {10, 70, Kinds({4, 5, 6, 7, 8})},
};
}  // namespace

uint8_t TGame::RollKind(int32_t a, int32_t b) {
    Reseed();
    const int32_t r = int32_t(Random(100));
    uint8_t result = 0;
    if (r <= a) result = uint8_t(Random(4));
    if (r > a && r < a + b) result = uint8_t(Random(3) + 4);
    if (r >= a + b) result = uint8_t(Random(2) + 7);
    return result;
}

uint8_t TGame::ChooseKind() {
    const int level = Level <= 9 ? Level : Level % 10;
    Reseed();
    const LevelMix& mix = kLevelMix[level];
    uint8_t kind;
    do {
        kind = RollKind(mix.a, mix.b);
    } while (!(mix.accept & (1u << kind)));
    if (Random(10) == 5) kind = 9;
    return kind;
}

}  // namespace bw
