#include "platform/Clock.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

namespace bw {

int64_t MonotonicNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

static uint64_t MonotonicMicros() { return uint64_t(MonotonicNanos()) / 1000; }

uint32_t SystemClock::Ticks() { return TicksAtMicroseconds(MonotonicMicros()); }

uint64_t SystemClock::PerformanceCounter() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return uint64_t(ts.tv_sec) * 1'000'000'000 + uint64_t(ts.tv_nsec);
}

// Sleeps until the monotonic clock reads at least us. An absolute deadline on the same clock
// the ticks are read from, so a wake-up can never land just before the boundary it waited for.
static void SleepUntilMicros(uint64_t us) {
    const timespec deadline{time_t(us / 1'000'000), long(us % 1'000'000) * 1000};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

void SystemClock::Sleep(uint32_t ms) { SleepUntilMicros(MonotonicMicros() + uint64_t(ms) * 1000); }

void SystemClock::WaitForNextTick() {
    const uint64_t now = MonotonicMicros();
    SleepUntilMicros((now / kTickStepMicros + 1) * kTickStepMicros);
}

uint64_t SystemClock::MicrosToNextTick() {
    const uint64_t now = MonotonicMicros();
    return (now / kTickStepMicros + 1) * kTickStepMicros - now;
}

// splitmix64's finaliser: every input bit reaches every output bit.
static uint64_t Mix(uint64_t x) {
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

uint64_t VirtualClock::PerformanceCounter() {
    const uint64_t elapsed = 1 + Mix(++readings_ ^ (uint64_t(Ticks()) << 32)) % 1024;  // 0.1 to 102.4 us
    counter_ = std::max(counter_, micros_ * 10) + elapsed;
    return counter_;
}

}  // namespace bw
