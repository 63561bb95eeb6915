#pragma once
// The game's one random generator: a 32-bit linear congruential generator whose Random(n) is the
// high half of seed * n.
#include <cstdint>

#include "platform/Clock.h"

namespace bw {

// One per world, owned by AppContext. A game repeats, as a replay needs, only while every random
// choice goes through it and every reseed comes from what the game's input reports.
class Random {
public:
    explicit Random(IClock& clock, uint32_t seed = 0) : clock_(clock), seed_(seed) {}
    // 0 to n - 1; 0 when n is 0.
    uint32_t Next(uint32_t n) {
        seed_ = seed_ * 0x08088405u + 1u;
        return uint32_t((uint64_t(seed_) * n) >> 32);
    }
    // Reseeds from the clock's counter; with a virtual clock runs stay repeatable.
    void Randomize() { seed_ = uint32_t(clock_.PerformanceCounter()); }
    void SetSeed(uint32_t seed) { seed_ = seed; }
    uint32_t Seed() const { return seed_; }

private:
    IClock& clock_;
    uint32_t seed_;
};

}  // namespace bw
