#include "platform/Clock.h"

#include <time.h>

#include <cerrno>

namespace bw {

static uint64_t MonotonicMicros() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1'000'000 + uint64_t(ts.tv_nsec) / 1000;
}

uint32_t SystemClock::Ticks() { return TicksAtMicroseconds(MonotonicMicros()); }

uint64_t SystemClock::PerformanceCounter() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return uint64_t(ts.tv_sec) * 1'000'000'000 + uint64_t(ts.tv_nsec);
}

static void SleepMicros(uint64_t us) {
    timespec req{time_t(us / 1'000'000), long(us % 1'000'000) * 1000};
    while (nanosleep(&req, &req) == -1 && errno == EINTR) {
    }
}

void SystemClock::Sleep(uint32_t ms) { SleepMicros(uint64_t(ms) * 1000); }

void SystemClock::WaitForNextTick() {
    const uint64_t now = MonotonicMicros();
    const uint64_t next = (now / 15625 + 1) * 15625;
    SleepMicros(next - now);
}

}  // namespace bw
