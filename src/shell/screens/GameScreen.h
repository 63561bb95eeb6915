#pragma once
// What the game screen asks of the game: its states, and weapon switching by key and wheel.
#include <array>
#include <cstdint>

#include "game/Game.h"

namespace bw {

// Game states the shell looks at.
constexpr int8_t kGamePlay = gsPlay;
constexpr int8_t kGameOver = gsGameOver;

// The selected weapon after Space or a wheel notch, given the ammunition.
uint8_t NextWeapon(uint8_t weapon, const std::array<uint16_t, 5>& ammo);
uint8_t WheelUpWeapon(uint8_t weapon, const std::array<uint16_t, 5>& ammo);
uint8_t WheelDownWeapon(uint8_t weapon, const std::array<uint16_t, 5>& ammo);

}  // namespace bw
