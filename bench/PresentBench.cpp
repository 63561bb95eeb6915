// One frame's fixed cost: clearing the back buffer and handing it to the display.
#include <benchmark/benchmark.h>

#include "draw/Surface.h"
#include "platform/HeadlessDisplay.h"

namespace bw {
namespace {

void BM_ClearAndPresentHeadless(benchmark::State& state) {
    Surface back(kScreenWidth, kScreenHeight);
    HeadlessDisplay display;
    for (auto _ : state) {
        back.BltColorFill(nullptr, 0);
        display.Present(back.Pixels(), back.PitchBytes());
        benchmark::DoNotOptimize(display.LastFrame().data());
    }
}
BENCHMARK(BM_ClearAndPresentHeadless)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bw
