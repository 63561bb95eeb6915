#pragma once
// One game from the first level to "Game Over". (Filled in with the game world.)
#include <array>
#include <cstdint>

namespace bw {

class Surface;
struct AppContext;

class TGame {
public:
    explicit TGame(AppContext& ctx) : ctx_(ctx) {}
    void StepAndDraw(Surface&) {}

    int8_t State = -2;
    uint8_t Weapon = 0;
    std::array<uint16_t, 5> Ammo{};
    int32_t Score = 0;

private:
    [[maybe_unused]] AppContext& ctx_;
};

}  // namespace bw
