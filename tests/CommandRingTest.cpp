/*
 * Checks CommandRing, a queue of a fixed number of slots. Push refuses when every slot holds a
 * value, Pop and Peek report an empty ring, and Drop removes the front value after a Peek. One
 * producer thread and one consumer thread can use it at the same time.
 */
#include "resources/CommandRing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace bw {
namespace {

TEST(CommandRing, GivesValuesBackInTheOrderPushedAcrossTheWrap) {
    CommandRing<int, 4> ring;
    int next = 0, expected = 0, out = -1;
    // Pushes of three and pops of two: the slots wrap many times over.
    for (int round = 0; round < 20; ++round) {
        // A refused Push ends the inner loop without advancing next, so that value is tried again
        // next round.
        for (int k = 0; k < 3 && ring.Push(next); ++k) ++next;
        for (int k = 0; k < 2 && ring.Pop(out); ++k) EXPECT_EQ(out, expected++);
    }
    while (ring.Pop(out)) EXPECT_EQ(out, expected++);
    EXPECT_EQ(expected, next);
    // More than eight values through four slots means the positions wrapped at least twice.
    EXPECT_GT(next, 8);
}

TEST(CommandRing, FullRingRefusesWithoutOverwriting) {
    CommandRing<int, 4> ring;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(ring.Push(i));
    EXPECT_FALSE(ring.Push(99));
    EXPECT_EQ(ring.Count(), 4u);
    int out = -1;
    ASSERT_TRUE(ring.Pop(out));
    EXPECT_EQ(out, 0);
    EXPECT_TRUE(ring.Push(4)) << "a freed slot takes the next value";
    for (int want : {1, 2, 3, 4}) {
        ASSERT_TRUE(ring.Pop(out));
        EXPECT_EQ(out, want);
    }
    EXPECT_FALSE(ring.Pop(out));
    EXPECT_EQ(ring.Peek(), nullptr);
}

TEST(CommandRing, PeekLeavesTheValueUntilDropped) {
    CommandRing<int, 2> ring;
    ring.Push(7);
    ring.Push(8);
    ASSERT_NE(ring.Peek(), nullptr);
    EXPECT_EQ(*ring.Peek(), 7);
    EXPECT_EQ(*ring.Peek(), 7);
    ring.Drop();
    EXPECT_EQ(*ring.Peek(), 8);
}

// The frame loop and the audio thread at once: every value that was accepted arrives, once, in
// order, and the values' contents arrive whole.
TEST(CommandRing, EveryAcceptedValueCrossesToTheOtherThreadInOrder) {
    struct Pair {
        // check holds the complement of serial, so a value made half from one push and half from
        // another is caught.
        uint64_t serial, check;
    };
    constexpr uint64_t kCount = 200000;
    CommandRing<Pair, 64> ring;
    std::thread producer([&] {
        for (uint64_t i = 0; i < kCount; ++i)
            while (!ring.Push({i, ~i})) std::this_thread::yield();
    });
    uint64_t expected = 0;
    bool whole = true;
    Pair p{};
    while (expected < kCount) {
        if (!ring.Pop(p)) {
            std::this_thread::yield();
            continue;
        }
        whole = whole && p.check == ~p.serial;
        // Stopping at the first value out of order leaves expected short of kCount, which fails
        // the check below.
        if (p.serial != expected) break;
        ++expected;
    }
    producer.join();
    EXPECT_EQ(expected, kCount);
    EXPECT_TRUE(whole);
    EXPECT_FALSE(ring.Pop(p));
}

}  // namespace
}  // namespace bw
