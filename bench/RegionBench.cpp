// Region queries as the fleet makes them every frame: unit rectangles and points against the
// open water of a level (a wide rectangle less the land outlines) and against one land piece.
#include <benchmark/benchmark.h>

#include <vector>

#include "draw/Region.h"

namespace {

using bw::Region;
using bw::Point;
using bw::Rect;

std::vector<Point> Moved(std::vector<Point> pts, int dx, int dy) {
    for (Point& p : pts) p = {p.X + dx, p.Y + dy};
    return pts;
}

struct Map {
    Region open;
    Region island;
    Map() {
        const std::vector<std::vector<Point>> land = {
            Moved({{0, 0}, {191, 83}, {205, 102}, {187, 125}, {95, 150}, {0, 168}}, 0, 200),
            Moved({{0, 35}, {17, 20}, {89, 0}, {104, 0}, {186, 48}, {197, 63}, {188, 77}, {122, 103}, {94, 102}, {0, 42}},
                  290, 180),
            Moved({{0, 45}, {9, 25}, {65, 2}, {95, 0}, {207, 44}, {207, 145}, {127, 156}, {99, 156}, {46, 136}}, 592, 250),
            Moved({{0, 0}, {800, 0}, {800, 141}, {752, 161}, {588, 220}, {522, 220}, {271, 147}, {97, 157}, {0, 148}}, 0,
                  -100),
        };
        open = Region::FromRect({-100, 0, 858, 600});
        for (size_t i = 0; i < land.size(); ++i) {
            Region piece = Region::FromPolygon(land[i].data(), int32_t(land[i].size()));
            if (i == 1) island = piece;
            open = open.Difference(piece);
        }
    }
};

// Unit-sized rectangles spread over the screen, the same sequence every run.
std::vector<Rect> Rects() {
    std::vector<Rect> rects;
    uint32_t seed = 7;
    for (int i = 0; i < 1024; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int x = int((seed >> 8) % 860) - 60;
        seed = seed * 1103515245u + 12345u;
        const int y = int((seed >> 8) % 420) + 72;
        rects.push_back({x, y, x + 60, y + 40});
    }
    return rects;
}

void BM_OpenWaterIntersectsRect(benchmark::State& state) {
    const Map map;
    const auto rects = Rects();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.open.IntersectsRect(rects[i++ & 1023]));
    }
    state.counters["bands"] = double(map.open.Bands().size());
}
BENCHMARK(BM_OpenWaterIntersectsRect);

// The slow case: a rectangle wholly on land scans every band it covers.
void BM_OpenWaterIntersectsRectOnLand(benchmark::State& state) {
    const Map map;
    const Rect onLand{300, 10, 500, 40};  // inside the harbour outline, 30 rows
    for (auto _ : state) benchmark::DoNotOptimize(map.open.IntersectsRect(onLand));
}
BENCHMARK(BM_OpenWaterIntersectsRectOnLand);

void BM_IslandIntersectsRect(benchmark::State& state) {
    const Map map;
    const auto rects = Rects();
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(map.island.IntersectsRect(rects[i++ & 1023]));
}
BENCHMARK(BM_IslandIntersectsRect);

void BM_OpenWaterContains(benchmark::State& state) {
    const Map map;
    const auto rects = Rects();
    size_t i = 0;
    for (auto _ : state) {
        const Rect& r = rects[i++ & 1023];
        benchmark::DoNotOptimize(map.open.Contains(r.Left, r.Top));
    }
}
BENCHMARK(BM_OpenWaterContains);

void BM_BuildOpenWater(benchmark::State& state) {
    for (auto _ : state) {
        Map map;
        benchmark::DoNotOptimize(map.open.Bands().data());
    }
}
BENCHMARK(BM_BuildOpenWater);

}  // namespace
