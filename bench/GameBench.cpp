// The game's frame cost at its busiest, and its two inner tests: may a unit stand here, and does a
// friendly shell hit any of ten enemies. All on the generated sprite pack the game ships: the
// tests' blank placeholders have other sizes and no transparent pixels, so they cost otherwise.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "../tests/GameFixture.h"
#include "resources/SurfaceStore.h"

namespace bw {
namespace {

using testing::GameWorld;

// The pack in the build's game folder, beside the bench binary; false (and the benchmark skipped)
// when it cannot be loaded.
bool LoadRealPack(GameWorld& w, benchmark::State& state) {
    const std::string pack =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "game/Data/Data.pp").string();
    const bw::Result<void, bw::ErrorText> loaded = LoadSurfaces(w.surfaces, pack);
    if (!loaded) {
        state.SkipWithError(loaded.error().message().c_str());
        return false;
    }
    w.NewGame();
    return true;
}

// Level 9: ten enemies with their shells in flight, twenty effects, four bonuses, five support
// bombers, the player holding the trigger on weapon 4. The units are placed afresh on the game
// and layout given; turn moves the player's turrets by a hair, as turning while firing does, so
// they and their muzzle flashes are never drawn at an angle seen before.
void StageUnits(GameWorld& w, int turn) {
    Game& g = w.game();
    g.State = gsPlay;
    g.Health = 100;
    g.Lives = 3;
    g.Fleet.Clear();
    g.Fleet.Active = 1;
    g.Fleet.LastSpawnCheck = w.clock.Ticks();
    g.Ship.X = 300;
    g.Weapon = wpHeavyFan;
    g.Ammo[wpHeavyFan] = 1000;
    g.KeyState[dik::RCONTROL] = 0x80;
    const uint8_t kinds[10] = {4, 5, 6, 7, 8, 4, 5, 6, 7, 8};
    for (int k = 0; k < 10; ++k) {
        w.clock.AdvanceMicros(3);
        g.Fleet.Ships[k] = EnemyUnit::Create(g, kinds[k]);
        EnemyUnit& u = *g.Fleet.Ships[k];
        if (u.Airborne) {
            u.X = int16_t(80 + 65 * k);
            u.Y = int16_t(100 + 20 * k);
        }
        u.HitPoints = 1000;  // nobody dies during the measured frame
        for (int s = 0; s < 10; ++s)
            u.Gun->Projectiles[s].emplace(uint8_t(s % 3), int16_t(60 + 70 * k), int16_t(150 + 30 * s), 0.2 * (s - 5));
    }
    g.ClearEffects();
    for (int i = 0; i < Game::kEffectSlots; ++i)
        g.AddEffect(uint8_t(1 + i % 5), int16_t(40 * i), int16_t(120 + 20 * (i % 10)));
    for (int i = 0; i < Game::kBonusSlots; ++i) {
        g.Bonuses[i].emplace(g, uint8_t(i), int16_t(20 + 60 * i));
        g.Bonuses[i]->Born = w.clock.Ticks();
    }
    for (int i = 0; i < 5; ++i) {
        g.Fleet.CallSupport(int16_t(150 * i));
        g.Fleet.Support[i]->Y = int16_t(520 - 60 * i);
    }
    for (auto& gunner : g.Ship.Turrets)
        if (gunner) gunner->Angle += 1e-9 * turn;
    for (int s = 0; s < 15; ++s)
        g.Ship.Turrets[2]->Projectiles[s].emplace(2, int16_t(100 + 40 * s), int16_t(480 - 25 * s), 3.15 + 0.05 * (s - 7));
}

void StageBattle(GameWorld& w, int turn) {
    w.NewGame();
    w.game().Level = 9;
    w.game().Map.Generate();
    StageUnits(w, turn);
}

// The busiest frame of a level in progress: the layout is the same as on the frame before and
// the shells fly on at their angles; the turrets have turned. Only what the frame before drew
// over the play field is copied back.
void BM_BusiestFrame(benchmark::State& state) {
    GameWorld w;
    if (!LoadRealPack(w, state)) return;
    w.screen().TrackWrites(true);  // as the game's back buffer does
    StageBattle(w, 0);
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        StageUnits(w, ++turn);
        w.clock.WaitForNextTick();
        state.ResumeTiming();
        w.game().StepAndDraw(w.screen());
        benchmark::ClobberMemory();
    }
    const RotationCache& turned = w.game().Rotations();
    state.counters["turned"] = benchmark::Counter(double(turned.Misses()), benchmark::Counter::kAvgIterations);
    state.counters["reused"] = benchmark::Counter(double(turned.Hits()), benchmark::Counter::kAvgIterations);
    state.counters["kept_kB"] = double(turned.Bytes()) / 1024;
}
BENCHMARK(BM_BusiestFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same frame as the first of a new game: nothing drawn before, no picture to reuse.
void BM_BusiestFirstFrame(benchmark::State& state) {
    GameWorld w;
    if (!LoadRealPack(w, state)) return;
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        StageBattle(w, ++turn);
        w.clock.WaitForNextTick();
        state.ResumeTiming();
        w.game().StepAndDraw(w.screen());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BusiestFirstFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_CanStand(benchmark::State& state) {
    GameWorld w;
    if (!LoadRealPack(w, state)) return;
    Game& g = w.game();
    g.Level = 4;
    g.Map.Generate();
    auto ship = EnemyUnit::Create(g, ukCruiser);
    auto tank = EnemyUnit::Create(g, ukFlakCar);
    int32_t i = 0;
    for (auto _ : state) {
        const int32_t x = (i * 37) % 700, y = 72 + (i * 53) % 410;
        benchmark::DoNotOptimize(ship->CanStand(x, y));
        benchmark::DoNotOptimize(tank->CanStand(x, y));
        ++i;
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_CanStand)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FriendlyShellAgainstTenEnemies(benchmark::State& state) {
    GameWorld w;
    if (!LoadRealPack(w, state)) return;
    StageBattle(w, 0);
    Game& g = w.game();
    Projectile shell(1, 790, 580, 3.15);  // near no one: every enemy is tested
    const Turret& turret = *g.Ship.Turrets[1];
    for (auto _ : state) benchmark::DoNotOptimize(shell.HitTest(g, turret));
}
BENCHMARK(BM_FriendlyShellAgainstTenEnemies)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace bw
