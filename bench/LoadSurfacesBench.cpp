// Loading the whole generated sprite pack into the surface store, as at start and on every
// display switch.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "resources/SurfaceStore.h"

namespace {

void BM_LoadSurfaces(benchmark::State& state) {
    // The bench binary sits in the build folder, next to the game folder the build fills.
    const std::string pack = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "game/Data/Data.pp").string();
    bw::SurfaceStore store;
    for (auto _ : state) {
        const bw::Result<void, bw::ErrorText> loaded = bw::LoadSurfaces(store, pack);
        if (!loaded) {
            state.SkipWithError(loaded.error().message().c_str());
            break;
        }
        benchmark::DoNotOptimize(store.UiImages[0].get());
    }
}
BENCHMARK(BM_LoadSurfaces)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
