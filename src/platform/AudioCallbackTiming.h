#pragma once
// How an audio device's callbacks kept time: counted on the audio thread, read from any other.
#include <array>
#include <atomic>
#include <cstdint>

namespace bw {

// SDL's drivers keep about two buffers queued, so a callback that comes more than two buffers
// after the one before let the card run dry: an underrun, heard as a crackle.
struct AudioCallbackStats {
    uint64_t callbacks = 0;
    uint64_t underruns = 0;
    double worstGapMs = 0;  // longest time from one callback's start to the next one's
    double worstMixMs = 0;  // longest time a callback took
    // When the first few late callbacks started (monotonic nanoseconds), so that a benchmark can
    // tell one during play from one while the game was loading or closing.
    static constexpr size_t kKeptUnderruns = 8;
    std::array<int64_t, kKeptUnderruns> underrunStarts{};  // the first min(underruns, 8) are set
};

class AudioCallbackTiming {
public:
    // Starts counting afresh for buffers of bufferNanos; not while callbacks run.
    void Reset(int64_t bufferNanos);
    // One callback, from start to end on the monotonic clock in nanoseconds; audio thread only.
    void Note(int64_t start, int64_t end);
    AudioCallbackStats Stats() const;

private:
    int64_t bufferNanos_ = 0;
    int64_t lastStart_ = -1;  // audio thread only; -1 before the first callback
    std::atomic<uint64_t> callbacks_{0}, underruns_{0};
    std::atomic<int64_t> worstGap_{0}, worstMix_{0};  // nanoseconds
    std::array<std::atomic<int64_t>, AudioCallbackStats::kKeptUnderruns> underrunStarts_{};
};

}  // namespace bw
