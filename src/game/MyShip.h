#pragma once
// The player's gun ship: sails along the bottom, turns and fires the turret of the selected
// weapon, collects bonuses, and is where a lost life is noticed.
#include <array>
#include <cstdint>
#include <memory>

#include "draw/Types.h"
#include "game/Gunner.h"

namespace bw {

class Surface;
class TGame;

// The player's ship with its three turrets.
class TMyShip {
public:
    static constexpr int16_t kWidth = 168, kHeight = 85, kMaxX = 630;

    explicit TMyShip(TGame& game);
    void StepAndDraw(Surface& surface);
    TRect GetRect() const { return {X, Y, X + kWidth, Y + kHeight}; }
    static uint8_t GunnerForWeapon(uint8_t weapon);

    int16_t X = 0;
    int16_t Y = 510;
    uint8_t Frame = 0;
    uint8_t Facing = 0;
    std::array<std::unique_ptr<TGunner>, 3> Gunners;
    uint32_t Now = 0;
    uint32_t LastFrameSwitch = 0;

private:
    void Controls(TGunner& active);
    void LoseLife();
    TGame& game_;
};

}  // namespace bw
