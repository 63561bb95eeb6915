#pragma once
// RIFF wave files of uncompressed PCM: mono, 8-bit unsigned. The game's effects are stored in this
// form; the reader checks every length against the bytes it was given before it reads.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace bw {

// Effects are short; anything much bigger is not one of ours.
constexpr size_t kMaxWaveBytes = size_t(16) << 20;

// A decoded effect: its sample rate in hertz and its 8-bit samples.
struct WaveData {
    int32_t rate = 0;
    std::vector<uint8_t> samples;  // unsigned, 128 is silence
};

// Parses a complete RIFF file held in memory. A failure's message starts with name.
Result<WaveData> ParseWave(std::span<const uint8_t> bytes, const std::string& name);

// Reads and parses the file at path.
Result<WaveData> LoadWaveFile(const std::string& path);

// The inverse of ParseWave: a canonical 44-byte header plus the samples.
std::vector<uint8_t> EncodeWave(int32_t rate, std::span<const uint8_t> samples);

}  // namespace bw
