#pragma once
// The ten sound effects, synthesised at their fixed rates and lengths.
#include <array>
#include <cstdint>
#include <vector>

namespace bw::audio {

// One effect's wave file name, sample rate in hertz and length in bytes, fixed so the game
// finds each effect as it expects it.
struct EffectSpec {
    const char* name;
    int32_t rate;
    int32_t bytes;
};

const std::array<EffectSpec, 10>& Effects();

// 8-bit unsigned mono samples of effect index, exactly Effects()[index].bytes long.
std::vector<uint8_t> SynthEffect(int index);

}  // namespace bw::audio
