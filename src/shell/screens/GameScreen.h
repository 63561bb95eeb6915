#pragma once
// What the game screen asks of the game: its states, and weapon switching by key and wheel; how
// the shell starts a game and takes over when it has ended.
#include <array>
#include <cstdint>
#include <memory>

#include "game/Game.h"

namespace bw {

// Game states the shell looks at.
constexpr int8_t kGamePlay = gsPlay;
constexpr int8_t kGameOver = gsGameOver;

// The selected weapon after Space or a wheel notch, given the ammunition.
uint8_t NextWeapon(uint8_t weapon, const std::array<uint16_t, 5>& ammo);
uint8_t WheelUpWeapon(uint8_t weapon, const std::array<uint16_t, 5>& ammo);
uint8_t WheelDownWeapon(uint8_t weapon, const std::array<uint16_t, 5>& ammo);

struct AppContext;

// Replaces the current game by a new one reading input (the live devices when null); the pointer
// hides, as it steers the ship now.
void BeginGame(AppContext& ctx, std::unique_ptr<IGameInput> input = nullptr);
// Steps and draws the current game onto the back buffer, then takes over if it has handed back.
void StepGame(AppContext& ctx);
// After "Game Over": the pointer shows, a score for the table asks for a name, otherwise the main
// menu; the menu music starts.
void FinishGame(AppContext& ctx, const GameOutcome& outcome);

}  // namespace bw
