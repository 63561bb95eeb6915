// Mixing cost: one second of audio at 48 kHz, in device-sized blocks, with the in-game music and
// eight effects playing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "resources/SoundSystemImpl.h"

namespace {

namespace fs = std::filesystem;

// The build folder: the benchmark runs from build/ and the assets are generated there.
fs::path BuildDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

void BM_MixOneSecond(benchmark::State& state) {
    static const char* names[10] = {"CheckMenu", "Win", "Loose", "Shot", "Snarad", "Bomba", "Expl", "Vert", "Hit", "Bonus"};
    std::vector<std::vector<uint8_t>> waves(10);
    for (int i = 0; i < 10; ++i) {
        std::ifstream in(BuildDir() / "assets" / "waves" / (std::string(names[i]) + ".wav"), std::ios::binary);
        waves[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto sound = bw::SoundSystemImpl::Headless(48000, [&](int i) { return std::span<const uint8_t>(waves[i]); },
                                               (BuildDir() / "game" / "sound").string() + "/");
    sound->PlayMusic("1.xm");
    if (sound->CurrentMusic().empty()) state.SkipWithError("1.xm not found; build the assets first");
    constexpr int32_t kBlock = 512;
    std::vector<int16_t> buf(kBlock * 2);
    for (auto _ : state) {
        for (int index : {bw::sndExplosion, bw::sndExplosion, bw::sndExplosion, bw::sndRotor, bw::sndHeavyGun, bw::sndBomb, bw::sndGameLost, bw::sndFanfare})
            sound->Play(index);
        for (int32_t done = 0; done < 48000; done += kBlock) {
            sound->Render(buf.data(), kBlock);
            benchmark::DoNotOptimize(buf.data());
        }
    }
}
BENCHMARK(BM_MixOneSecond)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace
