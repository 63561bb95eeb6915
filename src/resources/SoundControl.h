#pragma once
// How the shell and the game use the sound list: positional effects, the sound switch and the
// per-pass music check.
#include <cstdint>

#include "resources/Options.h"
#include "resources/SoundSystem.h"

namespace bw {

// With Sound on: pan := x * 10 - 4000, volume := y - 800, then plays the item. With Sound off:
// nothing at all.
void PlaySoundAt(ISoundSystem& sound, const Settings& options, int32_t x, int32_t y, int index);

// Sets the pan and volume a playing copy follows, without playing: pan 10 * (x - 400), volume
// y - 800 (the helicopter's rotor).
void FollowSoundAt(ISoundSystem& sound, int32_t x, int32_t y, int index);

// Sound := on; every item's volume becomes 0 (on) or -10000 (off).
void SetSoundEnabled(ISoundSystem& sound, Settings& options, bool on);

// Run on every idle pass. It only remembers the order position of the playing module in
// lastOrder (0 at start); the module player loops the track by itself, so nothing is reloaded.
void MusicCheck(ISoundSystem& sound, int32_t& lastOrder);

}  // namespace bw
