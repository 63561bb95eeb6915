#pragma once
// How the shell and the game use the sound list: positional effects, the sound switch and the
// per-pass music check.
#include <cstdint>

#include "resources/Options.h"
#include "resources/SoundSystem.h"

namespace bw {

// Sets an item's pan and volume from a screen position without playing it: pan 10 * (x - 400),
// volume y - 800, each clamped to the device's range. A playing copy follows (the rotor).
void FollowSoundAt(ISoundSystem& sound, int32_t x, int32_t y, int index);

// With Sound on: places the item as FollowSoundAt does, then plays it. With Sound off: nothing
// at all.
void PlaySoundAt(ISoundSystem& sound, const Settings& options, int32_t x, int32_t y, int index);

// Sound := on; every item's volume becomes 0 (on) or -10000 (off).
void SetSoundEnabled(ISoundSystem& sound, Settings& options, bool on);

// Run on every idle pass. It only remembers the order position of the playing module in
// lastOrder (0 at start); the module player loops the track by itself, so nothing is reloaded.
void MusicCheck(ISoundSystem& sound, int32_t& lastOrder);

}  // namespace bw
