// The generated audio: effect formats, loopability, the modules in libxmp and reproducibility.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "SoundTestSupport.h"
#include "resources/SoundMixer.h"
#include "resources/SoundMusic.h"
#include "resources/WaveFile.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// The game directory comes from the build; its parent is the build directory, where the generated
// waves lie under assets/waves.
const fs::path kGameDir = BRINEWATCH_GAME_DIR;
const fs::path kBuildDir = kGameDir.parent_path();
const fs::path kWaveDir = kBuildDir / "assets" / "waves";

// A failed load is recorded as a non-fatal failure and yields an empty WaveData, so the caller
// goes on and its own checks on rate and size fail too.
WaveData LoadWave(const std::string& name) {
    const Result<WaveData> w = LoadWaveFile((kWaveDir / (name + ".wav")).string());
    EXPECT_TRUE(w.ok()) << w.error();
    return w.value_or(WaveData{});
}

std::vector<uint8_t> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AudioAssetsTest, EffectsHaveTheirRatesAndSizes) {
    // The cases must stay in the mixer's item order: entry i is matched by name against
    // SoundMixer::Items()[i].
    struct Case { const char* name; int32_t rate; size_t bytes; } cases[] = {
        {"CheckMenu", 8000, 25}, {"Win", 11025, 9215}, {"Loose", 8000, 13907}, {"Shot", 8000, 892},
        {"Snarad", 11025, 5335}, {"Bomba", 11025, 5335}, {"Expl", 8000, 11180}, {"Vert", 8000, 8000},
        {"Hit", 8000, 6223}, {"Bonus", 11025, 2919},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_STREQ(SoundMixer::Items()[i].name, c.name);
        WaveData w = LoadWave(c.name);
        EXPECT_EQ(w.rate, c.rate) << c.name;
        EXPECT_EQ(w.samples.size(), c.bytes) << c.name;
        // An empty wave has already failed its size check; this skips the peak and click checks,
        // which would read front() and back() of nothing.
        if (w.samples.empty()) continue;
        int peak = 0;
        // Samples are unsigned 8-bit with silence at 128, so the peak is the largest distance from
        // 128; a sample of 200 counts as 72.
        for (uint8_t s : w.samples) peak = std::max(peak, std::abs(int(s) - 128));
        EXPECT_GT(peak, 60) << c.name << " is too quiet";
        // Vert is left out because it loops; RotorLoopsWithoutAJump checks its seam instead.
        if (std::string(c.name) != "Vert") {
            EXPECT_LE(std::abs(int(w.samples.front()) - 128), 4) << c.name << " starts with a click";
            EXPECT_LE(std::abs(int(w.samples.back()) - 128), 4) << c.name << " ends with a click";
        }
    }
    // The two effects must hold the very same samples, not just the same size.
    EXPECT_EQ(LoadWave("Bomba").samples, LoadWave("Snarad").samples);
}

TEST(AudioAssetsTest, RotorLoopsWithoutAJump) {
    WaveData w = LoadWave("Vert");
    ASSERT_FALSE(w.samples.empty());
    // The step across the seam is no bigger than the steps just before and after it.
    const size_t n = w.samples.size();
    // Takes the largest step between neighbours among the first 200 and the last 200 samples. It
    // needs at least 200 samples; Vert is expected to have 8000.
    int nearSeam = 0;
    for (size_t i = 1; i < 200; ++i) {
        nearSeam = std::max(nearSeam, std::abs(int(w.samples[i]) - int(w.samples[i - 1])));
        nearSeam = std::max(nearSeam, std::abs(int(w.samples[n - i]) - int(w.samples[n - i - 1])));
    }
    // Looping joins the last sample to the first. If the largest nearby step is 5, a jump of 6
    // across the seam fails.
    EXPECT_LE(std::abs(int(w.samples.back()) - int(w.samples.front())), nearSeam);
}

TEST(AudioAssetsTest, ModulesLoadPlayAndLastAMinute) {
    for (const char* name : {"1.xm", "2.xm"}) {
        const auto loaded = MusicTrack::Load((kGameDir / "sound" / name).string(), 48000);
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        const auto& track = *loaded;
        EXPECT_GE(track->OrderCount(), 8) << name;
        EXPECT_GE(track->DurationMs(), 60000) << name;
        EXPECT_LE(track->DurationMs(), 180000) << name;
        // Twelve seconds in, the track is past its first pattern and still sounding.
        std::vector<int16_t> buf(48000 * 2);
        double quietest = 1e9;
        for (int second = 0; second < 12; ++second) {
            track->Render(buf.data(), 48000);
            double sum = 0;
            int clipped = 0;
            for (int16_t v : buf) {
                sum += double(v) * v;
                clipped += v == 32767 || v == -32768;
            }
            // The RMS of each second; the quietest second over the twelve must stay above 1000.
            quietest = std::min(quietest, std::sqrt(sum / double(buf.size())));
            EXPECT_EQ(clipped, 0) << name << " clips in second " << second;
        }
        EXPECT_GT(quietest, 1000) << name << " has a silent second";
        // After twelve seconds of rendering, playback must have moved past order 0.
        EXPECT_GE(track->Order(), 1) << name;
    }
}

// Pearson correlation of the two channels and their level ratio over the first minute at
// 48 kHz; a mix panned to the middle correlates at 1.
struct StereoFigures {
    // These defaults are returned when the module fails to load.
    double correlation = 1, balanceDb = 0;
};

StereoFigures MeasureStereo(const fs::path& module) {
    auto loaded = MusicTrack::Load(module.string(), 48000);
    EXPECT_TRUE(loaded.ok()) << (loaded ? "" : loaded.error());
    if (!loaded) return {};
    auto track = std::move(loaded).value();
    std::vector<int16_t> buf(48000 * 2);
    double sl = 0, sr = 0, sll = 0, srr = 0, slr = 0, n = 0;
    for (int second = 0; second < 60; ++second) {
        track->Render(buf.data(), 48000);
        for (size_t i = 0; i < buf.size(); i += 2) {
            const double l = buf[i], r = buf[i + 1];
            sl += l, sr += r, sll += l * l, srr += r * r, slr += l * r, n += 1;
        }
    }
    // Sums of squares and products, less the mean terms, give the variances and covariance for
    // Pearson's r. The balance is the energy ratio in decibels: twice the energy on the left gives
    // about +3.01 dB.
    const double cl = sll - sl * sl / n, cr = srr - sr * sr / n, clr = slr - sl * sr / n;
    return {clr / std::sqrt(cl * cr), 10 * std::log10(sll / srr)};
}

TEST(AudioAssetsTest, ModulesAreStereo) {
    for (const char* name : {"1.xm", "2.xm"}) {
        const StereoFigures f = MeasureStereo(kGameDir / "sound" / name);
        // Printed so the figures show in the test log even when the checks pass.
        std::printf("%s: channel correlation %.4f, left/right %.2f dB\n", name, f.correlation, f.balanceDb);
        EXPECT_LT(f.correlation, 0.95) << name << " is practically mono";
        EXPECT_GT(f.correlation, 0.5) << name << " falls apart into two channels";
        EXPECT_LT(std::fabs(f.balanceDb), 1.0) << name << " leans to one side";
    }
}

TEST(AudioAssetsTest, MusicStartsSwitchesAndStops) {
    soundtest::TestWaves waves;
    // A headless system at 48 kHz with test waves; the music folder ends in a slash because track
    // names are appended to it.
    auto sound = SoundSystemImpl::Headless(48000, waves.Source(), (kGameDir / "sound").string() + "/");
    sound->PlayMusic("2.xm");
    EXPECT_EQ(sound->CurrentMusic(), "2.xm");
    EXPECT_GT(soundtest::RenderRms(*sound, 48000 * 10).left, 500);
    EXPECT_GE(sound->MusicOrder(), 1);

    // A new track, or the same one again, starts from its beginning.
    for (const char* name : {"1.xm", "1.xm"}) {
        sound->PlayMusic(name);
        EXPECT_EQ(sound->CurrentMusic(), name);
        EXPECT_EQ(sound->MusicOrder(), 0);
        EXPECT_GT(soundtest::RenderRms(*sound, 48000 * 2).left, 500) << name;
        EXPECT_EQ(sound->MusicOrder(), 0);
    }

    sound->StopMusic();
    // After stopping, the order reads -1 and the track name is empty.
    EXPECT_EQ(sound->MusicOrder(), -1);
    EXPECT_EQ(sound->CurrentMusic(), "");
    EXPECT_TRUE(soundtest::RenderSilent(*sound, 4800));
}

TEST(AudioAssetsTest, GeneratorIsDeterministic) {
    const fs::path tool = kBuildDir / "tools" / "gen_audio" / "gen_audio";
    ASSERT_TRUE(fs::exists(tool)) << tool;
    const fs::path out = fs::temp_directory_path() / ("gen_audio_test_" + std::to_string(::getpid()));
    fs::remove_all(out);
    std::string cmd;
    // Each part is wrapped in single quotes for the shell: the tool, then its game and assets
    // output directories.
    for (const fs::path& part : {tool, out / "game", out / "assets"}) cmd.append("'").append(part.string()).append("' ");
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::vector<std::pair<fs::path, fs::path>> pairs = {
        {out / "game" / "sound" / "1.xm", kGameDir / "sound" / "1.xm"},
        {out / "game" / "sound" / "2.xm", kGameDir / "sound" / "2.xm"},
        {out / "assets" / "embedded_waves.cpp", kBuildDir / "assets" / "embedded_waves.cpp"},
    };
    for (const char* name : {"CheckMenu", "Win", "Loose", "Shot", "Snarad", "Bomba", "Expl", "Vert", "Hit", "Bonus"})
        pairs.push_back({out / "assets" / "waves" / (std::string(name) + ".wav"), kWaveDir / (std::string(name) + ".wav")});
    // Each freshly written file must be non-empty and equal, byte for byte, to the copy the build
    // made.
    for (auto& [fresh, built] : pairs) {
        auto a = ReadBytes(fresh);
        EXPECT_FALSE(a.empty()) << fresh;
        EXPECT_TRUE(a == ReadBytes(built)) << fresh << " differs from " << built;
    }
    fs::remove_all(out);
}

}  // namespace
}  // namespace bw
