/*
 * Synthesises the nine instruments shared by both songs and wraps each sample as an XM instrument.
 * Tonal voices (lead, soft lead, pad, bass) are built from whole numbers of kCycle-sample periods
 * and looped through Tonal, so the end of the loop meets its start on the same phase. Plucked and
 * percussive voices go through OneShot, which fades them and leaves them unlooped. MakeInstruments
 * returns them in the order of the 1-based Instrument enum, and the songs refer to instruments by
 * those numbers.
 */
#include "Instruments.h"

#include "Synth.h"

namespace bw::audio {
namespace {

// Samples are made at 4 x 8363 Hz and tuned two octaves up, so C-4 plays them at their own rate:
// a cycle of 128 samples is then middle C (2 cents flat; finetune 2 corrects most of it).
constexpr double kRate = 8363.0 * 4;
// Every looped sample is a whole number of these periods, so its loop neither clicks nor drifts in
// pitch.
constexpr int kCycle = 128;

// Precondition: loopStart is at most s.size(), or the unsigned loop length wraps; the part from
// loopStart to the end must hold whole cycles.
XmInstrument Tonal(const char* name, std::vector<double> s, uint32_t loopStart, uint8_t volume) {
    XmInstrument ins;
    ins.name = name;
    Normalize(s, 0.9);
    ins.samples = ToSigned16(s);
    ins.loop = true;
    ins.loopStart = loopStart;
    // The loop always runs to the last sample, e.g. Bass: (48 + 1) * 128 - 48 * 128 = 128, a
    // single cycle.
    ins.loopLength = uint32_t(s.size()) - loopStart;
    ins.relativeNote = 24;
    ins.finetune = 2;
    ins.volume = volume;
    return ins;
}

XmInstrument OneShot(const char* name, std::vector<double> s, uint8_t volume) {
    XmInstrument ins;
    ins.name = name;
    // The fade comes before Normalize, so the 0.9 peak is measured on the faded signal.
    FadeEnds(s, 0, 200);
    Normalize(s, 0.9);
    ins.samples = ToSigned16(s);
    ins.relativeNote = 24;
    ins.volume = volume;
    return ins;
}

// Band-limited harmonic sum at 'cycles' periods over n samples.
template <class Amp>
double Harmonics(size_t i, size_t n, double cycles, int maxHarmonic, Amp amp) {
    // For a whole number of cycles the phase reaches exactly cycles * 2pi at i = n, so sample n
    // would equal sample 0. With n = 25600, 200 cycles are 128 samples each and 201 are slightly
    // shorter, so the two voices beat once per loop.
    double phase = kTwoPi * cycles * double(i) / double(n);
    double y = 0;
    for (int k = 1; k <= maxHarmonic; ++k) y += amp(k) * std::sin(k * phase);
    return y;
}

XmInstrument Lead() {
    // A square and a saw, 200 and 201 periods per loop: a gentle chorus.
    const size_t n = 200 * kCycle;
    std::vector<double> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = 0.55 * Harmonics(i, n, 200, 19, [](int k) { return k % 2 ? 1.0 / k : 0.0; }) +
               0.45 * Harmonics(i, n, 201, 19, [](int k) { return (k % 2 ? 1.0 : -1.0) / k; });
    XmInstrument ins = Tonal("lead", s, 0, 48);
    ins.volumeEnvelope = {{{0, 0}, {2, 64}, {10, 46}, {24, 0}}, 2};
    ins.fadeout = 1200;
    ins.vibratoSweep = 48;
    ins.vibratoDepth = 3;
    ins.vibratoRate = 10;
    return ins;
}

XmInstrument SoftLead() {
    // Mellow, flute-like: a near-triangle with a faintly detuned sine.
    const size_t n = 200 * kCycle;
    std::vector<double> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = Harmonics(i, n, 200, 15, [](int k) { return k % 2 ? ((k / 2) % 2 ? -1.0 : 1.0) / (k * k) + (k == 1 ? 0.3 : 0.0) : 0.06 / k; }) +
               0.35 * Harmonics(i, n, 201, 1, [](int) { return 1.0; });
    XmInstrument ins = Tonal("soft lead", s, 0, 54);
    ins.volumeEnvelope = {{{0, 0}, {4, 64}, {16, 52}, {34, 0}}, 2};
    ins.fadeout = 900;
    ins.vibratoSweep = 64;
    ins.vibratoDepth = 4;
    ins.vibratoRate = 9;
    return ins;
}

XmInstrument Pad() {
    // Three warm saws at 199, 200 and 201 periods per loop.
    const size_t n = 200 * kCycle;
    std::vector<double> s(n);
    // A 1/k saw, damped by 1/(1 + (k/9)²), so the 9th harmonic is halved again.
    auto warm = [](int k) { return 1.0 / k / (1 + std::pow(k / 9.0, 2)); };
    for (size_t i = 0; i < n; ++i)
        s[i] = Harmonics(i, n, 199, 28, warm) + Harmonics(i, n, 200, 28, warm) + Harmonics(i, n, 201, 28, warm);
    XmInstrument ins = Tonal("pad", s, 0, 24);
    ins.volumeEnvelope = {{{0, 0}, {18, 58}, {40, 48}, {80, 0}}, 2};
    ins.fadeout = 700;
    return ins;
}

XmInstrument Pluck() {
    // A 25 % pulse whose upper harmonics die away faster than the low ones.
    const size_t n = size_t(kRate * 0.7);
    std::vector<double> s(n);
    for (size_t i = 0; i < n; ++i) {
        double t = i / kRate;
        double phase = kTwoPi * double(i) / kCycle;
        double y = 0;
        // |sin(pi k / 4)| is zero for every 4th harmonic, which gives the 25 % pulse spectrum.
        // Harmonic k decays at 4 + 1.6k per second: 5.6 for k = 1, 39.2 for k = 22.
        for (int k = 1; k <= 22; ++k) y += std::fabs(std::sin(std::numbers::pi * k / 4)) / k * std::exp(-t * (4 + 1.6 * k)) * std::sin(k * phase);
        s[i] = y * std::min(1.0, t / 0.002);
    }
    return OneShot("pluck", s, 30);
}

XmInstrument Bass() {
    // A bright attack that settles into a round saw-plus-sub cycle, which then loops.
    const size_t attack = 48 * kCycle;
    const size_t n = attack + kCycle;
    std::vector<double> s(n);
    for (size_t i = 0; i < n; ++i) {
        double t = i / kRate;
        // At i = attack the term (1 - i / attack) has reached zero, so the brightness meets 1 and
        // the looped final cycle joins the attack without a jump.
        double bright = i < attack ? 1 + 3 * std::exp(-t / 0.03) * (1 - double(i) / attack) : 1.0;
        double phase = kTwoPi * double(i) / kCycle;
        double y = 0.8 * std::sin(phase);
        for (int k = 1; k <= 40; ++k) y += 0.7 / k / (1 + std::pow(k / (3.5 * bright), 2)) * std::sin(k * phase);
        s[i] = y;
    }
    // Only the final 128-sample cycle loops.
    XmInstrument ins = Tonal("bass", s, uint32_t(attack), 40);
    ins.volumeEnvelope = {{{0, 64}, {6, 50}, {20, 40}, {26, 0}}, 2};
    ins.fadeout = 2000;
    return ins;
}

XmInstrument Kick() {
    const size_t n = size_t(kRate * 0.4);
    std::vector<double> s(n);
    Noise noise(21);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        double t = i / kRate;
        // The pitch falls from 166 Hz toward 46 Hz. Because the phase is accumulated rather than
        // computed from t, the sweep stays continuous.
        phase += kTwoPi * (46 + 120 * std::exp(-t / 0.035)) / kRate;
        s[i] = SoftClip(1.6 * (std::sin(phase) * std::exp(-t / 0.16) + 0.3 * noise.Next() * std::exp(-t / 0.002)));
    }
    return OneShot("kick", s, 60);
}

XmInstrument Snare() {
    const size_t n = size_t(kRate * 0.3);
    std::vector<double> s(n);
    Noise noise(22);
    Svf f;
    for (size_t i = 0; i < n; ++i) {
        double t = i / kRate;
        auto o = f.Run(noise.Next(), 2800, 0.8, kRate);
        double tone = (std::sin(kTwoPi * 185 * t) + 0.6 * std::sin(kTwoPi * 330 * t)) * std::exp(-t / 0.045);
        // The high-pass and band-pass outputs of the 2800 Hz filter are summed to give the noise
        // its rattle.
        s[i] = SoftClip(1.3 * (0.7 * tone + (o.high + o.band) * 0.8 * std::exp(-t / 0.1)));
    }
    return OneShot("snare", s, 48);
}

XmInstrument Hat(const char* name, double decay, double length, uint8_t volume, uint64_t seed) {
    const size_t n = size_t(kRate * length);
    std::vector<double> s(n);
    Noise noise(seed);
    OnePole a, b;
    for (size_t i = 0; i < n; ++i) {
        double t = i / kRate;
        // Two cascaded 6000 Hz high-pass stages. Each hat gets its own noise seed.
        s[i] = b.High(a.High(noise.Next(), 6000, kRate), 6000, kRate) * std::exp(-t / decay);
    }
    return OneShot(name, s, volume);
}

}  // namespace

// The order here must match the Instrument enum (insLead = 1 ... insHatOpen = 9).
std::vector<XmInstrument> MakeInstruments() {
    return {Lead(), SoftLead(), Pad(), Pluck(), Bass(), Kick(), Snare(),
            Hat("closed hat", 0.022, 0.09, 34, 23), Hat("open hat", 0.14, 0.4, 26, 24)};
}

}  // namespace bw::audio
