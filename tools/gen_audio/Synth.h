#pragma once
// Small deterministic synthesis kit: a seeded noise source, filters and helpers. Nothing here
// reads the clock, so the same source always gives the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace bw::audio {

constexpr double kTwoPi = 2 * std::numbers::pi;

// A seeded xorshift source: the same seed gives the same noise on every machine.
class Noise {
public:
    explicit Noise(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // Uniform in [-1, 1).
    double Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        uint64_t x = state_ * 0x2545F4914F6CDD1Dull;
        return double(x >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

private:
    uint64_t state_;
};

// One-pole low-pass; cutoff may change per sample.
struct OnePole {
    double y = 0;
    double Low(double x, double cutoff, double rate) {
        double a = 1 - std::exp(-kTwoPi * cutoff / rate);
        y += a * (x - y);
        return y;
    }
    double High(double x, double cutoff, double rate) { return x - Low(x, cutoff, rate); }
};

// Chamberlin state-variable filter: resonant low/band/high-pass in one.
struct Svf {
    double low = 0, band = 0;
    struct Out { double low, band, high; };
    Out Run(double x, double cutoff, double q, double rate) {
        double f = 2 * std::sin(std::numbers::pi * std::min(cutoff, rate / 6) / rate);
        double high = x - low - band / q;
        band += f * high;
        low += f * band;
        return {low, band, high};
    }
};

inline double SoftClip(double x) { return std::tanh(x); }

// Linear ramps at both ends so a sound starts and stops without a click.
inline void FadeEnds(std::vector<double>& s, size_t fadeIn, size_t fadeOut) {
    for (size_t i = 0; i < fadeIn && i < s.size(); ++i) s[i] *= double(i) / fadeIn;
    for (size_t i = 0; i < fadeOut && i < s.size(); ++i) s[s.size() - 1 - i] *= double(i) / fadeOut;
}

inline void Normalize(std::vector<double>& s, double peak) {
    double m = 0;
    for (double v : s) m = std::max(m, std::fabs(v));
    if (m > 0)
        for (double& v : s) v *= peak / m;
}

// 8-bit unsigned with triangular dither from a fixed seed.
inline std::vector<uint8_t> ToUnsigned8(const std::vector<double>& s, uint64_t seed) {
    Noise n(seed);
    std::vector<uint8_t> out(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        double d = (n.Next() + n.Next()) * 0.5;
        double v = std::round(128.0 + 127.0 * s[i] + (s[i] == 0 ? 0 : d));
        out[i] = uint8_t(std::clamp(v, 0.0, 255.0));
    }
    return out;
}

inline std::vector<int16_t> ToSigned16(const std::vector<double>& s) {
    std::vector<int16_t> out(s.size());
    for (size_t i = 0; i < s.size(); ++i) out[i] = int16_t(std::lrint(std::clamp(s[i], -1.0, 1.0) * 32767.0));
    return out;
}

inline double MidiHz(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

}  // namespace bw::audio
