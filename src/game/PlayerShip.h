#pragma once
// The player's gun ship: sails along the bottom, turns and fires the turret of the selected
// weapon, collects bonuses, and is where a lost life is noticed.
#include <array>
#include <cstdint>
#include <memory>

#include "draw/Types.h"
#include "game/Turret.h"

namespace bw {

class Surface;
class Game;

// The player's ship with its three turrets.
class PlayerShip {
public:
    static constexpr int16_t kWidth = 168, kHeight = 85, kMaxX = 630;

    explicit PlayerShip(Game& game);
    void StepAndDraw(Surface& surface);
    Rect GetRect() const { return {X, Y, X + kWidth, Y + kHeight}; }
    static uint8_t TurretForWeapon(uint8_t weapon);

    int16_t X = 0;
    int16_t Y = 510;
    uint8_t Frame = 0;
    uint8_t Facing = 0;
    std::array<std::unique_ptr<Turret>, 3> Turrets;
    uint32_t Now = 0;
    uint32_t LastFrameSwitch = 0;

private:
    void Controls(Turret& active);
    void LoseLife();
    Game& game_;
};

}  // namespace bw
