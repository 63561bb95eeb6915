/*
 * Times three drawing paths onto an 800x600 screen: a turret sprite rotated directly, the same
 * sprite drawn through a RotationCache that is kept between calls, and a color-keyed blit from a
 * sprite sheet. The benchmark argument supplies the angle or the x position, so each function
 * covers several cases.
 */
#include <benchmark/benchmark.h>

#include "draw/Rotate.h"
#include "draw/Surface.h"

namespace bw {
namespace {

// A turret-sized sprite with a transparent border, as the game draws every frame.
Surface TurretSprite() {
    Surface s(26, 47);
    for (int y = 0; y < 47; ++y)
        for (int x = 0; x < 26; ++x)
            s.At(x, y) = (x < 3 || x > 22 || y < 2) ? kMagentaPixel : 0x00406080u + uint32_t(x * 3 + y);
    return s;
}

void BM_DrawRotated(benchmark::State& state) {
    Surface sprite = TurretSprite();
    Surface screen(800, 600);
    // The argument is in thousandths, so Arg 785 becomes 0.785 and Arg 4712 becomes 4.712.
    const long double angle = static_cast<long double>(state.range(0)) / 1000.0L;
    for (auto _ : state) {
        DrawRotated(sprite, screen, {13, 10}, angle, 26, 47, 400, 300);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawRotated)->Arg(0)->Arg(785)->Arg(2000)->Arg(4712);

// The same turret drawn again at the angle of the frame before, from the cache.
void BM_DrawRotatedAgain(benchmark::State& state) {
    Surface sprite = TurretSprite();
    Surface screen(800, 600);
    // The cache lives outside the loop, so every iteration after the first asks for an angle it
    // has already seen.
    RotationCache cache;
    const long double angle = static_cast<long double>(state.range(0)) / 1000.0L;
    for (auto _ : state) {
        cache.DrawRotated(sprite, screen, {13, 10}, angle, 26, 47, 400, 300);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawRotatedAgain)->Arg(785);

void BM_ClippedBlit(benchmark::State& state) {
    Surface sheet(64 * 15, 64);
    // Every fifth pixel has the key color, so the blit has transparent pixels to skip.
    for (int i = 0; i < 64 * 15 * 64; ++i) sheet.Pixels()[i] = (i % 5 == 0) ? kMagentaPixel : 0x00102030u + uint32_t(i);
    sheet.SetColorKey(kMagentaPixel);
    Surface screen(800, 600);
    const int16_t x = int16_t(state.range(0));
    for (auto _ : state) {
        // The source is the third 64-wide cell. At x 770 it ends at 834, which overhangs the
        // 800-wide screen by 34 columns and so takes the clipped path.
        ClippedBlit(sheet, screen, {128, 0, 192, 64}, x, 300);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ClippedBlit)->Arg(300)->Arg(770);

}  // namespace
}  // namespace bw
