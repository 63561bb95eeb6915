/*
 * Checks the tick count the platform clock reports. TicksAtMicroseconds maps virtual microseconds
 * to a 32-bit millisecond count that moves 64 times a second. VirtualClock moves only when told to
 * and gives repeatable performance-counter readings. SystemClock is checked against real time,
 * with loose bounds.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <set>

namespace bw {
namespace {

TEST(TickCount, AdvancesInStepsOf15Or16MsSixtyFourTimesASecond) {
    std::set<uint32_t> stepSizes;
    int changes = 0;
    // Walks every microsecond of one second and records how far the count jumps at each change.
    // 1,000,000 / 64 = 15625 µs per step, so the millisecond jumps can only be 15 or 16.
    uint32_t last = TicksAtMicroseconds(0);
    for (uint64_t us = 1; us <= 1'000'000; ++us) {
        const uint32_t t = TicksAtMicroseconds(us);
        if (t != last) {
            stepSizes.insert(t - last);
            ++changes;
            last = t;
        }
    }
    EXPECT_EQ(changes, 64);
    EXPECT_EQ(stepSizes, (std::set<uint32_t>{15, 16}));
    EXPECT_EQ(TicksAtMicroseconds(1'000'000), 1000u) << "a whole second is a whole 1000 ms";
}

TEST(TickCount, WrapsAt32BitsWithTheSameStepsAsAnUnsignedDifference) {
    VirtualClock clock;
    clock.SetTicks(0xFFFFFFF0u);
    const uint32_t before = clock.Ticks();
    EXPECT_GE(before, 0xFFFFFFF0u);
    uint32_t last = before;
    for (int i = 0; i < 4; ++i) {
        clock.WaitForNextTick();
        const uint32_t now = clock.Ticks();
        // Unsigned subtraction gives the right step across the wrap: 0xFFFFFFFE to 0x0000000D is
        // 15.
        const uint32_t step = now - last;
        EXPECT_TRUE(step == 15 || step == 16) << "step " << step << " at " << now;
        last = now;
    }
    EXPECT_LT(last, before) << "the count wrapped";
    // Four steps of at least 15 each add up to 60 or more, even though the raw value went down.
    EXPECT_GE(uint32_t(last - before), 60u);
}

TEST(TickCount, SetTicksLandsOnTheFirstStepAtOrAfterTheValue) {
    VirtualClock clock;
    for (uint32_t want : {0u, 1u, 15u, 16u, 17u, 1000u, 123456789u, 0xFFFFFFFFu}) {
        clock.SetTicks(want);
        const uint32_t got = clock.Ticks();
        // The difference is unsigned, so a wanted 0xFFFFFFFF may land on a small wrapped count and
        // still pass.
        EXPECT_LT(uint32_t(got - want), 16u) << want;
        if (clock.Micros() > 0) {
            // One microsecond earlier must already read below the wanted value, which proves no
            // earlier step would have done.
            EXPECT_LT(TicksAtMicroseconds(clock.Micros() - 1), want) << "an earlier step would do for " << want;
        }
    }
}

TEST(VirtualClock, OnlySleepWaitAndSettersMoveIt) {
    VirtualClock clock(0);
    EXPECT_EQ(clock.Ticks(), clock.Ticks());
    // Sleep takes milliseconds, so 1700 moves the clock by 1,700,000 µs.
    clock.Sleep(1700);
    EXPECT_EQ(clock.Micros(), 1'700'000u);
    EXPECT_EQ(clock.Ticks(), TicksAtMicroseconds(1'700'000));

    clock.SetMicros(20'000);  // inside the step that began at 15625
    const uint32_t t = clock.Ticks();
    clock.WaitForNextTick();
    EXPECT_EQ(clock.Micros(), 31'250u) << "exactly the start of the next step";
    EXPECT_EQ(clock.Ticks() - t, 16u);

    const uint64_t pc = clock.PerformanceCounter();
    clock.AdvanceMicros(1);
    EXPECT_GT(clock.PerformanceCounter(), pc);
}

TEST(VirtualClock, CounterMovesBetweenReadingsInOneTickAndRepeats) {
    VirtualClock a, b;
    std::set<uint32_t> lowBits;
    uint64_t last = 0;
    // Two clocks built alike must give the same counter sequence. It must rise on every read, even
    // within one tick, and the spread of the low bits shows the increments vary.
    for (int i = 0; i < 200; ++i) {
        if (i % 50 == 0) {
            a.WaitForNextTick();
            b.WaitForNextTick();
        }
        const uint64_t pc = a.PerformanceCounter();
        EXPECT_GT(pc, last);
        EXPECT_EQ(pc, b.PerformanceCounter()) << "reading " << i;
        EXPECT_EQ(pc, a.LastPerformanceCounter());
        lowBits.insert(uint32_t(pc - last) % 1024);
        last = pc;
    }
    EXPECT_GT(lowBits.size(), 100u) << "steps between readings should differ";
}

TEST(SystemClock, WaitForNextTickEndsOnANewTick) {
    SystemClock clock;
    for (int i = 0; i < 3; ++i) {
        const uint32_t before = clock.Ticks();
        clock.WaitForNextTick();
        const uint32_t step = clock.Ticks() - before;
        EXPECT_GE(step, 15u);
        // Real scheduling adds delay, so only a wide upper bound is checked.
        EXPECT_LE(step, 200u) << "slept far too long";
    }
    const uint32_t before = clock.Ticks();
    clock.Sleep(40);
    EXPECT_GE(clock.Ticks() - before, 15u) << "40 ms spans at least two tick steps";
}

}  // namespace
}  // namespace bw
