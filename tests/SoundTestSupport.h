#pragma once
// Helpers shared by the sound tests: synthetic waves and measurements of a rendered mix.
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

#include "resources/SoundSystemImpl.h"
#include "resources/WaveFile.h"

namespace bw::soundtest {

// A sine of the given frequency and amplitude (of full scale), 8-bit unsigned.
inline std::vector<uint8_t> SineSamples(int32_t rate, double freq, double amplitude, int32_t count) {
    std::vector<uint8_t> s(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        s[i] = uint8_t(std::lrint(128.0 + 127.0 * amplitude * std::sin(2 * std::numbers::pi * freq * i / rate)));
    return s;
}

// Ten RIFF waves: each a one-second quiet sine at the rate of the real item.
struct TestWaves {
    std::array<std::vector<uint8_t>, 10> riff;
    explicit TestWaves(double amplitude = 0.25) {
        const int32_t rates[10] = {8000, 11025, 8000, 8000, 11025, 11025, 8000, 8000, 8000, 11025};
        for (int i = 0; i < 10; ++i) riff[i] = EncodeWave(rates[i], SineSamples(rates[i], 500, amplitude, rates[i]));
    }
    SoundSystemImpl::WaveSource Source() const {
        return [this](int i) { return std::span<const uint8_t>(riff[i]); };
    }
};

// The RMS of each channel of a rendered stretch, in 16-bit sample units.
struct Levels {
    double left = 0, right = 0;
};

// RMS of each channel over count frames rendered now.
inline Levels RenderRms(SoundSystemImpl& s, int32_t count) {
    std::vector<int16_t> buf(size_t(count) * 2);
    s.Render(buf.data(), count);
    double l = 0, r = 0;
    for (int32_t i = 0; i < count; ++i) {
        l += double(buf[2 * i]) * buf[2 * i];
        r += double(buf[2 * i + 1]) * buf[2 * i + 1];
    }
    return {std::sqrt(l / count), std::sqrt(r / count)};
}

inline bool RenderSilent(SoundSystemImpl& s, int32_t count) {
    std::vector<int16_t> buf(size_t(count) * 2);
    s.Render(buf.data(), count);
    for (int16_t v : buf)
        if (v != 0) return false;
    return true;
}

}  // namespace bw::soundtest
