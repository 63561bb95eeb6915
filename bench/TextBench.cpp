#include <benchmark/benchmark.h>

#include "draw/ShadowText.h"
#include "draw/Surface.h"

namespace {

// A status-bar sized text as the menus draw it every frame, with the glyphs already cached.
void BM_DrawShadowText20Chars24x14(benchmark::State& state) {
    bw::FontEngine fonts(BRINEWATCH_FONT_FILE);
    bw::Surface surface(800, 600);
    surface.BltColorFill(nullptr, 0x00206080);
    const char* text = "Do you want to clear";  // 20 characters
    bw::DrawShadowText(fonts, 235, 250, 24, 14, text, surface, bw::Rgb::Hex(0x003399));
    for (auto _ : state) {
        bw::DrawShadowText(fonts, 235, 250, 24, 14, text, surface, bw::Rgb::Hex(0x003399));
        benchmark::DoNotOptimize(surface.Pixels());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawShadowText20Chars24x14)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
