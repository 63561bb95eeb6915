#include <benchmark/benchmark.h>

#include "draw/ShadowText.h"
#include "draw/Shapes.h"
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

namespace {

// The HUD's three lines and the weapon frame as a frame of play draws them, on the panel's
// background: Arg 0 through the font engine every frame, Arg 1 kept from frame to frame.
void BM_HudLines(benchmark::State& state) {
    bw::FontEngine fonts(BRINEWATCH_FONT_FILE);
    bw::Surface surface(800, 600);
    const bool kept = state.range(0) != 0;
    bw::ShadowTextLine ammo, level, score;
    bw::RoundFrame frame;
    const bw::Rgb white{255, 255, 255}, yellow{255, 255, 0};
    // Blending costs the same over any background: the panel is laid once, outside the timing.
    surface.BltColorFill(nullptr, 0x00206080);
    for (auto _ : state) {
        if (kept) {
            frame.Draw(651, 6, 35, 51, yellow, surface);
            ammo.Draw(fonts, 592, 20, 16, 10, "37", surface, white);
            level.Draw(fonts, 72, 10, 42, 24, "9", surface, white);
            score.Draw(fonts, 180, 32, 24, 18, "12450", surface, white);
        } else {
            bw::FrameRoundRect(651, 6, 35, 51, yellow, surface);
            bw::DrawShadowText(fonts, 592, 20, 16, 10, "37", surface, white);
            bw::DrawShadowText(fonts, 72, 10, 42, 24, "9", surface, white);
            bw::DrawShadowText(fonts, 180, 32, 24, 18, "12450", surface, white);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HudLines)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
