#pragma once
// Time as the game sees it: a wrapping 32-bit millisecond tick that advances in steps of
// 15 or 16 ms (64 steps a second, like the system tick the game was tuned on), a
// high-resolution counter for reseeding, and sleep.
#include <cstdint>

namespace bw {

// Every reading of time goes through this, so that a headless run or a test can replace real
// time with virtual time and repeat a game frame for frame.
class IClock {
public:
    virtual ~IClock() = default;
    virtual uint32_t Ticks() = 0;
    virtual uint64_t PerformanceCounter() = 0;
    virtual void Sleep(uint32_t ms) = 0;
    // Blocks until Ticks() has moved on from its current value (used instead of spinning).
    virtual void WaitForNextTick() = 0;
};

constexpr uint64_t kTickStepMicros = 15625;  // 1e6 / 64

// Tick value of a time in microseconds: floor(step) * 15.625 ms, truncated, modulo 2^32.
constexpr uint32_t TicksAtMicroseconds(uint64_t us) {
    const uint64_t step = us / kTickStepMicros;
    return uint32_t(step * 1000 / 64);
}

// The start of the first tick step, within the first 2^32 ms, whose tick value is at least
// ticks. Lets a test put the clock just before the 32-bit wrap.
constexpr uint64_t MicrosAtTicks(uint32_t ticks) {
    const uint64_t step = (uint64_t(ticks) * 64 + 999) / 1000;
    return step * kTickStepMicros;
}

// The monotonic clock in nanoseconds: what the ticks and the --timing lines are read from.
int64_t MonotonicNanos();

// Real time: ticks count from the monotonic clock's origin (roughly uptime, as the old tick did).
class SystemClock final : public IClock {
public:
    uint32_t Ticks() override;
    uint64_t PerformanceCounter() override;  // nanoseconds
    void Sleep(uint32_t ms) override;
    void WaitForNextTick() override;
    // Real time left until Ticks() moves on.
    static uint64_t MicrosToNextTick();
};

// Virtual time for tests and headless runs: only Sleep, WaitForNextTick and the setters move it.
class VirtualClock final : public IClock {
public:
    explicit VirtualClock(uint64_t startMicros = 100'000'000) : micros_(startMicros) {}
    uint32_t Ticks() override { return TicksAtMicroseconds(micros_); }
    // 10 MHz, as a typical counter. Like a real one it moves on between two readings in the same
    // tick, by an amount that is a hash of the reading's number and the tick: the game reseeds
    // many times a frame, and a counter that stood still for the frame would tie every random
    // choice to the frame number. Repeatable: the same readings give the same values.
    uint64_t PerformanceCounter() override;
    // The value the last PerformanceCounter() call returned.
    uint64_t LastPerformanceCounter() const { return counter_; }
    void Sleep(uint32_t ms) override { micros_ += uint64_t(ms) * 1000; }
    void WaitForNextTick() override { micros_ = (micros_ / kTickStepMicros + 1) * kTickStepMicros; }
    void AdvanceMicros(uint64_t us) { micros_ += us; }
    void SetMicros(uint64_t us) { micros_ = us; }
    void SetTicks(uint32_t ticks) { micros_ = MicrosAtTicks(ticks); }
    uint64_t Micros() const { return micros_; }

private:
    uint64_t micros_;
    uint64_t counter_ = 0;
    uint64_t readings_ = 0;
};

}  // namespace bw
