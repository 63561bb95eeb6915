/*
 * Derives the counter values that recorded and replayed games read, hashes a game's state for
 * replay checkpoints, and implements the player's live input. GameStateDigest feeds fields in a
 * fixed order into Digest, using MixUnit and MixTurret for enemies and guns. LiveGameInput keeps
 * the game's clock apart from the platform's by subtracting the time spent held, and the clock
 * runs again only at the BeginFrame after a Hold.
 */
#include "game/GameInput.h"

#include <cstring>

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

// Uses the last index, far from the recorder's readings, which count up from 0; uint64_t(index) +
// 1 is 2^32 there and does not wrap.
uint32_t ServerSeededRng(uint64_t serverSeed) { return uint32_t(DerivedCounter(serverSeed, 0xFFFFFFFFu)); }

uint64_t ServerSeededCounterBase(uint64_t serverSeed) { return serverSeed; }

namespace {

// FNV-1a over little-endian values, the same on every machine.
class Digest {
public:
    void Mix(int64_t v) {
        // Bytes go in low byte first, with each multiply wrapping in 32 bits, so the hash does not
        // depend on the machine's byte order.
        for (int i = 0; i < 8; ++i) h_ = (h_ ^ static_cast<uint8_t>(v >> (8 * i))) * 16777619u;
    }
    // The exact bits: a last-bit difference in an angle is a divergence. memcpy, not
    // std::bit_cast: the libc++ of Debian's emscripten has none.
    void Mix(double v) { Mix(Bits<int64_t>(v)); }
    // The 32 float bits are sign-extended and hashed as 8 bytes, like every other value.
    void Mix(float v) { Mix(int64_t(Bits<int32_t>(v))); }
    uint32_t Value() const { return h_; }

private:
    template <typename Int, typename Float>
    static Int Bits(Float v) {
        static_assert(sizeof(Int) == sizeof(Float));
        Int bits;
        std::memcpy(&bits, &v, sizeof bits);
        return bits;
    }
    uint32_t h_ = 2166136261u;
};

// A missing turret or empty shell slot mixes -1, so both an empty slot and the order of the slots
// change the digest.
void MixTurret(Digest& d, const Turret* t) {
    if (!t) {
        d.Mix(int64_t(-1));
        return;
    }
    d.Mix(t->Angle);
    d.Mix(int64_t(t->LastShot));
    d.Mix(int64_t(t->Mode));
    for (const auto& p : t->Projectiles) {
        if (!p) {
            d.Mix(int64_t(-1));
            continue;
        }
        d.Mix(int64_t(p->Kind));
        d.Mix(p->X);
        d.Mix(p->Y);
        d.Mix(p->Fuse);
        d.Mix(p->Angle);
    }
}

void MixUnit(Digest& d, const EnemyUnit* u) {
    if (!u) {
        d.Mix(int64_t(-1));
        return;
    }
    for (int64_t v : {int64_t(u->Kind), int64_t(u->X), int64_t(u->Y), int64_t(u->DX), int64_t(u->DY),
                      int64_t(u->Decision), int64_t(u->FacingLeft), int64_t(u->HitPoints), int64_t(u->LastDecision)})
        d.Mix(v);
    MixTurret(d, u->Gun.get());
}

}  // namespace

uint32_t GameStateDigest(const Game& g, uint16_t formatVersion) {
    Digest d;
    for (int64_t v : {int64_t(g.Score), int64_t(g.Level), int64_t(g.Kills), int64_t(g.Lives), int64_t(g.Health),
                      int64_t(g.State), int64_t(g.Weapon)})
        d.Mix(v);
    for (uint16_t a : g.Ammo) d.Mix(int64_t(a));
    d.Mix(int64_t(g.Ship.X));
    // Anything mixed up to here, and its order, fixes the format-1 digests that recorded replays
    // are checked against.
    if (formatVersion < 2) {
        for (const auto& u : g.Fleet.Ships) {
            if (!u) {
                d.Mix(int64_t(-1));
                continue;
            }
            d.Mix(int64_t(u->Kind));
            d.Mix(int64_t(u->X));
            d.Mix(int64_t(u->Y));
        }
        return d.Value();
    }
    // Format 2 keeps the same prefix and appends this fixed order: generator, timers, turrets,
    // ships, support, effects and bonuses.
    for (int64_t v : {int64_t(g.Services().Rng.Seed()), int64_t(g.StateStart), int64_t(g.FreezeStart),
                      int64_t(g.Ship.Facing), int64_t(g.Fleet.Active), int64_t(g.Fleet.LastSpawnCheck)})
        d.Mix(v);
    for (const auto& t : g.Ship.Turrets) MixTurret(d, t.get());
    for (const auto& u : g.Fleet.Ships) MixUnit(d, u.get());
    for (const auto& u : g.Fleet.Support) MixUnit(d, u.get());
    for (const auto& e : g.Effects) {
        if (!e) {
            d.Mix(int64_t(-1));
            continue;
        }
        for (int64_t v : {int64_t(e->Kind), int64_t(e->Frame), int64_t(e->X), int64_t(e->Y)}) d.Mix(v);
    }
    for (const auto& b : g.Bonuses) {
        if (!b) {
            d.Mix(int64_t(-1));
            continue;
        }
        for (int64_t v : {int64_t(b->Kind), int64_t(b->X), int64_t(b->Born)}) d.Mix(v);
    }
    return d.Value();
}

uint32_t LiveGameInput::Ticks() {
    if (heldAt_) return *heldAt_;
    return platform_.clock.Ticks() - heldMs_;
}

void LiveGameInput::Hold() {
    // Only the first Hold before a frame counts; later ones keep the time frozen at that first
    // call.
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
