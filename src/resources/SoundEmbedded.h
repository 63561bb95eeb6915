#pragma once
// The ten effect waves the game carries inside its executable, as complete RIFF files. Defined in
// a source the build generates and links into the game only (tests read the .wav files instead).
#include <cstdint>
#include <span>

namespace bw {

// Index 0 to 9 as in SoundIndex; an empty span for any other index.
std::span<const uint8_t> EmbeddedWave(int index);

}  // namespace bw
