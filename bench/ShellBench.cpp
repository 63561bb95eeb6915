// One frame of the menu screens, drawn by the real shell on the headless platform: clear, the
// screen's pictures, collections and texts, and the present. The sprite pack is loaded when the
// build's game folder holds one, so the pictures are the real ones.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "platform/HeadlessPlatform.h"
#include "resources/SoundSystem.h"
#include "shell/Program.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// The game folder beside the benchmark executable (build/game), where the pack is generated.
fs::path GameDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path("game") : exe.parent_path() / "game";
}

void BM_ShellFrame(benchmark::State& state, uint32_t screen) {
    const fs::path dir = fs::temp_directory_path() / ("bw_shell_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Config.cfg goes to a scratch folder; the pack is read from the game folder.
    {
        HeadlessPlatform hp;
        RecordingSoundSystem sound;
        Program program(hp.platform, sound, GamePaths{GameDir(), dir});
        program.Start();
        MainWindow& form = program.Form();
        program.Context().ScreenState = screen;
        for (auto _ : state) {
            form.LastFrameEnd = hp.clock.Ticks() - 10;
            benchmark::DoNotOptimize(form.RenderFrame());
        }
        state.counters["pack"] = program.Context().Surfaces.UiImages[0] ? 1 : 0;
    }
    fs::remove_all(dir);
}

BENCHMARK_CAPTURE(BM_ShellFrame, MainMenu, uint32_t(scrMainMenu))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ShellFrame, HighScores, uint32_t(scrHighScores))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ShellFrame, Options, uint32_t(scrOptions))->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bw
