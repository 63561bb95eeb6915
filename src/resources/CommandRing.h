#pragma once
// A fixed ring that hands values from one thread to one other without a lock or an allocation:
// the frame loop's sound commands to the audio callback, and the tracks it let go back again.
#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

namespace bw {

// Push only from one thread (the producer), Peek, Pop and Count only from one other (the
// consumer). Values are copied in and out, so they must be plain data.
template <typename T, size_t N>
class CommandRing {
    static_assert(N >= 2 && (N & (N - 1)) == 0, "a power of two, so that the counters may wrap");
    static_assert(std::is_trivially_copyable_v<T>);

public:
    static constexpr size_t kCapacity = N;

    // Producer: false when the ring already holds kCapacity values; nothing is overwritten.
    bool Push(const T& value) {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == N) return false;
        slots_[tail % N] = value;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer: the oldest value, left in the ring; nullptr when it is empty.
    const T* Peek() const {
        const size_t head = head_.load(std::memory_order_relaxed);
        return head == tail_.load(std::memory_order_acquire) ? nullptr : &slots_[head % N];
    }

    // Consumer: takes the oldest value into out; false when the ring is empty.
    bool Pop(T& out) {
        const T* oldest = Peek();
        if (!oldest) return false;
        out = *oldest;
        Drop();
        return true;
    }

    // Consumer: forgets the value Peek gave; only after a Peek that gave one.
    void Drop() { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    // Consumer: the values waiting now; the producer may add more meanwhile.
    size_t Count() const {
        return tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_relaxed);
    }

private:
    // Each counter on a cache line of its own, so the two threads do not fight over one.
    alignas(64) std::atomic<size_t> head_{0};  // written by the consumer
    alignas(64) std::atomic<size_t> tail_{0};  // written by the producer
    alignas(64) std::array<T, N> slots_{};
};

}  // namespace bw
