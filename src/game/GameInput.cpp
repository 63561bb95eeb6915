#include "game/GameInput.h"

#include "game/Game.h"
#include "platform/Platform.h"

namespace bw {

uint64_t DerivedCounter(uint64_t base, uint32_t index) {
    // splitmix64 of the base and the index
    uint64_t z = base + (uint64_t(index) + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Still a counter: it rises with every reading.
    return base + (uint64_t(index) << 32) + (z & 0xFFFFFFFFull);
}

uint32_t GameStateDigest(const Game& g) {
    uint32_t h = 2166136261u;
    auto mix = [&h](int64_t v) {
        for (int i = 0; i < 8; ++i) h = (h ^ static_cast<uint8_t>(v >> (8 * i))) * 16777619u;
    };
    mix(g.Score);
    mix(g.Level);
    mix(g.Kills);
    mix(g.Lives);
    mix(g.Health);
    mix(g.State);
    mix(g.Weapon);
    for (uint16_t a : g.Ammo) mix(a);
    mix(g.Ship.X);
    for (const auto& u : g.Fleet.Ships) {
        if (!u) {
            mix(-1);
            continue;
        }
        mix(u->Kind);
        mix(u->X);
        mix(u->Y);
    }
    return h;
}

uint32_t LiveGameInput::Ticks() {
    if (heldAt_) return *heldAt_;
    return platform_.clock.Ticks() - heldMs_;
}

void LiveGameInput::Hold() {
    if (!heldAt_) heldAt_ = Ticks();
}

void LiveGameInput::BeginFrame(Game&) {
    if (!heldAt_) return;
    // Resume where it stood: the held span never happened for the game.
    heldMs_ = platform_.clock.Ticks() - *heldAt_;
    heldAt_.reset();
}

uint64_t LiveGameInput::PerformanceCounter() { return platform_.clock.PerformanceCounter(); }

bool LiveGameInput::KeyState(std::array<uint8_t, 256>& out) { return platform_.keyboard.GetState(out); }

MouseState LiveGameInput::Mouse() { return platform_.mouse.GetState(); }

}  // namespace bw
