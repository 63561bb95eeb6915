/*
 * The audio thread records when each callback starts and how long it mixes, and any thread can
 * read the totals. An underrun is a start more than two buffer lengths after the previous start,
 * and the first eight of them keep their start times. Reset sets the buffer length and zeroes the
 * totals; Note runs once per callback. Stats copies each atomic with a relaxed load, so one
 * snapshot may mix values from different callbacks.
 */
#include "platform/AudioCallbackTiming.h"

namespace bw {

namespace {

// Only the audio thread writes, so a plain load and store cannot lose a larger value.
void RaiseTo(std::atomic<int64_t>& worst, int64_t value) {
    if (value > worst.load(std::memory_order_relaxed)) worst.store(value, std::memory_order_relaxed);
}

}  // namespace

void AudioCallbackTiming::Reset(int64_t bufferNanos) {
    bufferNanos_ = bufferNanos;
    lastStart_ = -1;
    callbacks_ = 0;
    underruns_ = 0;
    worstGap_ = 0;
    worstMix_ = 0;
    for (auto& at : underrunStarts_) at = 0;
}

void AudioCallbackTiming::Note(int64_t start, int64_t end) {
    // The first callback after Reset has no previous start, so it gives no gap and cannot be an
    // underrun.
    if (lastStart_ >= 0) {
        const int64_t gap = start - lastStart_;
        // With 10 ms buffers, a 25 ms gap exceeds 20 ms and counts as an underrun.
        if (gap > 2 * bufferNanos_) {
            const uint64_t n = underruns_.load(std::memory_order_relaxed);
            // Past eight underruns only the count grows; no further start times are kept.
            if (n < underrunStarts_.size()) underrunStarts_[n].store(start, std::memory_order_relaxed);
            underruns_.store(n + 1, std::memory_order_relaxed);
        }
        RaiseTo(worstGap_, gap);
    }
    lastStart_ = start;
    RaiseTo(worstMix_, end - start);
    callbacks_.fetch_add(1, std::memory_order_relaxed);
}

AudioCallbackStats AudioCallbackTiming::Stats() const {
    AudioCallbackStats s{.callbacks = callbacks_.load(std::memory_order_relaxed),
            .underruns = underruns_.load(std::memory_order_relaxed),
            .worstGapMs = double(worstGap_.load(std::memory_order_relaxed)) / 1e6,
            .worstMixMs = double(worstMix_.load(std::memory_order_relaxed)) / 1e6};
    for (size_t i = 0; i < s.underrunStarts.size(); ++i)
        s.underrunStarts[i] = underrunStarts_[i].load(std::memory_order_relaxed);
    return s;
}

}  // namespace bw
