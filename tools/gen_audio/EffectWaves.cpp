#include "EffectWaves.h"

#include "Synth.h"

namespace bw::audio {
namespace {

using Buffer = std::vector<double>;

// Sum of harmonics of f with amplitude amp(k) below limitHz; phase is carried by the caller.
template <class Amp>
double Additive(double phase, double f, double limitHz, Amp amp) {
    double y = 0;
    for (int k = 1; k * f < limitHz; ++k) y += amp(k) * std::sin(k * phase);
    return y;
}

// Menu click: a very short, bright tick.
Buffer Click(int32_t rate, int32_t n) {
    Buffer s(size_t(n), 0.0);
    for (int32_t i = 1; i < n; ++i) {
        double t = double(i) / rate;
        s[i] = std::sin(kTwoPi * 1900 * t) * std::exp(-t / 0.0011) + 0.35 * std::sin(kTwoPi * 3100 * t) * std::exp(-t / 0.0005);
    }
    FadeEnds(s, 0, 3);
    Normalize(s, 0.75);
    return s;
}

// Brass-like tone: odd harmonics strong, even ones softer, band-limited to the rate.
double Brass(double phase, double f, double limit) {
    return Additive(phase, f, limit, [](int k) { return (k % 2 ? 1.0 : 0.45) / (k * std::sqrt(double(k))); });
}

// Start fanfare: a rising arpeggio into a held major chord with vibrato.
Buffer Fanfare(int32_t rate, int32_t n) {
    Buffer s(size_t(n), 0.0);
    const double limit = rate * 0.45;
    struct Note { double start, midi, gain; } notes[] = {
        {0.000, 67, 0.8}, {0.075, 72, 0.8}, {0.150, 76, 0.8},  // G4 C5 E5
        {0.225, 84, 1.0}, {0.225, 79, 0.5}, {0.225, 76, 0.45}, {0.225, 72, 0.45},  // C6 over G5 E5 C5
    };
    const double end = double(n) / rate;
    for (const Note& note : notes) {
        bool held = note.start >= 0.2;
        double stop = held ? end : note.start + 0.085;
        double phase = 0;
        for (int32_t i = int32_t(note.start * rate); i < n && i < int32_t(stop * rate); ++i) {
            double t = double(i) / rate - note.start;
            double vib = held && t > 0.15 ? 1 + 0.006 * std::sin(kTwoPi * 5.5 * (t - 0.15)) : 1.0;
            double f = MidiHz(note.midi) * vib;
            phase += kTwoPi * f / rate;
            double env = std::min(1.0, t / 0.008);
            if (held) env *= (0.85 + 0.15 * std::exp(-t / 0.05)) * std::min(1.0, (end - t - note.start) / 0.25);
            else env *= std::min(1.0, (stop - note.start - t) / 0.01);
            s[i] += note.gain * env * Brass(phase, f, limit);
        }
    }
    FadeEnds(s, 0, 64);
    Normalize(s, 0.85);
    return s;
}

// Losing jingle: three falling "wah" notes and a long sagging last one, on a muted horn whose
// filter opens and closes with each note.
Buffer Jingle(int32_t rate, int32_t n) {
    Buffer s(size_t(n), 0.0);
    const double limit = rate * 0.45;
    const double starts[] = {0.0, 0.32, 0.64, 0.96};
    const double midis[] = {67, 66, 65, 64};
    const double end = double(n) / rate;
    double phase = 0;
    for (int32_t i = 0; i < n; ++i) {
        double t = double(i) / rate;
        int k = t >= starts[3] ? 3 : t >= starts[2] ? 2 : t >= starts[1] ? 1 : 0;
        double local = t - starts[k];
        double len = k == 3 ? end - starts[3] : 0.32;
        double midi = midis[k];
        if (k == 3) midi -= 0.5 * std::max(0.0, local - 0.35) / (len - 0.35) + 0.15 * std::sin(kTwoPi * 4.5 * local) * std::min(1.0, local / 0.3);
        double f = MidiHz(midi);
        phase += kTwoPi * f / rate;
        // The wah: cutoff opens quickly then closes over the note.
        double open = std::sin(std::numbers::pi * std::min(1.0, local / (k == 3 ? 0.6 : len)));
        double cutoff = 350 + 1500 * open;
        double y = Additive(phase, f, limit, [&](int h) { return 1.0 / h / (1 + std::pow(h * f / cutoff, 2)); });
        double env = std::min(1.0, local / 0.02) * std::min(1.0, (len - local) / 0.04);
        if (k == 3) env *= std::min(1.0, (len - local) / 0.5);
        s[i] = y * env;
    }
    FadeEnds(s, 0, 32);
    Normalize(s, 0.85);
    return s;
}

// Light gun: a cracking noise burst with a fast falling pop under it.
Buffer Shot(int32_t rate, int32_t n) {
    Buffer s(size_t(n), 0.0);
    Noise noise(3);
    OnePole hp, lp;
    double phase = 0;
    for (int32_t i = 0; i < n; ++i) {
        double t = double(i) / rate;
        double crack = hp.High(noise.Next(), 600, rate) * std::exp(-t / 0.012);
        double f = 220 + 900 * std::exp(-t / 0.015);
        phase += kTwoPi * f / rate;
        double pop = (std::sin(phase) + 0.3 * std::sin(2 * phase)) * std::exp(-t / 0.03);
        s[i] = SoftClip(1.6 * (0.9 * crack + 0.8 * pop));
        s[i] = lp.Low(s[i], 3200, rate);
    }
    FadeEnds(s, 2, 48);
    Normalize(s, 0.9);
    return s;
}

// Cannon: a sharp muzzle crack, then a deep falling boom and a rolling noise tail.
Buffer Cannon(int32_t rate, int32_t n) {
    Buffer s(size_t(n), 0.0);
    Noise noise(4);
    OnePole lp1, lp2, hp;
    double phase = 0;
    for (int32_t i = 0; i < n; ++i) {
        double t = double(i) / rate;
        double f = 42 + 90 * std::exp(-t / 0.05);
        phase += kTwoPi * f / rate;
        double boom = std::sin(phase) * std::exp(-t / 0.13);
        double x = noise.Next();
        double crack = hp.High(x, 1500, rate) * std::exp(-t / 0.006);
        double cutoff = 250 + 2600 * std::exp(-t / 0.04);
        double roll = lp2.Low(lp1.Low(x, cutoff, rate), cutoff, rate) * std::exp(-t / 0.11) * 2.2;
        s[i] = SoftClip(1.8 * (0.9 * boom + 0.6 * roll + 0.5 * crack));
    }
    FadeEnds(s, 2, 160);
    Normalize(s, 0.92);
    return s;
}

// Explosion: a blast of darkening noise with a low rumble and scattered crackles.
Buffer Explosion(int32_t rate, int32_t n) {
    Buffer s(size_t(n), 0.0);
    Noise noise(6), crackles(66);
    OnePole lp1, lp2, rumbleLp;
    double phase = 0, crackle = 0;
    for (int32_t i = 0; i < n; ++i) {
        double t = double(i) / rate;
        double x = noise.Next();
        double cutoff = 140 + 2200 * std::exp(-t / 0.12);
        double body = lp2.Low(lp1.Low(x, cutoff, rate), cutoff, rate) * 2.5;
        double env = std::min(1.0, t / 0.004) * (0.75 * std::exp(-t / 0.35) + 0.25 * std::exp(-t / 0.9));
        double wobble = rumbleLp.Low(noise.Next(), 8, rate) * 30;
        phase += kTwoPi * (38 + 20 * std::exp(-t / 0.2) + wobble) / rate;
        double rumble = std::sin(phase) * std::exp(-t / 0.5);
        if (t < 0.7 && crackles.Next() > 0.993 - 0.01 * t) crackle = crackles.Next() * 0.9;
        crackle *= 0.8;
        s[i] = SoftClip(1.5 * (body * env + 0.7 * rumble + crackle * std::exp(-t / 0.3)));
    }
    FadeEnds(s, 2, 400);
    Normalize(s, 0.92);
    return s;
}

// Helicopter rotor: 14 blade beats a second over a turbine whine. Every component repeats
// exactly once a second and the noise is filtered around the loop, so the wave loops seamlessly.
Buffer Rotor(int32_t rate, int32_t n) {
    Buffer noise(static_cast<size_t>(n));
    Noise src(7);
    for (double& v : noise) v = src.Next();
    Buffer chop(static_cast<size_t>(n));
    Svf bp;
    for (int pass = 0; pass < 3; ++pass)
        for (int32_t i = 0; i < n; ++i) chop[i] = bp.Run(noise[i], 320, 1.2, rate).band;
    Buffer s(static_cast<size_t>(n));
    const double seconds = double(n) / rate;
    const double beats = std::round(14 * seconds), whine = std::round(780 * seconds), thump = std::round(62 * seconds);
    for (int32_t i = 0; i < n; ++i) {
        double u = double(i) / n;  // one loop = 0..1
        double beat = std::pow(0.5 + 0.5 * std::cos(kTwoPi * beats * u), 6);
        s[i] = 1.6 * chop[i] * (0.25 + beat) + 0.45 * beat * std::sin(kTwoPi * thump * u) +
               0.05 * std::sin(kTwoPi * whine * u) + 0.03 * std::sin(kTwoPi * 2 * whine * u);
    }
    Normalize(s, 0.85);
    return s;
}

// The intro's hit: a heavy impact with a metallic ring.
Buffer Impact(int32_t rate, int32_t n) {
    Buffer s(size_t(n), 0.0);
    Noise noise(8);
    OnePole lp;
    double phase = 0;
    const double partials[] = {417, 1093, 1718, 2377, 3011};
    const double gains[] = {0.5, 0.35, 0.25, 0.18, 0.1};
    for (int32_t i = 0; i < n; ++i) {
        double t = double(i) / rate;
        phase += kTwoPi * (48 + 80 * std::exp(-t / 0.06)) / rate;
        double low = std::sin(phase) * std::exp(-t / 0.28);
        double burst = lp.Low(noise.Next(), 200 + 3000 * std::exp(-t / 0.02), rate) * std::exp(-t / 0.05) * 2;
        double ring = 0;
        for (int k = 0; k < 5; ++k) ring += gains[k] * std::sin(kTwoPi * partials[k] * t) * std::exp(-t / (0.32 - 0.04 * k));
        s[i] = SoftClip(1.7 * (low + 0.7 * burst + 0.55 * ring * std::min(1.0, t / 0.002)));
    }
    FadeEnds(s, 2, 240);
    Normalize(s, 0.92);
    return s;
}

// Bonus chime: three quick rising bell notes.
Buffer Chime(int32_t rate, int32_t n) {
    Buffer s(size_t(n), 0.0);
    struct Note { double start, midi; } notes[] = {{0.0, 88}, {0.06, 95}, {0.12, 100}};  // E6 B6 E7
    for (const Note& note : notes) {
        double f = MidiHz(note.midi);
        for (int32_t i = int32_t(note.start * rate); i < n; ++i) {
            double t = double(i) / rate - note.start;
            double env = std::min(1.0, t / 0.002) * std::exp(-t / 0.07);
            double y = std::sin(kTwoPi * f * t) + (2.76 * f < rate * 0.45 ? 0.25 * std::sin(kTwoPi * 2.76 * f * t) * std::exp(-t / 0.03) : 0.0);
            s[i] += 0.8 * env * y;
        }
    }
    FadeEnds(s, 0, 120);
    Normalize(s, 0.8);
    return s;
}

}  // namespace

const std::array<EffectSpec, 10>& Effects() {
    static const std::array<EffectSpec, 10> specs = {{
        {"CheckMenu", 8000, 25}, {"Win", 11025, 9215}, {"Loose", 8000, 13907}, {"Shot", 8000, 892},
        {"Snarad", 11025, 5335}, {"Bomba", 11025, 5335}, {"Expl", 8000, 11180}, {"Vert", 8000, 8000},
        {"Hit", 8000, 6223}, {"Bonus", 11025, 2919},
    }};
    return specs;
}

std::vector<uint8_t> SynthEffect(int index) {
    if (index == 5) index = 4;  // the bomb shares the cannon's samples
    const EffectSpec& e = Effects()[index];
    Buffer (*const synth[10])(int32_t, int32_t) = {Click, Fanfare, Jingle, Shot, Cannon, Cannon, Explosion, Rotor, Impact, Chime};
    return ToUnsigned8(synth[index](e.rate, e.bytes), 100 + index);
}

}  // namespace bw::audio
